/*
 * Joins a window's state to the backend. As a backend::WindowEvents it receives the native
 * window's callbacks through the overrides, and dispatch passes a WindowEvent on to the registered
 * listeners. The application is reached through a weak_ptr, so a window's state never keeps
 * AppState alive by itself.
 */
#pragma once
// A window's shared state behind Window; the backend reports the window's events to it. Internal to the shell.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/backend/platform.h"
#include "shell/windows/window.h"

namespace shell::detail {

struct AppState;

struct WindowState : backend::WindowEvents, std::enable_shared_from_this<WindowState> {
  // Weak, so it must be locked before use and may already be gone while the backend still reports
  // events for this window.
  std::weak_ptr<AppState> app;
  std::string label;
  std::unique_ptr<backend::NativeWindow> native;
  NavigationHandler navigation;
  DownloadHandler download;
  PageLoadHandler page_load;
  // Guards listeners alone, apart from the application's windows_mutex, so adding or copying
  // listeners does not hold the application's locks.
  std::mutex listeners_mutex;
  std::vector<std::function<void(const WindowEvent&)>> listeners;

  void dispatch(const WindowEvent& event);

  bool close_requested() override;
  void destroyed() override;
  void focus_changed(bool focused) override;
  bool navigation_requested(std::string_view target_url) override;
  backend::DownloadDecision download_requested(std::string_view url, std::string proposed_destination) override;
  void download_finished(std::string_view url, std::optional<std::string> path, bool success) override;
  void page_message(std::string_view sender_origin, std::string_view message, backend::PageReply reply) override;
  void document_committed(std::string_view url) override;
  void page_load_finished(std::string_view url) override;
  void menu_item_activated(std::string id) override;
};

}  // namespace shell::detail
