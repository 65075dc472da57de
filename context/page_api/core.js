// The page API object: the shell's commands and app events for page code, over the page-to-native bridge.
// At build time each COMMANDS marker becomes the table of one plugin's commands, [function name, command key,
// argument names] each, from shell/commands/command_catalogue.def.
//
// The script runs before every document of the window, so it does as little as it can there: each namespace is
// built when page code first reaches it, and nothing runs often enough at the start to be compiled by the
// JavaScript engine's optimizing tiers (whose compilers and code would stay in the web process's memory).
(() => {
  'use strict';
  const NAME = '__VANDRELITH__';
  if (globalThis[NAME]) return;
  const FIXED = {writable: false, enumerable: false, configurable: false};
  const RGBA_PART = 16 << 20;

  // How a value of the page API travels to the native side: its resources as their ids, sizes and positions with
  // their kind; byte buffers as they are, which the bridge sends as one Base64 text.
  const BRIDGE = Symbol('bridge form');
  function plain(value) {
    if (value === null || typeof value !== 'object') return value;
    if (typeof value[BRIDGE] === 'function') return plain(value[BRIDGE]());
    if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return value;
    if (Array.isArray(value)) return value.map(plain);
    const out = {};
    for (const [key, item] of Object.entries(value)) out[key] = plain(item);
    return out;
  }

  let mock = null;
  // Always a promise: whatever goes wrong on the way, the page learns it as a rejection.
  function invoke(cmd, args = {}) {
    return new Promise((resolve) => {
      if (mock) return resolve(mock(cmd, args));
      const bridge = globalThis.__VANDRELITH_INTERNALS__;
      if (!bridge) throw 'the native bridge is not available';
      resolve(bridge.invoke(cmd, args));
    });
  }

  // One function for each command of a table: its arguments, in order, become the members named in the table.
  function commands(table) {
    const ns = {};
    for (let i = 0; i < table.length; i++) {
      const name = table[i][0];
      const key = table[i][1];
      const params = table[i][2];
      const call = (...values) => {
        const args = {};
        for (let at = 0; at < params.length; at++) {
          if (values[at] !== undefined) args[params[at]] = plain(values[at]);
        }
        return invoke(key, args);
      };
      ns[name] = Object.defineProperty(call, 'params', {value: params, ...FIXED});
    }
    return ns;
  }
  // Wraps the namespace's functions whose answers page code gets as objects of the API.
  function answers(ns, makers) {
    const names = Object.keys(makers);
    for (let i = 0; i < names.length; i++) {
      const call = ns[names[i]];
      const make = makers[names[i]];
      ns[names[i]] = Object.defineProperty((...values) => call(...values).then(make), 'params', {value: call.params});
    }
  }

  // Methods for the namespace's commands on one object: the object fills the arguments named after its own fields
  // (its rid, kind or label), the caller the others, in order.
  function addMethods(cls, ns, own) {
    const methods = Object.keys(ns);
    for (let i = 0; i < methods.length; i++) {
      const call = ns[methods[i]];
      if (!call.params.includes(own)) continue;
      cls.prototype[methods[i]] = function(...rest) {
        return call(...call.params.map((name) => (Object.hasOwn(this, name) ? this[name] : rest.shift())));
      };
    }
  }

  // A native object held by its resource id.
  class Resource {
    constructor(rid) { this.rid = rid; }
    close() { return invoke('plugin:resources|close', {rid: this.rid}); }
    toJSON() { return this.rid; }
    [BRIDGE]() { return this.rid; }
  }
  // The class of one namespace's resources: each holds its rid and, where named, one more field of its own.
  function resourceClass(ns, field) {
    const cls = class extends Resource {
      constructor(rid, value) {
        super(rid);
        if (field) this[field] = value;
      }
    };
    addMethods(cls, ns, 'rid');
    return cls;
  }

  // Listeners by the number the native side calls them back with.
  const listeners = new Map();
  let nextHandler = 1;
  let eventCommands = null;
  const events = () => eventCommands || (eventCommands = commands(COMMANDS('event')));
  async function listen(event, handler, options = {}) {
    const id = nextHandler++;
    listeners.set(id, handler);
    let eventId;
    try {
      eventId = await events().listen(event, options.target, id);
    } catch (error) {
      listeners.delete(id);
      throw error;
    }
    let listening = true;
    return () => {
      if (!listening) return Promise.resolve();
      listening = false;
      listeners.delete(id);
      return events().unlisten(event, eventId);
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
  Object.defineProperty(globalThis, '__VANDRELITH_DELIVER_EVENT__', {
    value: (handler, event) => {
      const listener = listeners.get(handler);
      if (listener) listener(event);
    },
    ...FIXED,
  });

  const core = {invoke, Resource};
  Object.defineProperty(core, 'commands', {value: commands, ...FIXED});
  const api = {
    core,
    event: {
      listen,
      once,
      unlisten: (stop) => stop(),
      emit: (name, payload) => events().emit(name, payload),
      emitTo: (target, name, payload) => events().emitTo(target, name, payload),
    },
    mocks: {
      // Page tests answer calls themselves: handler(cmd, args) gives each call's result.
      mockIPC: (handler) => {
        mock = handler;
      },
      clearMocks: () => {
        mock = null;
      },
    },
  };
  // A namespace made when page code first reaches it; page code may put its own in its place.
  function lazy(name, build) {
    const settle = (value) =>
        Object.defineProperty(api, name, {value, writable: true, enumerable: true, configurable: true});
    Object.defineProperty(api, name, {
      get: () => {
        settle(build());
        return api[name];
      },
      set: settle,
      enumerable: true,
      configurable: true,
    });
  }

  lazy('app', () => commands(COMMANDS('app')));
  lazy('path', () => commands(COMMANDS('path')));

  lazy('image', () => {
    const image = commands(COMMANDS('image'));
    const Image = resourceClass(image);
    const make = (rid) => new Image(rid);
    answers(image, {new: make, fromBytes: make, fromPath: make});
    // An image's pixels come in parts: the native side's answer is copied several times on its way here, and a
    // large image whole would take it many times its size.
    const part = image.rgba;
    Image.prototype.rgba = async function() {
      const {width, height} = await image.size(this.rid);
      const pixels = new Uint8Array(width * height * 4);
      for (let at = 0; at < pixels.length; at += RGBA_PART) {
        pixels.set(await part(this.rid, at, Math.min(RGBA_PART, pixels.length - at)), at);
      }
      return pixels;
    };
    image.Image = Image;
    return image;
  });

  lazy('menu', () => {
    const menu = commands(COMMANDS('menu'));
    const MenuItem = resourceClass(menu, 'kind');
    MenuItem.prototype.toJSON = MenuItem.prototype[BRIDGE] = function() { return {rid: this.rid, kind: this.kind}; };
    const newMenu = menu.new;
    menu.new = (kind, options) => newMenu(kind, options).then((rid) => new MenuItem(rid, kind));
    answers(menu, {createDefault: (rid) => new MenuItem(rid, 'menu')});
    // Setting a menu bar answers the menu shown before, or null.
    for (const method of ['setAsAppMenu', 'setAsWindowMenu']) {
      const set = MenuItem.prototype[method];
      MenuItem.prototype[method] = function(...rest) {
        return set.apply(this, rest).then((before) => (before == null ? null : new MenuItem(before.rid, before.kind)));
      };
    }
    menu.MenuItem = MenuItem;
    return menu;
  });

  lazy('tray', () => {
    const tray = commands(COMMANDS('tray'));
    const TrayIcon = resourceClass(tray, 'id');
    answers(tray, {
      new: ([rid, id]) => new TrayIcon(rid, id),
      getById: (found) => (found == null ? null : new TrayIcon(...found)),
    });
    tray.TrayIcon = TrayIcon;
    return tray;
  });

  // Sizes and positions in logical (scaled) or in physical pixels. Sent to the native side, each says which:
  // {"Logical": {"x", "y"}} or {"Physical": {"x", "y"}}.
  lazy('dpi', () => {
    const dpi = {};
    for (const [kind, a, b] of [['Size', 'width', 'height'], ['Position', 'x', 'y']]) {
      for (const [unit, other, convert] of [
               ['Logical', 'Physical', (v, s) => v * s], ['Physical', 'Logical', (v, s) => v / s]]) {
        const cls = class {
          constructor(x, y) {
            this[a] = x;
            this[b] = y;
          }
          ['to' + unit]() { return this; }
          ['to' + other](scale) { return new dpi[other + kind](convert(this[a], scale), convert(this[b], scale)); }
          toJSON() { return {[a]: this[a], [b]: this[b]}; }
          [BRIDGE]() { return {[unit]: this.toJSON()}; }
        };
        dpi[unit + kind] = Object.defineProperty(cls, 'name', {value: unit + kind});
      }
    }
    return dpi;
  });
  // Answers as objects of the API; a missing answer stays null.
  const physicalSize = (s) => s && new api.dpi.PhysicalSize(s.width, s.height);
  const physicalPosition = (p) => p && new api.dpi.PhysicalPosition(p.x, p.y);
  const monitor = (m) => m && {
    name: m.name,
    position: physicalPosition(m.position),
    size: physicalSize(m.size),
    workArea: {position: physicalPosition(m.workArea.position), size: physicalSize(m.workArea.size)},
    scaleFactor: m.scaleFactor,
  };

  // Windows and web views as objects that page code holds: each has its label, a method for each command on a
  // window (or web view) that fills in that label, and listeners for the events sent to it.
  const currentLabel = () => {
    const label = globalThis.__VANDRELITH_WEBVIEW_LABEL__;
    return typeof label === 'string' ? label : undefined;
  };
  const targetOf = (held) => (held.label === undefined ? undefined : {kind: 'label', label: held.label});
  // A namespace of commands on windows or web views: its class, whose objects fill in their own label, answers as
  // objects of the API (makers(cls) says which), and the object of the page's own window or web view.
  function labelledNamespace(table, className, makers, current) {
    const ns = commands(table);
    const cls = class {
      constructor(label) { this.label = label; }
      listen(event, handler) { return listen(event, handler, {target: targetOf(this)}); }
      once(event, handler) { return once(event, handler, {target: targetOf(this)}); }
    };
    Object.defineProperty(cls, 'name', {value: className});
    answers(ns, makers(cls));
    // After the wrapping: the methods answer objects of the API too.
    addMethods(cls, ns, 'label');
    ns[className] = cls;
    ns[current] = () => new cls(currentLabel());
    return ns;
  }

  const windowAnswers = (Window) => ({
    innerSize: physicalSize,
    outerSize: physicalSize,
    innerPosition: physicalPosition,
    outerPosition: physicalPosition,
    cursorPosition: physicalPosition,
    currentMonitor: monitor,
    primaryMonitor: monitor,
    monitorFromPoint: monitor,
    availableMonitors: (all) => all && all.map(monitor),
    getAllWindows: (labels) => labels && labels.map((label) => new Window(label)),
  });
  const webviewAnswers = (Webview) => ({
    webviewSize: physicalSize,
    webviewPosition: physicalPosition,
    getAllWebviews: (labels) => labels && labels.map((label) => new Webview(label)),
  });
  lazy('window', () => labelledNamespace(COMMANDS('window'), 'Window', windowAnswers, 'getCurrentWindow'));
  lazy('webview', () => labelledNamespace(COMMANDS('webview'), 'Webview', webviewAnswers, 'getCurrentWebview'));

  // A window with its one web view, which carries the window's label: the methods of both.
  lazy('webviewWindow', () => {
    class WebviewWindow extends api.window.Window {}
    for (const [name, method] of Object.entries(Object.getOwnPropertyDescriptors(api.webview.Webview.prototype))) {
      if (!(name in WebviewWindow.prototype)) Object.defineProperty(WebviewWindow.prototype, name, method);
    }
    return {
      WebviewWindow,
      getCurrent: () => new WebviewWindow(currentLabel()),
      getAll: () => api.webview.getAllWebviews().then((all) => all && all.map((w) => new WebviewWindow(w.label))),
    };
  });

  Object.defineProperty(globalThis, NAME, {value: api, ...FIXED});
})();
