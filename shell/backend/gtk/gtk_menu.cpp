/*
 * Builds GTK menu widgets from MenuItemSpec trees and hands each choice to one Chosen callback
 * through the UiLoop. fill empties a shell and calls add, which recurses into submenus. Each
 * normal and check item gets a heap Entry holding its id and owner, which is passed to its
 * activate handler as user data. Entries stay in entries_ until the next fill moves them to
 * retired_, and the fill after that frees them.
 */
#include "shell/backend/gtk/gtk_menu.h"

#include "shell/backend/gtk/ui_loop.h"

namespace shell::backend::gtk {

// Rows are width × 4 bytes, four 8-bit channels with alpha: a 16×16 image gives a stride of 64 and
// 1024 bytes. g_bytes_new copies the pixels and the pixbuf keeps its own reference, so the local
// reference is released below.
GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image) {
  const auto pixels = image.rgba();
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
                                static_cast<int>(image.height()), static_cast<int>(image.width() * 4)));
  g_bytes_unref(bytes);
  return pixbuf;
}

// The id, owner and callback are copied first, so the call needs nothing from the entry once it
// has started.
void MenuItems::on_activate(GtkMenuItem*, gpointer data) {
  // The handler may replace the menu, and this entry with it.
  const auto* entry = static_cast<const Entry*>(data);
  std::string id = entry->id;
  MenuItems* owner = entry->owner;
  Chosen chosen = owner->chosen_;
  owner->loop_.guard_void([&] { chosen(std::move(id)); });
}

void MenuItems::fill(GtkMenuShell* shell, const std::vector<MenuItemSpec>& items) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
  // Frees the entries retired at the previous fill and keeps the current ones, whose widgets were
  // just destroyed, until the next fill.
  retired_ = std::move(entries_);
  entries_.clear();
  add(shell, items);
}

void MenuItems::add(GtkMenuShell* shell, const std::vector<MenuItemSpec>& items) {
  for (const MenuItemSpec& item : items) {
    GtkWidget* widget = nullptr;
    switch (item.kind) {
      case MenuItemSpec::Kind::kSeparator: widget = gtk_separator_menu_item_new(); break;
      case MenuItemSpec::Kind::kCheck:
        widget = gtk_check_menu_item_new_with_label(item.label.c_str());
        // Before the handler is connected: setting the mark activates the item.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
        break;
      case MenuItemSpec::Kind::kSubmenu: {
        widget = gtk_menu_item_new_with_label(item.label.c_str());
        GtkWidget* submenu = gtk_menu_new();
        add(GTK_MENU_SHELL(submenu), item.items);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        break;
      }
      case MenuItemSpec::Kind::kNormal:
        // An icon that check_image rejects is dropped without an error, and the item falls back to
        // a plain label.
        if (item.icon && check_image(*item.icon)) {
          G_GNUC_BEGIN_IGNORE_DEPRECATIONS
          widget = gtk_image_menu_item_new_with_label(item.label.c_str());
          GObjectPtr<GdkPixbuf> pixbuf = pixbuf_of(*item.icon);
          gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(widget), gtk_image_new_from_pixbuf(pixbuf.get()));
          gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(widget), TRUE);
          G_GNUC_END_IGNORE_DEPRECATIONS
        } else {
          // A plain label: no mnemonic, so an underscore shows as itself.
          widget = gtk_menu_item_new_with_label(item.label.c_str());
        }
        break;
    }
    gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
    if (item.kind == MenuItemSpec::Kind::kNormal || item.kind == MenuItemSpec::Kind::kCheck) {
      auto entry = std::make_unique<Entry>();
      entry->id = item.id;
      entry->owner = this;
      g_signal_connect(widget, "activate", G_CALLBACK(on_activate), entry.get());
      entries_.push_back(std::move(entry));
    }
    gtk_menu_shell_append(shell, widget);
  }
  // Each recursive call shows its own submenu too.
  gtk_widget_show_all(GTK_WIDGET(shell));
}

}  // namespace shell::backend::gtk
