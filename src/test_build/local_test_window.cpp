#include "src/test_build/local_test_window.h"

#include <cstdlib>
#include <string>

#include "shell/local_content.h"
#include "shell/window.h"
#include "src/app_hosts.h"

namespace vandrelith {
namespace {

constexpr const char* kLabel = "local-test";

// Calls desktop_notify, then incoming_call, and posts what each answered to the loopback web application.
std::string calls_script() {
  std::string script = R"JS((function () {
  if (window.top !== window || location.href.indexOf("@LOCAL@") !== 0) return;
  var report = "@REPORT@";
  var outcome = { href: location.href };
  function send() {
    fetch(report, { method: "POST", mode: "no-cors", body: JSON.stringify(outcome) }).catch(function () {});
  }
  var internals = window.__VANDRELITH_INTERNALS__;
  if (!internals) { outcome.error = "no bridge"; send(); return; }
  function call(name, args) {
    return internals.invoke(name, args).then(function (value) {
      outcome[name] = { ok: true, value: value === undefined ? "undefined" : value };
    }, function (error) {
      outcome[name] = { ok: false, error: String(error) };
    });
  }
  call("desktop_notify", { title: "Local \"test\" <notice> & more", body: "Body <b>not bold</b> & \"quoted\" 'single'" })
    .then(function () { return call("incoming_call", { caller: "Ann \"A.\" <ann@example.com> & co" }); })
    .then(send);
})();
)JS";
  auto replace = [&script](std::string_view marker, std::string_view value) {
    script.replace(script.find(marker), marker.size(), value);
  };
  replace("@LOCAL@", shell::kLocalContentUrl);
  replace("@REPORT@", std::string(APP_BASE_URL) + "/local-test-report");
  return script;
}

}  // namespace

base::Status open_local_test_window(const shell::AppHandle& app) {
  const char* wanted = std::getenv("VANDRELITH_LOCAL_TEST_WINDOW");
  if (!wanted || std::string_view(wanted) != "1") return {};
  auto window = shell::WebviewWindowBuilder(app, kLabel, *base::Url::parse(shell::kLocalContentUrl))
                    .title("Local test")
                    .inner_size(400, 300)
                    .initialization_script(calls_script())
                    .build();
  if (!window) return window.error();
  return {};
}

}  // namespace vandrelith
