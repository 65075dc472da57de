#pragma once
// The start-up step: the main window, its close-to-tray behaviour, and the tray icon with its menu.
#include <string_view>

#include "base/result.h"
#include "shell/app/app_handle.h"
#include "shell/windows/menu.h"
#include "shell/windows/window.h"

namespace vandrelith {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view BASE_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36 Edg/120.0.0.0";
inline constexpr std::string_view kProductToken = "VandrelithCloudDesktop";
inline constexpr std::string_view kProductTokenVersion = "0.1.0";

base::Status setup(shell::AppHandle& app);
void on_main_window_event(const shell::Window& main_window, const shell::WindowEvent& event);
void on_tray_menu_event(const shell::AppHandle& app, shell::MenuEvent event);

// Show, unminimize, then focus, dropping each result.
void bring_forward(const shell::Window& window);

}  // namespace vandrelith
