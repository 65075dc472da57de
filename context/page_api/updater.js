// The updater plugin's page functions, as the member "updater" of the page API object.
(() => {
  'use strict';
  const api = globalThis.__VANDRELITH__;
  if (!api) return;
  const updater = api.core.commands('updater', COMMANDS('updater'));
  Object.defineProperty(api, 'updater', {value: updater, writable: false, enumerable: false, configurable: false});
})();
