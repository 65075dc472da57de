// Runs the tasks the driver hands out at /page-task through the page API object, and reports each outcome to
// /page-task-result as {name, ok, value | error}.
(function() {
'use strict';
var api = window.__VANDRELITH__;
var tasks = {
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
