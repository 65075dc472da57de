// The deep-link plugin's page functions, as the member "deepLink" of the page API object.
(() => {
  'use strict';
  const api = globalThis.__VANDRELITH__;
  if (!api) return;
  const deepLink = api.core.commands(COMMANDS('deep-link'));
  // handler(urls) for every link the program is opened with while it runs.
  deepLink.onOpenUrl = (handler) => api.event.listen('deep-link://new-url', (event) => handler(event.payload));
  Object.defineProperty(api, 'deepLink', {value: deepLink, writable: false, enumerable: false, configurable: false});
})();
