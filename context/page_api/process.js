// The process plugin's page functions (exit and restart), as the member "process" of the page API object.
(() => {
  'use strict';
  const api = globalThis.__VANDRELITH__;
  if (!api) return;
  const process = api.core.commands(COMMANDS('process'));
  Object.defineProperty(api, 'process', {value: process, writable: false, enumerable: false, configurable: false});
})();
