#include "shell/backend/gtk/downloads.h"

#include <optional>
#include <string>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/backend/gtk/window_core.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kWatchKey = "vandrelith-download";

// What we know of one download; it lives as long as WebKit's download object.
struct DownloadWatch {
  std::weak_ptr<WindowCore> window;
  UiLoop* loop = nullptr;
  std::string url;
  std::optional<std::string> path;
  bool allowed = false;
  bool failed = false;

  WindowEvents* events() const {
    auto core = window.lock();
    return core ? core->events() : nullptr;
  }
};

void delete_watch(gpointer watch) { delete static_cast<DownloadWatch*>(watch); }

// A destination as WebKit gives it (a file URI, or a path) as a file path; empty when it is neither.
std::string path_of(const char* destination) {
  if (!destination || !*destination) return {};
  if (g_str_has_prefix(destination, "file:")) {
    GCharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
  }
  return g_path_is_absolute(destination) ? std::string(destination) : std::string();
}

// WebKitGTK 4.1 takes the destination as a file URI. A relative path is taken from the current directory.
std::string file_uri_of(const std::string& path) {
  GCharPtr absolute(g_canonicalize_filename(path.c_str(), nullptr));
  GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  WindowEvents* events = watch->events();
  if (!events) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // WebKit suggests a file name here, not a place; it proposes a place only when one was set beforehand.
  const std::string proposed = path_of(webkit_download_get_destination(download));
  const DownloadDecision decision =
      watch->loop->guard([&] { return events->download_requested(watch->url, proposed); }, DownloadDecision{false, {}});
  if (!decision.allow) {
    webkit_download_cancel(download);
    return TRUE;
  }
  watch->allowed = true;
  if (decision.destination.empty()) {
    // Keep WebKit's proposal, or let it choose (its Downloads folder and the suggested name).
    return proposed.empty() ? FALSE : TRUE;
  }
  const std::string uri = file_uri_of(decision.destination);
  if (uri.empty()) {
    watch->failed = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  // The file goes exactly where the shell put it, so an earlier file of that name is replaced; the flag must be
  // set before the destination.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.c_str());
  return TRUE;
}

void on_created_destination(WebKitDownload*, gchar* destination, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  const std::string path = path_of(destination);
  if (!path.empty()) watch->path = path;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadWatch*>(data)->failed = true; }

void on_finished(WebKitDownload*, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  // A download the shell refused, or one that ended before it was offered, was never the shell's.
  if (!watch->allowed) return;
  WindowEvents* events = watch->events();
  if (!events) return;
  watch->loop->guard_void([&] { events->download_finished(watch->url, watch->path, !watch->failed); });
}

}  // namespace

void follow_download(WebKitWebContext*, WebKitDownload* download, gpointer loop) {
  auto core = window_of(webkit_download_get_web_view(download));
  // Not from one of our windows' web views: WebKit's own handling.
  if (!core) return;
  auto* watch = new DownloadWatch;
  watch->window = core;
  watch->loop = static_cast<UiLoop*>(loop);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* url = request ? webkit_uri_request_get_uri(request) : nullptr;
  watch->url = url ? url : "";
  g_object_set_data_full(G_OBJECT(download), kWatchKey, watch, delete_watch);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), watch);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), watch);
}

}  // namespace shell::backend::gtk
