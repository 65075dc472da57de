// The page API object: the shell's commands and app events for page code, over the page-to-native bridge.
// At build time each COMMANDS marker becomes the table of one plugin's commands (command name: argument names)
// from shell/commands/command_catalogue.def.
(() => {
  'use strict';
  const NAME = '__VANDRELITH__';
  if (globalThis[NAME]) return;
  const fixed = (target, name, value) =>
      Object.defineProperty(target, name, {value, writable: false, enumerable: false, configurable: false});

  let mock = null;
  function invoke(cmd, args = {}) {
    if (mock) return new Promise((resolve) => resolve(mock(cmd, args)));
    const bridge = globalThis.__VANDRELITH_INTERNALS__;
    if (!bridge) return Promise.reject('the native bridge is not available');
    return bridge.invoke(cmd, args);
  }

  // One function for each command of a plugin: its arguments, in order, become the members named in the table.
  function commands(plugin, table) {
    const ns = {};
    for (const [command, names] of Object.entries(table)) {
      const call = (...values) => {
        const args = {};
        names.forEach((name, i) => {
          if (values[i] !== undefined) args[name] = values[i];
        });
        return invoke('plugin:' + plugin + '|' + command, args);
      };
      fixed(call, 'params', names);
      ns[command.replace(/_([a-z])/g, (_, c) => c.toUpperCase())] = call;
    }
    return ns;
  }

  // A native object held by its resource id. Methods take the object's own fields (rid, kind) from it.
  class Resource {
    constructor(rid) { this.rid = rid; }
    close() { return invoke('plugin:resources|close', {rid: this.rid}); }
    toJSON() { return this.rid; }
  }
  // The class of one namespace's resources: each holds its rid and, where named, one more field of its own, and has
  // a method for each of the namespace's commands on a rid.
  function resourceClass(ns, field) {
    const cls = class extends Resource {
      constructor(rid, value) {
        super(rid);
        if (field) this[field] = value;
      }
    };
    for (const [method, call] of Object.entries(ns)) {
      if (call.params[0] !== 'rid') continue;
      cls.prototype[method] = function(...rest) {
        return call(...call.params.map((name) => (Object.hasOwn(this, name) ? this[name] : rest.shift())));
      };
    }
    return cls;
  }
  const wrap = (call, make) => (...values) => call(...values).then(make);

  const image = commands('image', COMMANDS('image'));
  const Image = resourceClass(image);
  for (const factory of ['new', 'fromBytes', 'fromPath'])
    image[factory] = wrap(image[factory], (rid) => new Image(rid));
  image.Image = Image;

  const menu = commands('menu', COMMANDS('menu'));
  const MenuItem = resourceClass(menu, 'kind');
  MenuItem.prototype.toJSON = function() { return {rid: this.rid, kind: this.kind}; };
  const newMenu = menu.new;
  menu.new = (kind, options) => newMenu(kind, options).then((rid) => new MenuItem(rid, kind));
  menu.createDefault = wrap(menu.createDefault, (rid) => new MenuItem(rid, 'menu'));
  // Setting a menu bar answers the menu shown before, or null.
  for (const method of ['setAsAppMenu', 'setAsWindowMenu']) {
    const set = MenuItem.prototype[method];
    MenuItem.prototype[method] = function(...rest) {
      return set.apply(this, rest).then((before) => (before == null ? null : new MenuItem(before.rid, before.kind)));
    };
  }
  menu.MenuItem = MenuItem;

  const tray = commands('tray', COMMANDS('tray'));
  const TrayIcon = resourceClass(tray, 'id');
  tray.new = wrap(tray.new, ([rid, id]) => new TrayIcon(rid, id));
  tray.getById = wrap(tray.getById, (found) => (found == null ? null : new TrayIcon(...found)));
  tray.TrayIcon = TrayIcon;

  // Listeners by the number the native side calls them back with.
  const listeners = new Map();
  let nextHandler = 1;
  const eventCommands = commands('event', COMMANDS('event'));
  async function listen(event, handler, options = {}) {
    const id = nextHandler++;
    listeners.set(id, handler);
    let eventId;
    try {
      eventId = await eventCommands.listen(event, options.target, id);
    } catch (error) {
      listeners.delete(id);
      throw error;
    }
    let listening = true;
    return () => {
      if (!listening) return Promise.resolve();
      listening = false;
      listeners.delete(id);
      return eventCommands.unlisten(event, eventId);
    };
  }
  async function once(event, handler, options) {
    let stop = null;
    let done = false;
    stop = await listen(
        event,
        (e) => {
          if (done) return;
          done = true;
          if (stop) stop();
          handler(e);
        },
        options,
    );
    if (done) stop();
    return stop;
  }
  fixed(globalThis, '__VANDRELITH_DELIVER_EVENT__', (handler, event) => {
    const listener = listeners.get(handler);
    if (listener) listener(event);
  });
  const event = {
    listen,
    once,
    unlisten: (stop) => stop(),
    emit: (name, payload) => eventCommands.emit(name, payload),
    emitTo: (target, name, payload) => eventCommands.emitTo(target, name, payload),
  };

  // Sizes and positions in logical (scaled) or in physical pixels. Sent to the native side, each says which:
  // {"Logical": {"x", "y"}} or {"Physical": {"x", "y"}}.
  const dpi = {};
  for (const [kind, a, b] of [['Size', 'width', 'height'], ['Position', 'x', 'y']]) {
    dpi['Logical' + kind] = class {
      constructor(x, y) {
        this[a] = x;
        this[b] = y;
      }
      toLogical() { return this; }
      toPhysical(scale) { return new dpi['Physical' + kind](this[a] * scale, this[b] * scale); }
      toJSON() { return {Logical: {[a]: this[a], [b]: this[b]}}; }
    };
    dpi['Physical' + kind] = class {
      constructor(x, y) {
        this[a] = x;
        this[b] = y;
      }
      toLogical(scale) { return new dpi['Logical' + kind](this[a] / scale, this[b] / scale); }
      toPhysical() { return this; }
      toJSON() { return {Physical: {[a]: this[a], [b]: this[b]}}; }
    };
  }

  const window = commands('window', COMMANDS('window'));
  const webview = commands('webview', COMMANDS('webview'));
  const webviewWindow = {
    getCurrent: () => Object.assign({}, window, webview),
    getAll: () => window.getAllWindows(),
  };

  const core = {invoke, Resource};
  fixed(core, 'commands', commands);
  const api = {
    app: commands('app', COMMANDS('app')),
    core,
    dpi,
    event,
    image,
    menu,
    mocks: {
      // Page tests answer calls themselves: handler(cmd, args) gives each call's result.
      mockIPC: (handler) => {
        mock = handler;
      },
      clearMocks: () => {
        mock = null;
      },
    },
    path: commands('path', COMMANDS('path')),
    tray,
    webview,
    webviewWindow,
    window,
  };
  fixed(globalThis, NAME, api);
})();
