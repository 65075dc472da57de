// Runs in the window "main" on the packaged starter page, after the shell's scripts: calls the plugins' page
// commands through the page API object, posts every answer to the runner, then ends the program through the process
// plugin. The runner puts its settings (a JSON object) in place of the marker below.
(function () {
  if (window.top !== window || location.href.indexOf("vandrelith-app://localhost/") !== 0) return;
  var settings = /*SETTINGS*/null;
  var outcome = { href: location.href };
  var api = window.__VANDRELITH__;
  function post() {
    return fetch(settings.report, { method: "POST", mode: "no-cors", body: JSON.stringify(outcome) }).then(
      function () {}, function () {});
  }
  if (!api) { outcome.error = "no page API object"; post(); return; }
  function call(name, run) {
    return Promise.resolve().then(run).then(function (value) {
      outcome[name] = { ok: true, value: value === undefined ? "undefined" : value };
    }, function (error) {
      outcome[name] = { ok: false, error: String(error) };
    });
  }
  // The notification is shown off the UI thread once notify has answered: its record turns active then.
  function active(tries) {
    return api.notification.getActive().then(function (list) {
      if ((list && list.length) || tries <= 0) return list;
      return new Promise(function (resolve) { setTimeout(resolve, 50); }).then(function () {
        return active(tries - 1);
      });
    });
  }
  call("notification.permissionState", function () { return api.notification.permissionState(); })
    .then(function () {
      return call("notification.requestPermission", function () { return api.notification.requestPermission(); });
    })
    .then(function () {
      // The notification plugin's own page script, which replaces the page's Notification.
      return call("Notification.requestPermission", function () { return window.Notification.requestPermission(); });
    })
    .then(function () { outcome["Notification.permission"] = window.Notification.permission; })
    .then(function () {
      return call("notification.notify", function () {
        return api.notification.notify({ title: settings.title, body: settings.body });
      });
    })
    .then(function () { return call("notification.getActive", function () { return active(100); }); })
    .then(function () { return call("deepLink.getCurrent", function () { return api.deepLink.getCurrent(); }); })
    .then(function () { return call("opener.openUrl.outside", function () { return api.opener.openUrl(settings.outside); }); })
    .then(function () { return call("opener.openUrl.allowed", function () { return api.opener.openUrl(settings.allowed); }); })
    .then(function () {
      return call("opener.openPath", function () { return api.opener.openPath("/"); });
    })
    .then(post)
    .then(function () { return api.process.exit(settings.exitCode); });
})();
