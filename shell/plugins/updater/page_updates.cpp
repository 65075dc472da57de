/*
 * Keeps the updates handed to pages in a map keyed by ids counting up from 1, each tied to the
 * label of the web view that received it. begin and end bracket one step at a time, all under one
 * mutex.
 */
#include "shell/plugins/updater/page_updates.h"

namespace shell::updater {

std::int64_t PageUpdates::add(std::string webview_label, Update update) {
  std::lock_guard lock(mutex_);
  const std::int64_t rid = next_rid_++;
  held_.emplace(rid, Held{std::move(webview_label), Entry{std::move(update), nullptr}, false});
  return rid;
}

base::Result<PageUpdates::Entry> PageUpdates::begin(std::string_view webview_label, std::int64_t rid) {
  std::lock_guard lock(mutex_);
  const auto found = held_.find(rid);
  // An id that belongs to another web view gets the same error as an unknown id.
  if (found == held_.end() || found->second.webview_label != webview_label) {
    return base::make_error("no update with resource id " + std::to_string(rid) + " was given to this page");
  }
  if (found->second.busy) return base::make_error("the update is being downloaded or installed already");
  found->second.busy = true;
  // The entry is returned by value, so the step holds its own copy of the update and a shared
  // pointer to the package.
  return found->second.entry;
}

void PageUpdates::end(std::int64_t rid, std::shared_ptr<const base::http::ByteBuffer> package) {
  std::lock_guard lock(mutex_);
  const auto found = held_.find(rid);
  // An id not in the map is ignored.
  if (found == held_.end()) return;
  found->second.busy = false;
  if (package) found->second.entry.package = std::move(package);
}

}  // namespace shell::updater
