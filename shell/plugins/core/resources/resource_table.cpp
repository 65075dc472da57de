/*
 * Keeps every page-held object in one map from id to its owner web view, kind, object and weight,
 * plus a map of the web views already watched. One mutex guards both maps. Ids come from one
 * counter shared by all web views and are never handed out twice. Every lookup and close checks
 * the owner, so another web view's id reads as absent. release drops a web view's ids; forget also
 * clears its watch mark.
 */
#include "shell/plugins/core/resources/resource_table.h"

namespace shell {
namespace {

// These names are both the "kind" strings pages send for menu kinds and the nouns used in error
// messages.
constexpr std::pair<ResourceKind, std::string_view> kKindNames[] = {
    {ResourceKind::kImage, "image"},           {ResourceKind::kMenu, "menu"},
    {ResourceKind::kSubmenu, "submenu"},       {ResourceKind::kItem, "item"},
    {ResourceKind::kCheck, "check"},           {ResourceKind::kIcon, "icon"},
    {ResourceKind::kPredefined, "predefined"}, {ResourceKind::kTrayIcon, "tray icon"},
    {ResourceKind::kUpdate, "update"}};

// menu_kind_named searches only these kinds, so "image", "tray icon" and "update" are never
// accepted as menu kinds.
constexpr ResourceKind kMenuKinds[] = {ResourceKind::kMenu,  ResourceKind::kSubmenu, ResourceKind::kItem,
                                       ResourceKind::kCheck, ResourceKind::kIcon,    ResourceKind::kPredefined};

std::string with_article(std::string_view noun) {
  // The article is chosen by the first letter: "image" gives "an image", "update" gives "an
  // update", and "tray icon" gives "a tray icon".
  const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(noun);
}

// The same message serves a missing id and another web view's id.
std::string not_held(ResourceId rid) { return "resource id " + std::to_string(rid) + " is not one of this page's"; }

}  // namespace

std::string_view resource_kind_name(ResourceKind kind) {
  for (const auto& [each, name] : kKindNames) {
    if (each == kind) return name;
  }
  // This is the fallback for a kind that has no entry in kKindNames.
  return "resource";
}

std::optional<ResourceKind> menu_kind_named(std::string_view name) {
  for (ResourceKind kind : kMenuKinds) {
    if (resource_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

ResourceId ResourceTable::add(const std::string& webview, ResourceKind kind, std::shared_ptr<void> object) {
  // With weight 0 the ceiling check is skipped, so the dereference always finds an id.
  return *add_within(webview, kind, std::move(object), 0, 0);
}

base::Result<ResourceId> ResourceTable::add_within(const std::string& webview, ResourceKind kind,
                                                   std::shared_ptr<void> object, std::uint64_t weight,
                                                   std::uint64_t ceiling) {
  std::lock_guard lock(mutex_);
  std::uint64_t held_weight = 0;
  // One pass does two things. It finds the object if this web view already holds it, returning its
  // existing id whatever the kind or weight. It also sums the weight this web view holds of the
  // same kind.
  for (const auto& [rid, held] : held_) {
    if (held.webview != webview) continue;
    if (held.object == object) return rid;
    if (held.kind == kind) held_weight += held.weight;
  }
  // Checking weight <= ceiling first keeps ceiling - weight from wrapping below zero. For example,
  // ceiling 100, held 70 and weight 40: 40 is within 100, but 70 > 60, so the add is refused. A
  // weight of 0 skips the check whatever the ceiling.
  if (weight > 0 && (weight > ceiling || held_weight > ceiling - weight)) {
    return base::make_error("this page's " + std::string(resource_kind_name(kind)) + "s would weigh more than " +
                            std::to_string(ceiling) + " together");
  }
  // The counter advances under the lock, so two concurrent adds never share an id.
  const ResourceId rid = next_++;
  held_.emplace(rid, Held{webview, kind, std::move(object), weight});
  return rid;
}

base::Result<ResourceTable::Entry> ResourceTable::find(const std::string& webview, ResourceId rid,
                                                       std::initializer_list<ResourceKind> kinds) const {
  std::lock_guard lock(mutex_);
  auto found = held_.find(rid);
  // A missing id and a foreign id are refused the same way.
  if (found == held_.end() || found->second.webview != webview) return base::make_error(not_held(rid));
  const Held& held = found->second;
  for (ResourceKind kind : kinds) {
    if (kind == held.kind) return Entry{held.kind, held.object};
  }
  std::string wanted;
  for (ResourceKind kind : kinds) {
    // For example, an item sought as {kMenu, kSubmenu} gives "resource id 5 is an item, not a menu
    // or a submenu". An empty kinds list never matches, so find always fails with it.
    wanted += (wanted.empty() ? "" : " or ") + with_article(resource_kind_name(kind));
  }
  return base::make_error("resource id " + std::to_string(rid) + " is " + with_article(resource_kind_name(held.kind)) +
                          ", not " + wanted);
}

base::Status ResourceTable::close(const std::string& webview, ResourceId rid) {
  std::lock_guard lock(mutex_);
  auto found = held_.find(rid);
  if (found == held_.end() || found->second.webview != webview) return base::make_error(not_held(rid));
  // Only the table's shared pointer is dropped.
  held_.erase(found);
  return {};
}

void ResourceTable::release(const std::string& webview) {
  std::lock_guard lock(mutex_);
  std::erase_if(held_, [&](const auto& item) { return item.second.webview == webview; });
}

void ResourceTable::forget(const std::string& webview) {
  release(webview);
  // The lock is taken only after release returns, because release locks the same mutex and
  // std::mutex is not recursive.
  std::lock_guard lock(mutex_);
  watched_.erase(webview);
}

bool ResourceTable::watch(const std::string& webview) {
  std::lock_guard lock(mutex_);
  // emplace reports true for a new entry, so watch answers false on the first call for a label and
  // true after that.
  return !watched_.emplace(webview, true).second;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  // The count covers the ids of all web views together.
  return held_.size();
}

}  // namespace shell
