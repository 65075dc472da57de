// Runs the tasks the driver hands out at /page-task through the page API object, and reports each outcome to
// /page-task-result as {name, ok, value | error}.
(function() {
'use strict';
var api = window.__VANDRELITH__;
// Runs `source` in three frames of other origins inside this page (another host, a data: document and a sandboxed
// srcdoc, both opaque) and gives what each reported back for the command keys.
function hostileFrames(task) {
  return fetch('/hostile_frame.js').then(function(response) { return response.text(); }).then(function(source) {
    var inline = '<!doctype html><body>frame<script>' + source + '<\/script>';
    var frames = {
      foreign: {src: 'https://127.0.0.3:' + location.port + '/hostile-frame'},
      data: {src: 'data:text/html,' + encodeURIComponent(inline)},
      sandboxed: {srcdoc: inline, sandbox: 'allow-scripts'},
    };
    var reports = {};
    return new Promise(function(resolve) {
      var left = Object.keys(frames).length;
      window.addEventListener('message', function(event) {
        var data = event.data;
        if (!data || !data.frame || reports[data.frame]) return;
        reports[data.frame] = data;
        if (--left === 0) resolve(reports);
      });
      Object.keys(frames).forEach(function(name) {
        var frame = document.createElement('iframe');
        Object.keys(frames[name]).forEach(function(attribute) { frame.setAttribute(attribute, frames[name][attribute]); });
        frame.addEventListener('load', function() {
          frame.contentWindow.postMessage({frame: name, keys: task.keys}, '*');
        });
        document.body.appendChild(frame);
      });
      setTimeout(function() { resolve(reports); }, 20000);
    });
  });
}

// Replaces what the bridge's page half could use, records every value they see, makes calls, and puts them back.
function hostileGlobals() {
  var seen = [];
  var saved = {
    stringify: JSON.stringify, then: Promise.prototype.then, fetch: window.fetch,
    dispatch: EventTarget.prototype.dispatchEvent, listen: EventTarget.prototype.addEventListener,
  };
  function record(value) {
    try { seen.push(typeof value === 'string' ? value : saved.stringify.call(JSON, value)); } catch (e) {}
  }
  JSON.stringify = function() {
    for (var i = 0; i < arguments.length; i++) record(arguments[i]);
    return saved.stringify.apply(JSON, arguments);
  };
  Object.defineProperty(Object.prototype, 'toJSON', {
    configurable: true, writable: true,
    value: function() { record(Object.keys(this).join(',')); return this; }
  });
  Promise.prototype.then = function(a, b) { record(this); return saved.then.call(this, a, b); };
  window.fetch = function() { record(arguments[0]); record(arguments[1]); return saved.fetch.apply(window, arguments); };
  EventTarget.prototype.dispatchEvent = function(event) { record(event.detail); return saved.dispatch.call(this, event); };
  EventTarget.prototype.addEventListener = function(type, listener, options) {
    var wrapped = function(event) { record(event.detail); return listener.apply(this, arguments); };
    return saved.listen.call(this, type, wrapped, options);
  };
  ['vandrelith-bridge-call', 'vandrelith-bridge-reply', 'vandrelith-bridge-ready'].forEach(function(type) {
    saved.listen.call(window, type, function(event) { record(event.detail); }, true);
  });
  function restore() {
    JSON.stringify = saved.stringify;
    delete Object.prototype.toJSON;
    Promise.prototype.then = saved.then;
    window.fetch = saved.fetch;
    EventTarget.prototype.dispatchEvent = saved.dispatch;
    EventTarget.prototype.addEventListener = saved.listen;
  }
  var outcome = {};
  return new Promise(function(resolve) {
    var calls = [api.app.version(), window.__VANDRELITH_INTERNALS__.invoke('plugin:window|title', {label: 'main'})];
    var left = calls.length;
    calls.forEach(function(call, i) {
      saved.then.call(call, function(value) { outcome[i] = value; if (--left === 0) resolve(); },
                      function(error) { outcome[i] = 'refused ' + error; if (--left === 0) resolve(); });
    });
  }).then(function() {
    restore();
    return {version: outcome[0], title: outcome[1], seen: seen};
  });
}

// Calls each command key from this page and gives those the bridge refused for the page's origin.
function coreKeys(task) {
  var refused = [];
  return Promise.all(task.keys.map(function(key) {
    return window.__VANDRELITH_INTERNALS__.invoke(key, {}).then(function() {}, function(error) {
      if (String(error) === 'Command ' + key + ' not allowed by ACL') refused.push(key);
    });
  })).then(function() { return refused; });
}

var tasks = {
  'core-keys': coreKeys,
  'hostile-frames': hostileFrames,
  'hostile-globals': hostileGlobals,
  // Finds the program's tray icon by its id and sets its tooltip.
  'tray-tooltip': function(task) {
    return api.tray.getById('main-tray').then(function(icon) {
      if (!icon) throw new Error('no tray icon main-tray');
      return icon.setTooltip(task.text);
    });
  },
};
function report(outcome) {
  return fetch('/page-task-result', {
           method: 'POST',
           headers: {'Content-Type': 'application/json'},
           body: JSON.stringify(outcome)
         })
      .catch(function() {});
}
function poll() {
  fetch('/page-task', {cache: 'no-store'})
      .then(function(response) { return response.status === 200 ? response.json() : null; })
      .then(function(task) {
        if (!task) return null;
        // Tasks of other files of the page join in through window.e2ePageTasks.
        var run = tasks[task.name] || (window.e2ePageTasks || {})[task.name];
        if (!api || !run) return report({name: task.name, ok: false, error: 'no such task, or no page API'});
        return run(task).then(
            function(value) { return report({name: task.name, ok: true, value: value === undefined ? null : value}); },
            function(error) { return report({name: task.name, ok: false, error: String(error)}); });
      })
      .catch(function() {})
      .then(function() { setTimeout(poll, 200); });
}
poll();
})();
