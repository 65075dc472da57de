#include "shell/backend/gtk/downloads.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/backend/gtk/window_core.h"
#include "shell/services/new_file_name.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kWatchKey = "vandrelith-download";
// WebKit writes a download into "<destination>.wkdownload" and renames it when it is complete, so a destination's
// name must leave room for that.
constexpr std::size_t kPartialSuffixBytes = sizeof(".wkdownload") - 1;
constexpr std::size_t kMaxDestinationNameBytes = kMaxFileNameBytes - kPartialSuffixBytes;
// How many numbered names are tried before a download is given up.
constexpr unsigned kMaxNameNumber = 9999;

// What we know of one download; it lives as long as WebKit's download object.
struct DownloadWatch {
  std::weak_ptr<WindowCore> window;
  UiLoop* loop = nullptr;
  std::string url;
  // The file's name as far as it is known, for the report of a failure.
  std::string name;
  std::optional<std::string> path;
  bool allowed = false;
  bool failed = false;
  bool reported = false;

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

// WebKitGTK 4.1 takes the destination as a file URI.
std::string file_uri_of(const std::string& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

base::Error system_error(const std::string& what, const std::string& path, int error) {
  return base::make_error(what + " " + path + ": " + std::strerror(error));
}

// A path for a new file in the folder of `path`, under its name or the first numbered one that nothing has (no
// file, folder or link, even a dangling one). The folder is made when it is missing. A relative path is taken from
// the current directory.
base::Result<std::string> new_file_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return base::make_error("\"" + path + "\" names no file");
  const std::string given_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  GCharPtr folder(g_canonicalize_filename(given_folder.c_str(), nullptr));
  if (g_mkdir_with_parents(folder.get(), 0777) != 0) return system_error("cannot create", folder.get(), errno);
  const std::string prefix = std::string(folder.get()) + (std::strcmp(folder.get(), "/") == 0 ? "" : "/");
  for (unsigned number = 0; number <= kMaxNameNumber; ++number) {
    const std::string candidate = prefix + numbered_file_name(name, number, kMaxDestinationNameBytes);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) == 0) continue;
    if (errno != ENOENT) return system_error("cannot inspect", candidate, errno);
    return candidate;
  }
  return base::make_error("no free name for " + path);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void report_failure(const DownloadWatch& watch, const std::string& reason) {
  std::fprintf(stderr, "download of \"%s\" failed: %s\n", watch.name.empty() ? "?" : watch.name.c_str(),
               reason.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  if (suggested_name) watch->name = suggested_name;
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
  // Without a place from the shell or a proposal, WebKit chooses one (its Downloads folder, the suggested name).
  const std::string& chosen = decision.destination.empty() ? proposed : decision.destination;
  if (chosen.empty()) return FALSE;
  watch->name = file_name_of(chosen);
  // A download only ever makes a new file: the name is checked without following links, and WebKit, not
  // allowed to overwrite, fails rather than write through anything put there since.
  const auto destination = new_file_path(chosen);
  const std::string uri = destination ? file_uri_of(*destination) : std::string();
  if (uri.empty()) {
    report_failure(*watch, destination ? "its destination is not a file path" : destination.error().message);
    watch->failed = true;
    watch->reported = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  watch->name = file_name_of(*destination);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.c_str());
  return TRUE;
}

void on_created_destination(WebKitDownload*, gchar* destination, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  const std::string path = path_of(destination);
  if (!path.empty()) watch->path = path;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  watch->failed = true;
  // A download the shell refused or cancelled did not fail.
  if (!watch->allowed || watch->reported) return;
  if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  watch->reported = true;
  report_failure(*watch, error_text(error, "unknown error"));
}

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
