// The notification plugin's page functions, as the member "notification" of the page API object.
(() => {
  'use strict';
  const api = globalThis.__VANDRELITH__;
  if (!api) return;
  const notification = api.core.commands(COMMANDS('notification'));
  // A title alone, or the notification's options ({title, body, icon, ...}).
  notification.sendNotification = (options) =>
      notification.notify(typeof options === 'string' ? {title: options} : options);
  Object.defineProperty(api, 'notification', {
    value: notification,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
