// The window tasks of the end-to-end run, beside page_tasks.js's: page errors and presses are recorded from the start,
// the page's heading becomes its window's drag region, and the tasks report what the page API's window object and
// the drag region did.
(function() {
'use strict';
var errors = [];
window.addEventListener('error', function(e) { errors.push(String(e.message)); });
window.addEventListener('unhandledrejection', function(e) { errors.push('unhandled rejection: ' + String(e.reason)); });
// Seen last, after the drag region's own listener: a press it handled is marked as handled.
var presses = [];
window.addEventListener('mousedown', function(e) {
  var region = e.target instanceof Element && e.target.closest('[data-vandrelith-drag-region]');
  presses.push({region: Boolean(region), detail: e.detail, handled: e.defaultPrevented});
});
document.addEventListener('DOMContentLoaded', function() {
  document.getElementById('heading').setAttribute('data-vandrelith-drag-region', '');
});
function outcome(promise) {
  return promise.then(function(value) { return {ok: true, value: value === undefined ? null : value}; },
                      function(error) { return {ok: false, error: String(error)}; });
}
var tasks = window.e2ePageTasks = window.e2ePageTasks || {};
// Shows the current window through its object: refused to the web application.
tasks['window-show'] = function() {
  var api = window.__VANDRELITH__;
  var current = api.webviewWindow.getCurrent();
  return outcome(current.show()).then(function(shown) {
    return {label: current.label, functions: typeof api.window.show, shown: shown};
  });
};
tasks['start-dragging'] = function() {
  return outcome(window.__VANDRELITH__.window.getCurrentWindow().startDragging());
};
// The presses and errors seen since the last report.
tasks['page-events'] = function() {
  return Promise.resolve({presses: presses.splice(0), errors: errors.splice(0)});
};
})();
