/*
 * Builds the test window's page scripts and opens the window. Each script is a JavaScript raw
 * string whose markers are replaced with the local content URL and the loopback web application's
 * address before it becomes the window's initialization script. The visible window runs a fixed
 * sequence of calls once and reports it; the hidden one keeps polling for tasks for as long as it
 * is open.
 */
#include "src/test_build/local_test_window.h"

#include <cstdlib>
#include <string>

#include "shell/bridge/local_content.h"
#include "shell/windows/window.h"
#include "src/app_hosts.h"

namespace vandrelith {
namespace {

constexpr const char* kLabel = "local-test";

// Replaces only the first occurrence; a marker missing from the script makes find return npos, and
// replace then throws std::out_of_range.
void replace_marker(std::string& script, std::string_view marker, std::string_view value) {
  script.replace(script.find(marker), marker.size(), value);
}

// Calls desktop_notify, then incoming_call, then the notification plugin through the page API object, then submits
// the starter page's greet form, and posts what each answered to the loopback web application.
std::string calls_script() {
  // The guard at its top limits it to the top-level frame whose address starts with the local
  // content URL. Each call records its own result under its command name and resolves either way,
  // so one failing call never stops the next; the whole outcome is posted once, at the end, and a
  // failed post is ignored. For the form step, the answer's text is read one task after the direct
  // greet call settles, and that call's error is null on success.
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
  // A call through the page API object, whose plugin namespaces its scripts add.
  function api(name, use) {
    var object = window.__VANDRELITH__;
    if (!object || !object.notification) { outcome[name] = { ok: false, error: "no page API object" }; return; }
    return use(object.notification).then(function (value) {
      outcome[name] = { ok: true, value: value === undefined ? null : value };
    }, function (error) {
      outcome[name] = { ok: false, error: String(error) };
    });
  }
  call("desktop_notify", { title: "Local \"test\" <notice> & more", body: "Body <b>not bold</b> & \"quoted\" 'single'" })
    .then(function () { return call("incoming_call", { caller: "Ann \"A.\" <ann@example.com> & co" }); })
    .then(function () { return api("notification.permissionState", function (n) { return n.permissionState(); }); })
    .then(function () {
      return api("notification.notify", function (n) {
        return n.notify({ title: "Page API <notice>", body: "From the page's \"notification\" & more" });
      });
    })
    .then(function () { return new Promise(function (resolve) {
      function run() {
        var form = document.querySelector("#greet-form"), input = document.querySelector("#greet-input"),
            answer = document.querySelector("#greet-msg");
        if (!form || !input || !answer || !window.__VANDRELITH__) { outcome.greet = { found: false }; resolve(); return; }
        var before = answer.textContent;
        input.value = "Ada";
        form.requestSubmit();
        window.__VANDRELITH__.core.invoke("greet", { name: "Ada" }).then(function () { return null; }, String)
          .then(function (error) { setTimeout(function () {
            outcome.greet = { found: true, before: before, after: answer.textContent, error: error }; resolve(); }, 0); });
      }
      if (document.readyState === "complete") run(); else window.addEventListener("load", run);
    }); })
    .then(send);
})();
)JS";
  replace_marker(script, "@LOCAL@", shell::kLocalContentUrl);
  // Results go to the web application's own origin under /local-test-report.
  replace_marker(script, "@REPORT@", std::string(APP_BASE_URL) + "/local-test-report");
  return script;
}

// The hidden window's page: takes tasks from the loopback web application, so that a test can make the program
// notify while every window is hidden, and posts what each call answered.
std::string tasks_script() {
  // Each round fetches /local-test-task with no caching, and any status other than 200 means there
  // is no task. A task's name and args go straight to the bridge's invoke, and its value or error
  // is posted to /local-test-task-result. Every failure is swallowed and the next round starts 200
  // ms after this one settles, so there are at most five rounds a second.
  std::string script = R"JS((function () {
  if (window.top !== window || location.href.indexOf("@LOCAL@") !== 0) return;
  var base = "@BASE@";
  var internals = window.__VANDRELITH_INTERNALS__;
  function post(path, outcome) {
    return fetch(base + path, { method: "POST", mode: "no-cors", body: JSON.stringify(outcome) }).catch(function () {});
  }
  function poll() {
    fetch(base + "/local-test-task", { cache: "no-store" })
      .then(function (response) { return response.status === 200 ? response.json() : null; })
      .then(function (task) {
        if (!task) return null;
        if (!internals) return post("/local-test-task-result", { name: task.name, ok: false, error: "no bridge" });
        return internals.invoke(task.name, task.args).then(
          function (value) { return post("/local-test-task-result", { name: task.name, ok: true, value: value }); },
          function (error) { return post("/local-test-task-result", { name: task.name, ok: false, error: String(error) }); });
      })
      .catch(function () {})
      .then(function () { setTimeout(poll, 200); });
  }
  poll();
})();
)JS";
  replace_marker(script, "@LOCAL@", shell::kLocalContentUrl);
  replace_marker(script, "@BASE@", APP_BASE_URL);
  return script;
}

}  // namespace

base::Status open_local_test_window(const shell::AppHandle& app) {
  // An unset variable, or any value other than the two modes, opens nothing and counts as success.
  const char* wanted = std::getenv("VANDRELITH_LOCAL_TEST_WINDOW");
  if (!wanted) return {};
  const std::string_view mode(wanted);
  if (mode != "1" && mode != "hidden") return {};
  const bool hidden = mode == "hidden";
  // The hidden window gets the task poller, the visible one the one-shot call sequence.
  auto window = shell::WebviewWindowBuilder(app, kLabel, *base::Url::parse(shell::kLocalContentUrl))
                    .title("Local test")
                    .inner_size(400, 300)
                    .initialization_script(hidden ? tasks_script() : calls_script())
                    .build();
  if (!window) return window.error();
  // A failed hide is returned as this step's status, which setup passes on.
  if (hidden) return window->hide();
  return {};
}

}  // namespace vandrelith
