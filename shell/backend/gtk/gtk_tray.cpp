#include "shell/backend/gtk/gtk_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/gtk_menu.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/services/exit_cleanup.h"
#include "shell/services/private_runtime_directory.h"

namespace shell::backend::gtk {
namespace {

// Shown by the indicator host when the tray has no picture of its own.
constexpr const char* kFallbackIconName = "application-x-executable";

void remove_icon_files(const std::string& folder) {
  if (folder.empty()) return;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dir)) g_remove((folder + "/" + name).c_str());
    g_dir_close(dir);
  }
  g_rmdir(folder.c_str());
}

// An indicator takes icon names and folders, not pixels: each picture is written as a PNG into a folder of this
// process's own (mode 0700) in the user's private runtime folder. The folder lives as long as the tray icon and goes
// at the latest when the process ends, whichever way it ends. Each picture gets a new name, so that the host loads
// it again rather than showing the one it has cached.
class IconFile {
 public:
  IconFile() = default;
  IconFile(const IconFile&) = delete;
  IconFile& operator=(const IconFile&) = delete;
  ~IconFile() { remove_icon_files(folder_); }

  // The icon name of the written picture, or nothing where no folder of the user's own exists.
  base::Result<std::optional<std::string>> write(const RgbaImage& image) {
    if (auto status = check_image(image); !status) return status.error();
    if (folder_.empty()) {
      // Without a folder of the user's own the tray shows the fallback icon.
      auto runtime = private_runtime_directory();
      if (!runtime) return std::optional<std::string>();
      std::string folder = *runtime + (*runtime == "/" ? "" : "/") + "vandrelith-tray-XXXXXX";
      if (!g_mkdtemp_full(folder.data(), 0700)) {
        return base::make_error("cannot make a folder for the tray image: " + std::string(g_strerror(errno)));
      }
      folder_ = folder;
      cleanup_ = ExitCleanup([folder] { remove_icon_files(folder); });
    }
    const std::string name = "tray-icon-" + std::to_string(++count_);
    const std::string file = folder_ + "/" + name + ".png";
    GObjectPtr<GdkPixbuf> pixbuf = pixbuf_of(image);
    if (!pixbuf) return base::make_error("cannot read the tray image");
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", &raw_error, nullptr)) {
      GErrorPtr save_error(raw_error);
      g_remove(file.c_str());
      return base::make_error("cannot write the tray image: " + error_text(save_error.get(), "?"));
    }
    if (!file_.empty()) g_remove(file_.c_str());
    file_ = file;
    return std::optional<std::string>(name);
  }

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string file_;
  unsigned count_ = 0;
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

class GtkNativeTray final : public NativeTray {
 public:
  GtkNativeTray(TrayEvents& events, UiLoop& loop)
      : items_(loop, [&events](std::string id) { events.menu_item_activated(std::move(id)); }) {}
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

  base::Status build(const TraySpec& spec) {
    std::optional<std::string> icon_name;
    if (spec.icon) {
      auto written = icon_.write(*spec.icon);
      if (!written) return written.error();
      icon_name = *written;
    }
    indicator_.reset(icon_name ? new_indicator(spec.id, icon_name->c_str(), icon_.folder().c_str())
                               : new_indicator(spec.id, kFallbackIconName, nullptr));
    if (!indicator_) return base::make_error("cannot create the tray indicator");
    // The indicator's title is what hosts show for it on hovering. Set before the loop runs, so before any
    // fallback icon exists.
    if (spec.tooltip) app_indicator_set_title(indicator_.get(), spec.tooltip->c_str());

    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    items_.fill(GTK_MENU_SHELL(menu_), spec.menu);
    // The indicator shows this menu on a click of either button: a StatusNotifierItem host decides for itself and
    // opens an indicator's menu on the primary click too.
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  base::Status set_tooltip(std::optional<std::string> text) override {
    app_indicator_set_title(indicator_.get(), text ? text->c_str() : nullptr);
    return {};
  }

  base::Status set_title(std::optional<std::string> text) override {
    app_indicator_set_label(indicator_.get(), text ? text->c_str() : nullptr, nullptr);
    return {};
  }

  base::Status set_icon(std::optional<RgbaImage> image) override {
    if (!image) {
      app_indicator_set_icon_full(indicator_.get(), kFallbackIconName, nullptr);
      return {};
    }
    auto written = icon_.write(*image);
    if (!written) return written.error();
    if (!*written) {
      app_indicator_set_icon_full(indicator_.get(), kFallbackIconName, nullptr);
      return {};
    }
    app_indicator_set_icon_theme_path(indicator_.get(), icon_.folder().c_str());
    app_indicator_set_icon_full(indicator_.get(), (*written)->c_str(), nullptr);
    return {};
  }

  // The same menu widget with new items: the indicator keeps exporting the menu it was given.
  base::Status set_menu(std::vector<MenuItemSpec> items) override {
    items_.fill(GTK_MENU_SHELL(menu_), items);
    return {};
  }

  base::Status set_visible(bool visible) override {
    app_indicator_set_status(indicator_.get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return {};
  }

  base::Status set_menu_on_left_click(bool on) override {
    if (!on) return base::make_error("the tray host opens the menu on every click on this desktop");
    return {};
  }

 private:
  MenuItems items_;
  IconFile icon_;
  GObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;
};

}  // namespace

base::Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TraySpec& spec, TrayEvents& events, UiLoop& loop) {
  if (!loop.is_ui_thread()) return base::make_error("tray icons are made on the UI thread");
  if (spec.id.empty()) return base::make_error("a tray icon needs an id");
  auto tray = std::make_unique<GtkNativeTray>(events, loop);
  if (auto status = tray->build(spec); !status) return status.error();
  return std::unique_ptr<NativeTray>(std::move(tray));
}

}  // namespace shell::backend::gtk
