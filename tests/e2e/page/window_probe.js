// Reports what the page API object tells of this page's window once the page has loaded: its title, inner size and
// scale factor, read through the window commands.
(function() {
'use strict';
window.addEventListener('load', function() {
  var api = window.__VANDRELITH__;
  function send(facts) {
    facts.href = location.href;
    fetch('/window-probe', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(facts)})
        .catch(function() {});
  }
  if (!api) {
    send({error: 'no page API object'});
    return;
  }
  Promise.all([api.window.title(), api.window.innerSize(), api.window.scaleFactor()])
      .then(
          function(values) {
            send({title: values[0], innerSize: values[1], scaleFactor: values[2]});
          },
          function(error) {
            send({error: String(error)});
          });
});
})();
