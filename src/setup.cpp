#include "src/setup.h"

#include <memory>
#include <string>
#include <utility>

#include "context/build_settings.h"
#include "shell/config/app_configuration.h"
#include "shell/services/fatal.h"
#include "shell/plugins/deep_link/deep_link_plugin.h"
#include "shell/windows/tray.h"
#include "src/app_hosts.h"
#include "src/deep_links.h"
#include "src/navigation.h"
#include "src/update_task.h"
#ifdef VANDRELITH_TEST_LOCAL_WINDOW
#include "src/test_build/local_test_window.h"
#endif

namespace vandrelith {

void bring_forward(const shell::Window& window) {
  (void)window.show();
  (void)window.unminimize();
  (void)window.set_focus();
}

base::Status setup(shell::AppHandle& app) {
  // The web view's data directory; the temporary directory itself when there is no data folder.
  auto data_directory = app.path().app_data_dir();
  const std::string data_dir = data_directory ? *data_directory : app.path().temp_dir();

  shell::AppHandle navigation_app = app;

  auto url = base::Url::parse(APP_BASE_URL);
  if (!url) shell::fatal("valid app url");

  // The one main window, on the production origin; its policies hold clones of the handle.
  const std::string user_agent =
      std::string(BASE_USER_AGENT) + " " + std::string(kProductToken) + "/" + std::string(kProductTokenVersion);
  shell::AppHandle download_app = app;
  // The update check runs on the async run time and is never awaited. It starts once the first page has loaded
  // (or failed to): the first frame does not wait for it, nor share the processor with its TLS start-up.
  shell::AppHandle update_app = app;
  auto update_started = std::make_shared<bool>(false);
  auto main_window =
      shell::WebviewWindowBuilder(app, std::string(kMainWindowLabel), *url)
          .title(std::string(context::kProductName))
          .inner_size(1440, 900)
          .min_inner_size(1024, 700)
          .center()
          .user_agent(user_agent)
          .data_directory(data_dir)
          .on_navigation([navigation_app](const base::Url& target) { return on_navigation(navigation_app, target); })
          .on_download([download_app](shell::Window webview, shell::DownloadEvent& event) {
            return on_download(download_app, std::move(webview), event);
          })
          .on_page_load([update_app, update_started](const base::Url&) {
            if (std::exchange(*update_started, true)) return;
            update_app.spawn([update_app] { check_for_updates(update_app); });
          })
          .build();
  if (!main_window) return main_window.error();

  // Closing hides to the tray instead of ending the program.
  const shell::Window window = *main_window;
  window.on_window_event([window](const shell::WindowEvent& event) { on_main_window_event(window, event); });

  auto show = shell::MenuItem::with_id(app, "show", "Show Vandrelith Cloud", true, std::nullopt);
  if (!show) return show.error();
  auto quit = shell::MenuItem::with_id(app, "quit", "Quit", true, std::nullopt);
  if (!quit) return quit.error();
  auto menu = shell::Menu::with_items(app, {*show, *quit});
  if (!menu) return menu.error();

  shell::TrayIconBuilder tray("main-tray");
  tray.tooltip(std::string(context::kProductName))
      .menu(*menu)
      .show_menu_on_left_click(true)
      .on_menu_event(on_tray_menu_event);
  if (const auto& icon = app.default_window_icon()) {
    const bool usable = icon->width() > 0 && icon->height() > 0 &&
                        icon->rgba().size() == std::size_t{icon->width()} * icon->height() * 4;
    if (usable) tray.icon(*icon);
  }
  auto tray_icon = tray.build(app);
  if (!tray_icon) return tray_icon.error();

  // Links that reach this instance (second launches) are routed into the page.
  shell::AppHandle deep_link_app = app;
  app.state<shell::DeepLinkState>().on_open_url(
      app, [deep_link_app](std::vector<base::Url> urls) { on_deep_link_event(deep_link_app, std::move(urls)); });

#ifdef VANDRELITH_TEST_LOCAL_WINDOW
  if (auto status = open_local_test_window(app); !status) return status;
#endif
  return {};
}

void on_main_window_event(const shell::Window& main_window, const shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEvent::Kind::kCloseRequested) return;
  event.prevent_close();
  (void)main_window.hide();
}

void on_tray_menu_event(const shell::AppHandle& app, shell::MenuEvent event) {
  if (event.id == "show") {
    if (auto window = app.get_window(kMainWindowLabel)) bring_forward(*window);
  } else if (event.id == "quit") {
    app.exit(0);
  }
}

}  // namespace vandrelith
