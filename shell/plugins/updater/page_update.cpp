/*
 * Lets only one step at a time work on a PageUpdate: begin sets the busy mark under the mutex and
 * hands out the kept package, and end clears the mark and keeps a non-null package.
 */
#include "shell/plugins/updater/page_update.h"

namespace shell::updater {

base::Result<std::shared_ptr<const base::http::ByteBuffer>> PageUpdate::begin() {
  std::lock_guard lock(mutex_);
  if (busy_) return base::make_error("the update is being downloaded or installed already");
  busy_ = true;
  return package_;
}

void PageUpdate::end(std::shared_ptr<const base::http::ByteBuffer> package) {
  std::lock_guard lock(mutex_);
  busy_ = false;
  if (package) package_ = std::move(package);
}

}  // namespace shell::updater
