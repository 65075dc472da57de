// The opener plugin's page functions, as the member "opener" of the page API object.
(() => {
  'use strict';
  const api = globalThis.__VANDRELITH__;
  if (!api) return;
  const opener = api.core.commands(COMMANDS('opener'));
  Object.defineProperty(api, 'opener', {value: opener, writable: false, enumerable: false, configurable: false});
})();
