#pragma once
// Downloads of a window's web view, reported to that window's events.
#include <webkit2/webkit2.h>

namespace shell::backend::gtk {

class UiLoop;

// Connected to a web context's "download-started": follows the download of one of our windows' web views.
void follow_download(WebKitWebContext* context, WebKitDownload* download, gpointer loop);

}  // namespace shell::backend::gtk
