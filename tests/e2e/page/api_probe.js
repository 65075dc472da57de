// The page's first script: reports what the page API object looks like before anything of the page has run, whether
// page code can replace or delete its plugin members, and what a call through "opener" answers from this origin.
(function() {
'use strict';
var api = window.__VANDRELITH__;
var facts = {href: location.href, present: typeof api === 'object' && api !== null, members: {}};
function send() {
  fetch('/api-probe', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(facts)})
      .catch(function() {});
}
if (!facts.present) {
  send();
  return;
}
facts.namespaces = Object.keys(api).sort();
['deepLink', 'notification', 'opener', 'process', 'updater'].forEach(function(name) {
  var d = Object.getOwnPropertyDescriptor(api, name);
  if (!d) {
    facts.members[name] = null;
    return;
  }
  var before = api[name];
  var refused = 0;
  try {
    api[name] = {};
  } catch (e) {
    refused++;
  }
  try {
    delete api[name];
  } catch (e) {
    refused++;
  }
  facts.members[name] = {
    writable: d.writable,
    enumerable: d.enumerable,
    configurable: d.configurable,
    kept: api[name] === before,
    refused: refused
  };
});
// Harmless even if it were opened: the loopback outside host.
api.opener.openUrl('https://127.0.0.3:' + location.port + '/from-api-probe')
    .then(
        function(value) {
          facts.opener = {ok: true, value: value === undefined ? null : value};
          send();
        },
        function(error) {
          facts.opener = {ok: false, error: String(error)};
          send();
        });
})();
