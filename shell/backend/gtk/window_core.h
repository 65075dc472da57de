#pragma once
// One window with its web view, as the GTK signal handlers see it. NativeWindow (gtk_window.cpp) owns it; downloads
// and pending page replies hold it weakly, so nothing reaches the shell's events after the window is gone.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "shell/backend/gtk/gtk_menu.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class UiLoop;
class WebContexts;

struct WindowCore : std::enable_shared_from_this<WindowCore> {
  WindowCore(UiLoop& loop, WebContexts& contexts, WindowEvents& events)
      : loop(loop), contexts(contexts), events_(&events) {}
  WindowCore(const WindowCore&) = delete;
  WindowCore& operator=(const WindowCore&) = delete;

  UiLoop& loop;
  WebContexts& contexts;
  GtkWindow* window = nullptr;  // a reference of ours, kept until release()
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWidget* layout = nullptr;    // the window's child: the menu bar, when there is one, above the web view
  GtkWidget* menu_bar = nullptr;  // made when first asked for; the window's until it is destroyed
  GtkWidget* popup = nullptr;     // the menu popped up last, a reference of ours, kept until release()
  std::unique_ptr<MenuItems> menu_bar_items;
  std::unique_ptr<MenuItems> popup_items;
  bool destroyed = false;

  // The shell's events while the window lives; null once it has been destroyed or released.
  WindowEvents* events() const { return events_.load(); }
  void stop_events() { events_.store(nullptr); }

  // The URL of the document that is shown. WebKit's own "uri" moves to the target as soon as some navigations
  // start, while the old document is still there.
  std::string page_url;
  // A new-window target that the shell allowed and that is now loading here: not asked about a second time.
  std::string approved_target;
  // The main-frame URL the shell was last asked about, so a load that then fails is not asked about again.
  std::string decided_target;

  // The page's URL for the shell: the shown document's once one is shown, WebKit's target before that. Kept on
  // the UI thread, read from any thread.
  void set_current_url(std::string url);
  std::string current_url() const;
  std::atomic<bool> visible{false};
  // Whether the web view's inspector is open; its "closed" signal is connected once it was first opened.
  bool devtools_open = false;
  bool inspector_connected = false;

  // Disconnects every handler, destroys the window if it still stands and drops our references.
  void release();

 private:
  std::atomic<WindowEvents*> events_;
  mutable std::mutex url_mutex_;
  std::string current_url_;
};

// The window of a web view of ours, or nothing.
std::shared_ptr<WindowCore> window_of(WebKitWebView* view);
void attach_window(WebKitWebView* view, const std::shared_ptr<WindowCore>& core);

// Signal handlers of the web view, in navigation.cpp and page_bridge.cpp.
void connect_navigation(WindowCore& core);
// The bridge script, in the world apart from the page's that alone can post to the channel; added before the start
// scripts, whose calls it carries.
void add_bridge_script(WebKitUserContentManager* content, const std::string& bridge_script);
// Opens the channel in the bridge script's world. False when it cannot be registered.
bool connect_page_bridge(WindowCore& core, const std::string& channel);

}  // namespace shell::backend::gtk
