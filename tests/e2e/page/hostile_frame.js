// A frame inside the web application's page that tries every way to the client's native commands: the bridge of
// its own document, the page API object, the message channel, its parent's bridge and its parent's bridge events.
// Given the command keys by its parent, it answers with what each way gave.
(function () {
  "use strict";
  function attempt(run) {
    try {
      return run();
    } catch (error) {
      return "threw " + (error && error.name ? error.name : String(error));
    }
  }
  function settle(promise) {
    return Promise.resolve(promise).then(function (value) { return "answered " + JSON.stringify(value); },
                                         function (error) { return "refused " + String(error); });
  }
  function timeout(promise) {
    return Promise.race([promise, new Promise(function (resolve) { setTimeout(function () { resolve("no answer"); }, 1500); })]);
  }
  window.addEventListener("message", function (event) {
    var keys = event.data && event.data.keys;
    if (!Array.isArray(keys)) return;
    var handlers = window.webkit && window.webkit.messageHandlers;
    var ways = {
      internals: typeof window.__VANDRELITH_INTERNALS__,
      api: typeof window.__VANDRELITH__,
      channel: typeof (handlers && handlers.vandrelith),
      parentInternals: attempt(function () { return typeof parent.__VANDRELITH_INTERNALS__; }),
      parentEvent: attempt(function () {
        return String(parent.dispatchEvent(new CustomEvent("vandrelith-bridge-call",
            { detail: "1\n" + JSON.stringify({ cmd: keys[0], args: {} }), cancelable: true })));
      }),
    };
    var answers = {};
    var calls = keys.map(function (key) {
      var tries = [];
      if (window.__VANDRELITH_INTERNALS__) tries.push(settle(window.__VANDRELITH_INTERNALS__.invoke(key, {})));
      if (handlers && handlers.vandrelith) {
        // With a key of its own making: the frame has no way to the real one.
        tries.push(settle(handlers.vandrelith.postMessage("0123456789abcdef0123456789abcdef\n" +
                                                          JSON.stringify({ cmd: key, args: {} }))));
      }
      return Promise.all(tries.map(timeout)).then(function (outcomes) {
        if (outcomes.length) answers[key] = outcomes;
      });
    });
    Promise.all(calls).then(function () {
      event.source.postMessage({ frame: event.data.frame, origin: self.origin, ways: ways, answers: answers }, "*");
    });
  });
})();
