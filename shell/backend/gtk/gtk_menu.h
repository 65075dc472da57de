#pragma once
// GTK menus made from MenuItemSpec trees: the tray's menu, a window's menu bar and the menus a window pops up.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class UiLoop;

// A pixbuf with its own copy of the image's pixels; the image must have passed check_image.
GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image);

// The items of one menu shell (a menu or a menu bar), which report the id of a chosen item. On the UI thread.
class MenuItems {
 public:
  using Chosen = std::function<void(std::string id)>;
  MenuItems(UiLoop& loop, Chosen chosen) : loop_(loop), chosen_(std::move(chosen)) {}
  MenuItems(const MenuItems&) = delete;
  MenuItems& operator=(const MenuItems&) = delete;

  // Puts `items` into `shell` in place of what it held.
  void fill(GtkMenuShell* shell, const std::vector<MenuItemSpec>& items);

 private:
  struct Entry {
    std::string id;
    MenuItems* owner = nullptr;
  };
  static void on_activate(GtkMenuItem* item, gpointer data);
  void add(GtkMenuShell* shell, const std::vector<MenuItemSpec>& items);

  UiLoop& loop_;
  Chosen chosen_;
  std::vector<std::unique_ptr<Entry>> entries_;
  // Entries of items being activated right now stay until the next change.
  std::vector<std::unique_ptr<Entry>> retired_;
};

}  // namespace shell::backend::gtk
