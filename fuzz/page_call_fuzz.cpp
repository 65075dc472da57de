// The native side of a page call, from the posted message to the answer: decoding, classification, the access
// check, argument reading and the program's commands. Any message from any page ends answered once, dropped (a wrong
// invoke key), and never crashes. First byte: which document's origin sends it; the rest: the message text, the key's
// line first. The invoke key is "k" here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/detail/app_state.h"
#include "tests/support/page_call_app.h"

namespace {

// A desktop that does nothing and remembers nothing, so that millions of calls leave no trace behind.
class QuietWindow : public shell::backend::NativeWindow {
 public:
  base::Status show() override { return {}; }
  base::Status hide() override { return {}; }
  base::Status unminimize() override { return {}; }
  base::Status set_focus() override { return {}; }
  base::Status set_badge_count(std::optional<std::int64_t>) override { return {}; }
  base::Status eval_script(std::string_view) override { return {}; }
  base::Status load_url(std::string_view) override { return {}; }
  base::Status destroy() override { return {}; }
  std::string current_url() const override { return {}; }
  bool is_visible() const override { return true; }
  base::Result<shell::backend::WindowStatus> status() const override { return shell::backend::WindowStatus{}; }
  base::Status toggle_maximize() override { return {}; }
  base::Status toggle_devtools() override { return {}; }
  base::Status set_menu_bar(std::vector<shell::backend::MenuItemSpec>) override { return {}; }
  base::Status popup_menu(std::vector<shell::backend::MenuItemSpec>,
                          std::optional<shell::backend::LogicalPosition>) override {
    return {};
  }
};

shell::backend::WindowEvents* g_events = nullptr;

class QuietPlatform : public shell::backend::Platform {
 public:
  base::Status initialize() override { return {}; }
  int run_event_loop(std::function<void()>) override { return 0; }
  bool post(std::function<void()> task) override {
    task();
    return true;
  }
  void quit(int) override {}
  bool is_ui_thread() const override { return true; }
  shell::backend::MonitorInfo primary_monitor() override { return {}; }
  shell::backend::FrameExtents decorated_frame_extents() override { return {}; }
  std::vector<shell::backend::MonitorInfo> monitors() override { return {}; }
  std::optional<shell::backend::Point> cursor_position() override { return std::nullopt; }
  std::optional<shell::backend::Theme> theme() override { return std::nullopt; }
  void register_local_content(std::string, shell::backend::LocalContentHandler) override {}
  base::Result<std::unique_ptr<shell::backend::NativeWindow>> create_window(
      const shell::backend::WindowSpec&, shell::backend::WindowEvents& events) override {
    g_events = &events;
    return std::unique_ptr<shell::backend::NativeWindow>(std::make_unique<QuietWindow>());
  }
  base::Result<std::unique_ptr<shell::backend::NativeTray>> create_tray(const shell::backend::TraySpec&,
                                                                        shell::backend::TrayEvents&) override {
    return base::make_error("no tray here");
  }
  base::Result<std::optional<shell::backend::NotificationId>> show_notification(
      const shell::backend::NotificationSpec&) override {
    return std::optional<shell::backend::NotificationId>();
  }
  bool notification_server_available() override { return false; }
  base::Status close_notification(shell::backend::NotificationId) override { return base::make_error("no server"); }
  void set_notification_listener(shell::backend::NotificationListener) override {}
  base::Status open_url(std::string_view) override { return {}; }
  base::Status reveal_item(std::string_view) override { return {}; }
};

constexpr std::string_view kPages[] = {
    "vandrelith-app://localhost/index.html",
    "vandrelith-app://vandrelith-app.localhost/",
    "https://app.vandrelith.cloud/inbox",
    "https://staging.vandrelith.cloud/",
    "https://localhost/",
    "http://127.0.0.1:1430/",
    "about:blank",
    "null",
    "",
};

struct Harness {
  Harness() {
    application = std::make_unique<shell::Application>(test_support::make_page_call_app("page_call_fuzz"));
    shell::AppHandle handle = application->handle();
    handle.raw()->invoke_key = "k";
    auto window =
        shell::WebviewWindowBuilder(handle, "main", *base::Url::parse("https://app.vandrelith.cloud/")).build();
    if (!window || !g_events) __builtin_trap();
  }
  std::unique_ptr<shell::Application> application;
};

// A message that starts with the key's line is answered, whatever follows; one without it is not.
bool answer_is_due(std::string_view message) { return message.starts_with("k\n"); }

}  // namespace

std::unique_ptr<shell::backend::Platform> shell::backend::make_platform() { return std::make_unique<QuietPlatform>(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  const std::string_view page = kPages[data[0] % std::size(kPages)];
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
  int answers = 0;
  std::string answer;
  g_events->page_message(page, message, [&](bool, std::string json) {
    ++answers;
    answer = std::move(json);
  });
  if (answers > 1) __builtin_trap();
  if (answers == 1) {
    // Every answer is one JSON text for the page to parse.
    if (nlohmann::json::parse(answer, nullptr, false).is_discarded()) __builtin_trap();
    // Texts nested too deeply are refused before anything else is read of them.
    if (answer == "\"invalid page call: nested too deeply\"") return 0;
  }
  if (answer_is_due(message) != (answers == 1)) __builtin_trap();
  return 0;
}
