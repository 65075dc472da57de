#pragma once
// What the program gives back while every window of it is hidden, as when it sits in the tray: the pages stay
// loaded and connected, so their notifications and deep links go on working and showing a window is instant;
// only the web processes' memory caches and the UI process's free heap are released, once, a moment after the
// last window was hidden.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

namespace shell::backend::gtk {

class HiddenRelease {
 public:
  using Contexts = std::function<std::vector<WebKitWebContext*>()>;
  // `say_when_done`: a test build says on standard error when a release has run, for the end-to-end test.
  HiddenRelease(Contexts contexts, bool say_when_done)
      : contexts_(std::move(contexts)), say_when_done_(say_when_done) {}
  HiddenRelease(const HiddenRelease&) = delete;
  HiddenRelease& operator=(const HiddenRelease&) = delete;
  ~HiddenRelease();

  // A window of ours was shown or hidden. Once all are hidden and stay so for a moment, releases; showing one
  // undoes nothing (the caches refill as pages need them) and lets the next hiding release again.
  void window_shown();
  void window_hidden();

 private:
  static gboolean on_timer(gpointer self);
  void release();

  Contexts contexts_;
  bool say_when_done_ = false;
  int shown_ = 0;
  guint timer_ = 0;
  bool released_ = false;
};

}  // namespace shell::backend::gtk
