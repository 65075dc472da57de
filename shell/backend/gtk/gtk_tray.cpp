#include "shell/backend/gtk/gtk_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/exit_cleanup.h"
#include "shell/plugins/single_instance/instance_directory.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kIconName = "tray-icon";
// Shown by the indicator host when the tray has no picture of its own.
constexpr const char* kFallbackIconName = "application-x-executable";

void remove_icon_files(const std::string& file, const std::string& folder) {
  if (!file.empty()) g_remove(file.c_str());
  if (!folder.empty()) g_rmdir(folder.c_str());
}

// An indicator takes icon names and folders, not pixels: the picture is written as a PNG into a folder of this
// process's own (mode 0700) in the user's private runtime folder. It lives as long as the tray icon and goes at
// the latest when the process ends, whichever way it ends.
class IconFile {
 public:
  IconFile() = default;
  IconFile(const IconFile&) = delete;
  IconFile& operator=(const IconFile&) = delete;
  ~IconFile() { remove_icon_files(file_, folder_); }

  base::Status write(const RgbaImage& image) {
    const auto pixels = image.rgba();
    const std::uint64_t width = image.width();
    const std::uint64_t height = image.height();
    constexpr std::uint64_t kMaxSide = 4096;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || pixels.size() != width * height * 4) {
      return base::make_error("the tray image's pixels do not match its size");
    }
    // Without a folder of the user's own the tray shows the fallback icon.
    auto runtime = single_instance::instance_directory();
    if (!runtime) return {};
    std::string folder = *runtime + (*runtime == "/" ? "" : "/") + "vandrelith-tray-XXXXXX";
    if (!g_mkdtemp_full(folder.data(), 0700)) {
      return base::make_error("cannot make a folder for the tray image: " + std::string(g_strerror(errno)));
    }
    folder_ = folder;
    const std::string file = folder_ + "/" + kIconName + ".png";
    cleanup_ = ExitCleanup([file, folder] { remove_icon_files(file, folder); });

    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          static_cast<int>(width), static_cast<int>(height),
                                                          static_cast<int>(width * 4), nullptr, nullptr));
    if (!pixbuf) return base::make_error("cannot read the tray image");
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", &raw_error, nullptr)) {
      GErrorPtr save_error(raw_error);
      return base::make_error("cannot write the tray image: " + error_text(save_error.get(), "?"));
    }
    file_ = file;
    return {};
  }

  bool written() const { return !file_.empty(); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string file_;
  ExitCleanup cleanup_;
};

// An indicator that also puts its title on the XEmbed tray icon it falls back to where no StatusNotifierItem host
// runs, as the hovering text; the library sets none there.
struct TrayIndicator {
  AppIndicator parent;
};
struct TrayIndicatorClass {
  AppIndicatorClass parent_class;
};
G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* tray_indicator_fallback(AppIndicator* indicator) {
  GtkStatusIcon* icon = APP_INDICATOR_CLASS(tray_indicator_parent_class)->fallback(indicator);
  const gchar* title = app_indicator_get_title(indicator);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (icon && title) gtk_status_icon_set_tooltip_text(icon, title);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return icon;
}

void tray_indicator_class_init(TrayIndicatorClass* type) {
  APP_INDICATOR_CLASS(type)->fallback = tray_indicator_fallback;
}

void tray_indicator_init(TrayIndicator*) {}

AppIndicator* new_indicator(const std::string& id, const char* icon_name, const char* icon_folder) {
  // The indicator library fetches the session bus on its own, asynchronously, and uses it as soon as the tray host
  // appears on that bus; when the host answers first, the icon never registers. With the bus connected before the
  // indicator exists, the library's fetch completes at once.
  static GDBusConnection* const session_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  (void)session_bus;
  // The category property is the enum value's nick.
  auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
  const GEnumValue* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  AppIndicator* indicator =
      category
          ? APP_INDICATOR(g_object_new(tray_indicator_get_type(), "id", id.c_str(), "category", category->value_nick,
                                       "icon-name", icon_name, "icon-theme-path", icon_folder, nullptr))
          : nullptr;
  g_type_class_unref(categories);
  return indicator;
}

struct MenuEntry {
  std::string id;
  TrayEvents* events = nullptr;
  UiLoop* loop = nullptr;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<MenuEntry*>(data);
  entry->loop->guard_void([&] { entry->events->menu_item_activated(entry->id); });
}

class GtkNativeTray final : public NativeTray {
 public:
  GtkNativeTray() = default;
  GtkNativeTray(const GtkNativeTray&) = delete;
  GtkNativeTray& operator=(const GtkNativeTray&) = delete;

  ~GtkNativeTray() override {
    if (indicator_) {
      // Passive first, so that the host takes the item away at once.
      app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
      indicator_.reset();
    }
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }

  base::Status build(const TraySpec& spec, TrayEvents& events, UiLoop& loop) {
    if (spec.icon) {
      if (auto status = icon_.write(*spec.icon); !status) return status;
    }
    indicator_.reset(icon_.written() ? new_indicator(spec.id, kIconName, icon_.folder().c_str())
                                     : new_indicator(spec.id, kFallbackIconName, nullptr));
    if (!indicator_) return base::make_error("cannot create the tray indicator");
    // The indicator's title is what hosts show for it on hovering. Set before the loop runs, so before any
    // fallback icon exists.
    if (spec.tooltip) app_indicator_set_title(indicator_.get(), spec.tooltip->c_str());

    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    entries_.reserve(spec.menu.size());
    for (const MenuItemSpec& item : spec.menu) {
      auto entry = std::make_unique<MenuEntry>();
      entry->id = item.id;
      entry->events = &events;
      entry->loop = &loop;
      // A plain label: no mnemonic, so an underscore shows as itself.
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
      g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), entry.get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
      entries_.push_back(std::move(entry));
    }
    gtk_widget_show_all(menu_);
    // The indicator shows this menu on a click of either button: a StatusNotifierItem host decides for itself and
    // opens an indicator's menu on the primary click too.
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

 private:
  IconFile icon_;
  GObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<MenuEntry>> entries_;
};

}  // namespace

base::Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TraySpec& spec, TrayEvents& events, UiLoop& loop) {
  if (!loop.is_ui_thread()) return base::make_error("tray icons are made on the UI thread");
  if (spec.id.empty()) return base::make_error("a tray icon needs an id");
  auto tray = std::make_unique<GtkNativeTray>();
  if (auto status = tray->build(spec, events, loop); !status) return status.error();
  return std::unique_ptr<NativeTray>(std::move(tray));
}

}  // namespace shell::backend::gtk
