#pragma once
// The native objects pages hold by id: images, menus and their items, tray icons, updates. Each id belongs to one web
// view, the one that made the object or was handed it; no other web view can use it, and it goes with its web view.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

enum class ResourceKind { kImage, kMenu, kSubmenu, kItem, kCheck, kIcon, kPredefined, kTrayIcon, kUpdate };

// The kind's name as pages send it with a menu item ("menu", "submenu", "item", "check", "icon", "predefined"),
// and "image", "tray icon" and "update" for the others.
std::string_view resource_kind_name(ResourceKind kind);
// The menu kind a page names, or nothing.
std::optional<ResourceKind> menu_kind_named(std::string_view name);

using ResourceId = std::int64_t;

class ResourceTable {
 public:
  static constexpr const char* kStateName = "ResourceTable";

  // The id under which `webview` holds the object: its existing id when it holds it already, else a new one.
  ResourceId add(const std::string& webview, ResourceKind kind, std::shared_ptr<void> object);
  // As add, for an object that weighs `weight` (an image its pixels), unless the web view's objects of that kind would
  // then weigh more than `ceiling` together.
  base::Result<ResourceId> add_within(const std::string& webview, ResourceKind kind, std::shared_ptr<void> object,
                                      std::uint64_t weight, std::uint64_t ceiling);

  struct Entry {
    ResourceKind kind;
    std::shared_ptr<void> object;
  };
  // The web view's resource under `rid`, when it is of one of `kinds`; else an error that tells an id of another web
  // view no more than one that never existed.
  base::Result<Entry> find(const std::string& webview, ResourceId rid, std::initializer_list<ResourceKind> kinds) const;
  template <class T>
  base::Result<std::shared_ptr<T>> get(const std::string& webview, ResourceId rid,
                                       std::initializer_list<ResourceKind> kinds) const {
    auto entry = find(webview, rid, kinds);
    if (!entry) return entry.error();
    return std::static_pointer_cast<T>(entry->object);
  }

  // Drops the web view's id; the object lives on where something else holds it (a menu its items, the shell its
  // tray icons).
  base::Status close(const std::string& webview, ResourceId rid);
  // Drops every id of the web view.
  void release(const std::string& webview);
  // Whether ids of the web view are released when it goes or shows a new document; marks it so from now on.
  bool watch(const std::string& webview);
  // The web view went: drops its ids, and a web view of the same label later is watched anew.
  void forget(const std::string& webview);
  std::size_t size() const;

 private:
  struct Held {
    std::string webview;
    ResourceKind kind;
    std::shared_ptr<void> object;
    std::uint64_t weight = 0;
  };
  mutable std::mutex mutex_;
  std::map<ResourceId, Held> held_;
  std::map<std::string, bool, std::less<>> watched_;
  // Ids stay below 2^53, so a page's number holds them exactly.
  ResourceId next_ = 1;
};

}  // namespace shell
