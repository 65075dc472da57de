// A by-hand check of the GTK backend on a real (virtual) desktop, without the shell: a window on a loopback web
// server, the page bridge, the navigation gate, a download, a new-window request, the local content scheme, the
// tray, a notification and the event loop's posting and exit code. run_smoke.sh starts it under Xvfb.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "shell/backend/platform.h"
#include "shell/bridge/bridge_scripts.h"

using namespace shell::backend;

namespace {

// Counts every FAIL over the whole run; main returns 1 when it is above zero and 0 otherwise.
int failures = 0;

// Flushes at once, so every verdict is out even if the process ends before the loop returns.
void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Filled in order from the first four arguments; expect_cookie is set only when the fifth is
// exactly "--expect-cookie".
struct Options {
  std::string server;  // http://127.0.0.1:PORT
  std::string other;   // http://localhost:PORT, an outside host
  std::string data_directory;
  std::string downloads;
  bool expect_cookie = false;
};

// Given to the window as its user agent; the hello step compares the agent the page reports with
// it.
constexpr const char* kUserAgent = "SmokeAgent/1.0 (GTK backend check)";
// Given to the bridge script; page_message requires each message's first line to equal it.
constexpr std::string_view kInvokeKey = "smoke-key";

// Served as /index.html under the local scheme. It fetches a path the handler does not know and
// /data.json, then reports the status, the content type and the body as the "local" step.
const char* kLocalPage = R"(<html><head><title>local</title></head><body><script>
(async () => {
  const missing = await fetch('/missing');
  const data = await fetch('/data.json');
  await window.__VANDRELITH_INTERNALS__.invoke('smoke', {
    step: 'local', missing: missing.status, type: data.headers.get('content-type'), body: await data.text() });
})();
</script></body></html>)";

// Starts xdotool with these arguments, not waiting for it.
bool xdotool(std::initializer_list<const char*> arguments) {
  // g_spawn_async takes a null-terminated array of non-const strings, hence the casts and the
  // final nullptr. Its result says only that xdotool started, not that its action worked.
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  return g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

// Records what the backend reports. page_message moves the run through the page's steps, hello to
// local, and finish checks what was recorded, then ends the loop from another thread.
class Events final : public WindowEvents {
 public:
  // The second run's download lands beside the first one's, so the expected name depends on what
  // is already there: with report.bin absent the expectation is "report.bin", and with it present
  // it is "report (1).bin".
  Events(Platform& platform, const Options& options) : platform_(platform), options_(options) {
    // A download never replaces a file: the second run's lands beside the first one's.
    struct stat info {};
    const bool taken = stat((options_.downloads + "/report.bin").c_str(), &info) == 0;
    expected_download_ = options_.downloads + (taken ? "/report (1).bin" : "/report.bin");
  }

  // Every close is vetoed; the local step checks that the window survives one.
  bool close_requested() override {
    ++close_requests_;
    return false;
  }
  void destroyed() override { destroyed_ = true; }
  void focus_changed(bool focused) override { focus_events_.push_back(focused); }

  bool navigation_requested(std::string_view target) override {
    const std::string url(target);
    std::printf("navigation %s\n", url.c_str());
    asked_.push_back(url);
    // As the program's policy: other schemes than http(s) stay in the window (and WebKit cannot show a mail link).
    const bool allowed = url.rfind(options_.server, 0) == 0 || url.rfind("http", 0) != 0;
    if (!allowed) refused_.push_back(url);
    return allowed;
  }

  DownloadDecision download_requested(std::string_view url, std::string proposed) override {
    download_url_ = std::string(url);
    std::printf("download %s proposed '%s'\n", download_url_.c_str(), proposed.c_str());
    proposed_ = proposed;
    // Always accepts with the same path; the backend must pick a free name, which finish compares
    // with expected_download_.
    return {true, options_.downloads + "/report.bin"};
  }

  void download_finished(std::string_view, std::optional<std::string> path, bool success) override {
    std::printf("download finished %d %s\n", success, path.value_or("-").c_str());
    download_done_ = true;
    download_ok_ = success;
    // A download with no path records an empty string, which never matches the expected name.
    download_path_ = path.value_or("");
  }

  void page_message(std::string_view page_url, std::string_view posted, PageReply reply) override {
    // The bridge script's message: its key's line, then the call, whose arguments are the step.
    const auto bar = posted.find('\n');
    check(bar != std::string_view::npos && posted.substr(0, bar) == kInvokeKey, "a message starts with the key");
    // Parsing without exceptions gives a discarded value on bad JSON, which is not an object, so
    // message falls back to an empty object. With no newline the whole text is parsed.
    auto call = nlohmann::json::parse(posted.substr(bar == std::string_view::npos ? 0 : bar + 1), nullptr, false);
    nlohmann::json message = call.is_object() ? call.value("args", nlohmann::json::object()) : nlohmann::json::object();
    if (!message.is_object()) message = nlohmann::json::object();
    // Fields the page sends as null read as empty.
    for (auto& [key, value] : message.items()) {
      // String reads below use value() with a string default, which would not convert a null; an
      // empty string reads as expected.
      if (value.is_null()) value = "";
    }
    const std::string step = message.value("step", "");
    std::printf("message %s from %s\n", step.c_str(), std::string(page_url).c_str());
    const std::string app = options_.server + "/app.html";
    if (step == "hello") {
      check(page_url == options_.server, "a message comes with its document's origin: " + std::string(page_url));
      // The default is true, so this passes only when the page itself reports false.
      check(!message.value("channel", true), "the page's own scripts cannot reach the channel");
      check(message.value("ua", "") == kUserAgent, "the user agent is set");
      check(message.value("started", false), "start scripts ran before the page's own");
      const bool cookie = message.value("cookie", "").find("smoke=1") != std::string::npos;
      check(cookie == options_.expect_cookie, std::string("the cookie is ") + (cookie ? "there" : "not there yet"));
      // Answered from another thread, as the shell's asynchronous commands do.
      std::thread([reply] { reply(true, R"({"pong":1})"); }).detach();
    } else if (step == "reject") {
      // The error's text is JSON: the "rejected" step checks that the page got the decoded value
      // "nope".
      reply(false, R"("nope")");
    } else if (step == "rejected") {
      check(message.value("reply", "") == R"({"pong":1})", "a reply reaches the page as the JSON text");
      check(message.value("text", "") == "nope", "an error reaches the page as the value of its JSON text");
      reply(true, "null");
    } else if (step == "after-ext") {
      check(page_url == options_.server && message.value("href", "") == app,
            "a refused link and a mail link leave the page where it was");
      reply(true, "null");
    } else if (step == "open") {
      // The reply goes first so the page's call settles before the script and the click.
      reply(true, "null");
      check(window->eval_script("document.title = 'clicking'").ok(), "a script runs in the page");
      // The window's client area starts at (10, 20) plus the frame: click well inside it.
      check(xdotool({"mousemove", "--sync", "300", "300", "click", "1"}), "xdotool clicks the page");
    } else if (step == "second") {
      check(message.value("href", "") == options_.server + "/second.html",
            "an allowed new window opens in the same web view");
      reply(true, "null");
      (void)platform_.post([this] { (void)window->load_url("vandrelith-app://localhost/index.html"); });
    } else if (step == "local") {
      check(page_url == "vandrelith-app://localhost",
            "local pages are served under their scheme: " + std::string(page_url));
      check(message.value("missing", 0) == 404, "a missing local path answers 404");
      check(message.value("type", "") == "application/json", "local content keeps its MIME type");
      check(message.value("body", "") == "{\"a\":1}", "local content keeps its bytes");
      reply(true, "null");
      // Alt+F4 asks openbox to close the focused window: the close request is vetoed.
      (void)xdotool({"key", "--clearmodifiers", "alt+F4"});
      // A chain of delays: 1000 ms for the window manager's close, 300 ms after hiding, 500 ms
      // after showing, then finish. Each step is posted to the UI thread.
      later(1000, [this] {
        check(close_requests_ >= 1, "a close from the window manager reaches close_requested");
        check(window->is_visible() && !destroyed_, "a vetoed close keeps the window");
        check(!focus_events_.empty() && focus_events_.front(), "focus changes are reported");
        const std::string before = geometry();
        check(window->hide().ok() && !window->is_visible(), "the window hides");
        later(300, [this, before] {
          check(window->show().ok() && window->unminimize().ok() && window->set_focus().ok(),
                "show, unminimize and set focus succeed");
          later(500, [this, before] {
            check(window->is_visible() && geometry() == before,
                  "a window shown again is where it was: " + before + " / " + geometry());
            finish();
          });
        });
      });
    } else {
      // Any other step is rejected, so a mistyped step shows up in the page's call rather than
      // passing silently.
      reply(false, R"("unknown step")");
    }
  }

  void document_committed(std::string_view) override {}
  void page_load_finished(std::string_view url) override { loads_.emplace_back(url); }
  void menu_item_activated(std::string) override {}

  void finish() {
    int count = 0;
    for (const auto& url : asked_) {
      // Every URL with frame.html fails here: embedded frames must not reach navigation_requested.
      if (url.find("frame.html") != std::string::npos) check(false, "an embedded frame was put to the policy");
      if (url == options_.server + "/second.html") ++count;
    }
    check(count == 1, "the new-window target was asked about once (" + std::to_string(count) + ")");
    check(std::find(asked_.begin(), asked_.end(), "mailto:someone@example.com") != asked_.end(),
          "a mail link is put to the policy");
    // Exactly one refusal is expected: the outside link and nothing else.
    check(refused_.size() == 1 && refused_[0] == options_.other + "/ext.html", "the outside link was refused");
    check(download_done_ && download_ok_, "the download finished");
    check(download_path_ == expected_download_, "the download is where the handler put it, as a new file");
    check(proposed_.empty(), "WebKit proposed no destination");
    struct stat info {};
    // The file must be complete at 1000 bytes, not just present.
    check(stat(expected_download_.c_str(), &info) == 0 && info.st_size == 1000, "the downloaded file is complete");
    check(!loads_.empty(), "load-finished was reported");
    // Quit from another thread with a code of our own.
    std::thread([this] {
      bool posted_in_order = true;
      std::vector<int> order;
      std::mutex mutex;
      for (int i = 0; i < 50; ++i) {
        // &= keeps a false once any post is refused.
        posted_in_order &= platform_.post([&order, &mutex, i] {
          std::lock_guard lock(mutex);
          order.push_back(i);
        });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      {
        std::lock_guard lock(mutex);
        // All 50 tasks must have run within the 300 ms sleep, in the order they were posted.
        bool ascending = order.size() == 50;
        for (std::size_t i = 0; ascending && i < order.size(); ++i) ascending = order[i] == static_cast<int>(i);
        check(posted_in_order && ascending, "tasks posted from another thread run in order");
      }
      check(!platform_.is_ui_thread(), "a worker thread is not the UI thread");
      // main checks that run_event_loop returns this 7.
      platform_.quit(7);
      // After quit the loop refuses new tasks, so post must return false.
      check(!platform_.post([] {}), "nothing is taken after quit");
    }).detach();
  }

  // Public so main can hand over the window it made; the steps and later's tasks use it on the UI
  // thread.
  std::unique_ptr<NativeWindow> window;

 private:
  // Runs `task` on the UI thread after `ms` milliseconds, posted from another thread.
  void later(int ms, std::function<void()> task) {
    // Captures this: events outlives the loop in main, so the delayed tasks still find it.
    std::thread([this, ms, task = std::move(task)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      (void)platform_.post(task);
    }).detach();
  }

  // Where the window manager shows the window, as xdotool reads it.
  static std::string geometry() {
    gchar* out = nullptr;
    // The window is found by its exact title, the spec's "Smoke Window"; "?" when xdotool cannot
    // be run.
    if (!g_spawn_command_line_sync("xdotool search --name ^Smoke\\ Window$ getwindowgeometry", &out, nullptr, nullptr,
                                   nullptr)) {
      return "?";
    }
    std::string text = out ? out : "";
    g_free(out);
    const auto at = text.find("Position:");
    // Keeps only the line from "Position:", so only the place is compared, not the size. With no
    // newline after it the length wraps around and substr takes the rest; with no such line the
    // whole output is kept.
    return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
  }

  Platform& platform_;
  const Options& options_;
  std::vector<std::string> asked_;
  std::vector<std::string> refused_;
  std::vector<std::string> loads_;
  std::vector<bool> focus_events_;
  std::string download_url_;
  std::string proposed_;
  std::string download_path_;
  std::string expected_download_;
  bool download_done_ = false;
  bool download_ok_ = false;
  bool destroyed_ = false;
  int close_requests_ = 0;
};

struct Tray final : TrayEvents {
  void menu_item_activated(std::string id) override { std::printf("menu %s\n", id.c_str()); }
};

std::string app_script() { return "window.__started = true;"; }

}  // namespace

// Exit codes: 2 for too few arguments, 3 when the platform cannot start, then 1 or 0 from the
// checks.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SERVER OTHER DATA_DIR DOWNLOADS [--expect-cookie]\n", argv[0]);
    return 2;
  }
  // Line buffering keeps output in order when it goes to a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options{argv[1], argv[2], argv[3], argv[4], argc > 5 && std::string(argv[5]) == "--expect-cookie"};
  auto platform = make_platform();
  if (auto status = platform->initialize(); !status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 3;
  }
  // Any path other than these two gives nullopt, which the local page sees as its 404.
  platform->register_local_content("vandrelith-app", [](std::string_view path) -> std::optional<LocalContent> {
    if (path == "/index.html") return LocalContent{{kLocalPage, kLocalPage + std::strlen(kLocalPage)}, "text/html"};
    // The bytes of {"a":1}, which the local step checks the page received unchanged.
    if (path == "/data.json") return LocalContent{{'{', '"', 'a', '"', ':', '1', '}'}, "application/json"};
    return std::nullopt;
  });

  const MonitorInfo monitor = platform->primary_monitor();
  const FrameExtents frame = platform->decorated_frame_extents();
  std::printf("monitor %dx%d+%d+%d scale %.1f, frame %d %d %d %d\n", monitor.monitor.width, monitor.monitor.height,
              monitor.monitor.x, monitor.monitor.y, monitor.scale_factor, frame.left, frame.right, frame.top,
              frame.bottom);
  check(monitor.monitor.width > 0 && monitor.work_area.has_value(), "the primary monitor is known");

  Events events(*platform, options);
  Tray tray_events;
  std::unique_ptr<NativeTray> tray;
  // Returns the code given to quit; on_ready runs once the loop has started.
  const int code = platform->run_event_loop([&] {
    check(platform->is_ui_thread(), "on_ready runs on the UI thread");
    WindowSpec spec;
    spec.label = "main";
    spec.url = options.server + "/app.html";
    spec.title = "Smoke Window";
    spec.inner_size = {800, 600};
    spec.min_inner_size = LogicalSize{640, 480};
    spec.position = LogicalPosition{10, 20};
    spec.user_agent = kUserAgent;
    spec.data_directory = options.data_directory;
    spec.start_scripts = {shell::page_bridge_script(), app_script()};
    spec.bridge_channel = "vandrelith";
    spec.bridge_script = shell::bridge_world_script("vandrelith", kInvokeKey);
    auto window = platform->create_window(spec, events);
    check(window.ok(), "the window is made");
    // Ending with 1 also fails the check for code 7 below.
    if (!window) return platform->quit(1);
    events.window = std::move(*window);
    check(events.window->is_visible(), "the window is shown");

    // 16 by 16 RGBA pixels at four bytes each: 1024 bytes, all 0x80.
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 0x80);
    TraySpec tray_spec{"smoke-tray",
                       "Smoke",
                       shell::RgbaImage::owned(pixels, 16, 16),
                       {{"show", "Show", true, std::nullopt}, {"quit", "Quit", true, std::nullopt}},
                       true};
    auto made = platform->create_tray(tray_spec, tray_events);
    check(made.ok(), "the tray icon is made");
    if (made) tray = std::move(*made);

    // Shown from a worker thread; the result is only printed, not checked, since a desktop may
    // have no notification server.
    std::thread([&platform] {
      auto status =
          platform->show_notification({"com.example.smoke", "Smoke", "from a worker thread", "Backend smoke"});
      std::printf("notification: %s\n", status.ok() ? "shown" : status.error().message.c_str());
    }).detach();
  });
  check(code == 7, "the loop returns the code quit() was given");
  // The tray and the window are released after the loop has returned, before the summary.
  tray.reset();
  events.window.reset();
  std::printf("%s: %d failure(s)\n", failures ? "FAILED" : "OK", failures);
  return failures ? 1 : 0;
}
