#include "shell/backend/gtk/hidden_release.h"

#include <malloc.h>

#include <cstdio>

namespace shell::backend::gtk {
namespace {

// A window closed and shown again at once changes nothing.
constexpr guint kReleaseDelaySeconds = 3;

}  // namespace

HiddenRelease::~HiddenRelease() {
  if (timer_) g_source_remove(timer_);
}

void HiddenRelease::window_shown() {
  ++shown_;
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  released_ = false;
}

void HiddenRelease::window_hidden() {
  if (shown_ > 0) --shown_;
  if (shown_ == 0 && !released_ && !timer_) {
    timer_ = g_timeout_add_seconds(kReleaseDelaySeconds, &HiddenRelease::on_timer, this);
  }
}

gboolean HiddenRelease::on_timer(gpointer self) {
  auto* release = static_cast<HiddenRelease*>(self);
  release->timer_ = 0;
  if (release->shown_ == 0) release->release();
  return G_SOURCE_REMOVE;
}

void HiddenRelease::release() {
  released_ = true;
  for (WebKitWebContext* context : contexts_()) {
    // The web processes' caches of decoded resources that no page shows; what the loaded page uses stays, and
    // nothing on disk (HTTP cache, cookies, storage) is touched.
    webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context),
                                      WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
  }
  // Start-up's transient allocations leave free heap that malloc keeps; give it back to the system.
  malloc_trim(0);
  if (say_when_done_) std::fputs("hidden release done\n", stderr);
}

}  // namespace shell::backend::gtk
