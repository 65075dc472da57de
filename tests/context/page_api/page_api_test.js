// Runs the page API scripts, as built, in a fresh global scope with a recording bridge in place of the native side,
// and the starter page's script on a small stand-in for its document.
//   node page_api_test.js <folder of the built scripts and command_catalogue.json> <frontend folder>
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const [dir, frontend] = process.argv.slice(2);
if (!dir || !frontend) throw new Error('usage: node page_api_test.js <page_api folder of the build> <frontend folder>');
const ORDER = ['core.js', 'deep_link.js', 'notification.js', 'opener.js', 'process.js', 'updater.js'];
const scripts = ORDER.map((name) => ({name, text: fs.readFileSync(path.join(dir, name), 'utf8')}));
const catalogue = JSON.parse(fs.readFileSync(path.join(dir, 'command_catalogue.json'), 'utf8'));
const NAMESPACES =
    ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview', 'webviewWindow', 'window'];
const MEMBERS = {
  'deep-link': 'deepLink',
  notification: 'notification',
  opener: 'opener',
  process: 'process',
  updater: 'updater'
};

// A page: the bridge records each call and answers from `answer`; the native side's event delivery is imitated.
function page({only, bridge = true, label} = {}) {
  const calls = [];
  const context = vm.createContext({});
  if (label !== undefined) context.__VANDRELITH_WEBVIEW_LABEL__ = label;
  const listening = new Map();
  let nextEventId = 100;
  const answer = (cmd, args) => {
    if (cmd === 'plugin:event|listen') {
      const id = nextEventId++;
      listening.set(id, {event: args.event, handler: args.handler});
      return id;
    }
    if (cmd === 'plugin:event|unlisten') listening.delete(args.eventId);
    if (cmd === 'plugin:event|emit') {
      for (const [id, l] of listening) {
        if (l.event === args.event)
          context.__VANDRELITH_DELIVER_EVENT__(l.handler, {event: args.event, id, payload: args.payload});
      }
    }
    if (cmd === 'plugin:tray|new') return [7, 'tray-7'];
    if (cmd.endsWith('|new') || cmd.endsWith('|from_bytes') || cmd.endsWith('|from_path')) return 42;
    return null;
  };
  if (bridge) {
    context.__VANDRELITH_INTERNALS__ = {
      invoke(cmd, args) {
        // The message the bridge sends is JSON: what would not survive it must not matter.
        calls.push({cmd, args: JSON.parse(JSON.stringify(args))});
        return Promise.resolve(answer(cmd, args));
      },
    };
  }
  for (const s of scripts)
    if (!only || only.includes(s.name)) vm.runInContext(s.text, context, {filename: s.name});
  return {context, calls, api: context.__VANDRELITH__};
}

const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

// How page code reaches the commands that the core library wraps in its own functions.
async function callByHand(api, command, values) {
  const key = command.key;
  if (key === 'plugin:resources|close') return new api.core.Resource(values[0]).close();
  if (key === 'plugin:event|listen') return api.event.listen(values[0], () => {}, {target: values[1]});
  if (key === 'plugin:event|unlisten') return (await api.event.listen(values[0], () => {}))();
  if (key === 'plugin:event|emit') return api.event.emit(values[0], values[1]);
  if (key === 'plugin:event|emit_to') return api.event.emitTo(values[0], values[1], values[2]);
  if (['download', 'install', 'download_and_install'].includes(command.name) && command.plugin === 'updater')
    return new api.updater.Update({rid: values[0]})[camel(command.name)]();
  return undefined;
}

function namespaceOf(api, plugin) { return MEMBERS[plugin] ? api[MEMBERS[plugin]] : api[plugin]; }

test('the list holds six plain scripts in order, each ending with a line break', () => {
  assert.equal(scripts.length, 6);
  for (const s of scripts) {
    assert.ok(s.text.endsWith('\n'), s.name);
    assert.doesNotThrow(() => new vm.Script(s.text, {filename: s.name}), s.name);  // not a module
    assert.ok(!/COMMANDS\(/.test(s.text), `${s.name} still holds a marker`);
  }
  const total = scripts.reduce((n, s) => n + Buffer.byteLength(s.text), 0);
  assert.ok(total < 50474, `the scripts take ${total} bytes`);
});

test('the core library defines every namespace, and the plugin scripts their fixed members', () => {
  const {api, context} = page();
  assert.deepEqual(Object.keys(api).sort(), [...NAMESPACES].sort());
  assert.equal(typeof api.core.invoke, 'function');
  for (const member of Object.values(MEMBERS)) {
    const d = Object.getOwnPropertyDescriptor(api, member);
    assert.ok(d, member);
    assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false], member);
  }
  // Page code can neither replace nor delete a member; strict code is told so.
  vm.runInContext('__VANDRELITH__.opener = 1; delete __VANDRELITH__.updater;', context);
  assert.equal(typeof api.opener.openUrl, 'function');
  assert.equal(typeof api.updater.check, 'function');
  assert.throws(() => vm.runInContext('"use strict"; __VANDRELITH__.deepLink = null;', context), {name: 'TypeError'});
  assert.throws(() => vm.runInContext('"use strict"; delete __VANDRELITH__.process;', context), {name: 'TypeError'});
  vm.runInContext('__VANDRELITH__ = null;', context);
  assert.equal(context.__VANDRELITH__, api);
});

test('the namespaces are made when page code first reaches them, once, and page code may put its own there', () => {
  // What a page's start must not do: build every namespace's functions, which the engine would then compile.
  const {api, context} = page();
  const made = ['app', 'dpi', 'image', 'menu', 'path', 'tray', 'webview', 'webviewWindow', 'window'];
  for (const name of made) assert.equal(typeof Object.getOwnPropertyDescriptor(api, name).get, 'function', name);
  assert.equal(api.webviewWindow.WebviewWindow.prototype instanceof api.window.Window, true);
  for (const name of ['webviewWindow', 'window', 'webview']) {
    assert.ok('value' in Object.getOwnPropertyDescriptor(api, name), name);
    assert.equal(api[name], api[name], name);
  }
  vm.runInContext('"use strict"; __VANDRELITH__.path = {mine: true};', context);
  assert.deepEqual(JSON.parse(JSON.stringify(api.path)), {mine: true});
});

test('every catalogue command has its call, with its exact key and argument names', async () => {
  const withFunction = catalogue.filter((c) => c.function);
  // Every command of the fifteen manifests; all but three have a page function: the drag region's maximize toggle,
  // which only the window's own script sends, and two web-view commands no page script sends.
  assert.equal(catalogue.length, 192);
  assert.deepEqual(
      catalogue.filter((c) => !c.function).map((c) => c.key),
      ['plugin:webview|internal_toggle_devtools', 'plugin:webview|print', 'plugin:window|internal_toggle_maximize']);
  for (const command of withFunction) {
    const {api, calls} = page();
    const values =
        command.arguments.map((a, i) => (a.type === 'integer' || a.type === 'number' ? i + 1 : `${a.name}-value`));
    const ns = namespaceOf(api, command.plugin);
    let called = await callByHand(api, command, values);
    if (called === undefined && !['event', 'resources'].includes(command.plugin)) {
      const fn = ns && ns[camel(command.name)];
      assert.equal(typeof fn, 'function', `${command.key} has no function ${camel(command.name)}`);
      await fn(...values);
    }
    const sent = calls.filter((c) => c.cmd === command.key);
    assert.equal(sent.length, 1, `${command.key}: calls ${JSON.stringify(calls)}`);
    const expected = {};
    command.arguments.forEach((a, i) => {
      expected[a.name] = values[i];
    });
    if (command.key === 'plugin:event|listen') expected.handler = sent[0].args.handler;  // the page's own number
    if (command.key === 'plugin:event|unlisten') expected.eventId = sent[0].args.eventId;
    assert.deepEqual(sent[0].args, expected, command.key);
  }
});

test('arguments left out are not sent; resources send their own rid and kind', async () => {
  const {api, calls} = page();
  await api.window.innerSize();
  await api.opener.openUrl('https://example.com/');
  const item = await api.menu.new('submenu', {text: 'File'});
  await item.setText('Edit');
  await item.append([item]);
  const picture = await api.image.fromPath('/tmp/a.png');
  await picture.size();
  await picture.close();
  const icon = await api.tray.new({tooltip: 't'});
  await icon.setVisible(false);
  assert.deepEqual(calls.map((c) => [c.cmd, c.args]), [
    ['plugin:window|inner_size', {}],
    ['plugin:opener|open_url', {url: 'https://example.com/'}],
    ['plugin:menu|new', {kind: 'submenu', options: {text: 'File'}}],
    ['plugin:menu|set_text', {rid: 42, kind: 'submenu', text: 'Edit'}],
    ['plugin:menu|append', {rid: 42, kind: 'submenu', items: [{rid: 42, kind: 'submenu'}]}],
    ['plugin:image|from_path', {path: '/tmp/a.png'}],
    ['plugin:image|size', {rid: 42}],
    ['plugin:resources|close', {rid: 42}],
    ['plugin:tray|new', {options: {tooltip: 't'}}],
    ['plugin:tray|set_visible', {rid: 7, visible: false}],
  ]);
  assert.equal(icon.id, 'tray-7');
});

test('a plugin script without the core object does nothing and throws nothing', () => {
  for (const s of scripts.slice(1)) {
    const {context, calls} = page({only: [s.name]});
    assert.equal(context.__VANDRELITH__, undefined, s.name);
    assert.deepEqual(Object.keys(context).filter((k) => k.startsWith('__VANDRELITH__')), [], s.name);
    assert.deepEqual(calls, [], s.name);
  }
});

test('listeners receive an emitted event\'s payload, stop after unlisten, and once fires once', async () => {
  const {api} = page();
  const got = [];
  const stop = await api.event.listen('deep-link://new-url', (e) => got.push(['listen', e.payload]));
  await api.event.once('deep-link://new-url', (e) => got.push(['once', e.payload]));
  const urls = [];
  await api.deepLink.onOpenUrl((payload) => urls.push(payload));
  await api.event.emit('deep-link://new-url', ['vandrelithcloud://conversation/1']);
  await api.event.emit('other', 1);
  await stop();
  await api.event.emit('deep-link://new-url', ['vandrelithcloud://conversation/2']);
  assert.deepEqual(
      got, [['listen', ['vandrelithcloud://conversation/1']], ['once', ['vandrelithcloud://conversation/1']]]);
  assert.deepEqual(urls, [['vandrelithcloud://conversation/1'], ['vandrelithcloud://conversation/2']]);
});

test('an update from check downloads with the progress of its own rid, then stops listening', async () => {
  const {api, calls, context} = page();
  const bridge = context.__VANDRELITH_INTERNALS__.invoke;
  let checks = 0;
  context.__VANDRELITH_INTERNALS__.invoke = (cmd, args) => {
    if (cmd === 'plugin:updater|check') {
      const found = {rid: 5, currentVersion: '1.0.0', version: '1.2.0', date: null, body: 'notes'};
      return Promise.resolve(checks++ === 0 ? null : found);
    }
    if (cmd !== 'plugin:updater|download') return bridge(cmd, args);
    calls.push({cmd, args: JSON.parse(JSON.stringify(args))});
    const send = (payload) => api.event.emit('updater://download', payload);
    return send({rid: 5, event: 'started', contentLength: 10})
        .then(() => send({rid: 6, event: 'progress', chunkLength: 99}))
        .then(() => send({rid: 5, event: 'progress', chunkLength: 10}))
        .then(() => send({rid: 5, event: 'finished'}))
        .then(() => null);
  };
  assert.equal(await api.updater.check(), null);
  const update = await api.updater.check();
  assert.deepEqual(
      [update.rid, update.currentVersion, update.version, update.date, update.body],
      [5, '1.0.0', '1.2.0', null, 'notes']);
  const seen = [];
  assert.equal(await update.download((e) => seen.push(e)), null);
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [
    {event: 'Started', data: {contentLength: 10}}, {event: 'Progress', data: {chunkLength: 10}}, {event: 'Finished'}
  ]);
  const listens = calls.filter((c) => c.cmd === 'plugin:event|listen').length;
  assert.equal(calls.filter((c) => c.cmd === 'plugin:event|unlisten').length, listens);
  assert.deepEqual(calls.filter((c) => c.cmd === 'plugin:updater|download').map((c) => c.args), [{rid: 5}]);
});

test('an ungranted command rejects with the bridge\'s text; no call throws where it is made', async () => {
  const {api, context} = page({label: 'main'});
  const granted = new Set(catalogue.filter((c) => c.granted).map((c) => c.key));
  // The access check as the native side makes it: ungranted commands never reach a handler.
  context.__VANDRELITH_INTERNALS__.invoke = (cmd) =>
      granted.has(cmd) ? Promise.resolve(null) : Promise.reject(`Command ${cmd} not allowed by ACL`);
  const ungranted = catalogue.filter((c) => c.function && !c.granted);
  assert.equal(ungranted.length, 74);
  for (const command of ungranted) {
    const fn = namespaceOf(api, command.plugin)[camel(command.name)];
    let promise;
    assert.doesNotThrow(() => (promise = fn()), command.key);
    await assert.rejects(promise, (e) => e === `Command ${command.key} not allowed by ACL`, command.key);
  }
  const current = api.webviewWindow.getCurrent();
  for (const [call, key] of [
           [() => current.show(), 'plugin:window|show'], [() => current.setTitle('t'), 'plugin:window|set_title'],
           [() => current.setWebviewZoom(2), 'plugin:webview|set_webview_zoom']]) {
    await assert.rejects(call(), (e) => e === `Command ${key} not allowed by ACL`, key);
  }
  // A bridge that throws as it is called, or a value it cannot carry, still ends in a rejected promise.
  context.__VANDRELITH_INTERNALS__.invoke = () => {
    throw new TypeError('cannot carry that');
  };
  let promise;
  assert.doesNotThrow(() => (promise = api.window.setTitle('x')));
  await assert.rejects(promise, {name: 'TypeError'});
});

test('window and web-view objects call with their own label; the current ones with the page\'s', async () => {
  const {api, calls} = page({label: 'main'});
  const holders = [
    ['window', (label) => new api.window.Window(label)],
    ['webview', (label) => new api.webview.Webview(label)],
    ['window', (label) => new api.webviewWindow.WebviewWindow(label)],
    ['webview', (label) => new api.webviewWindow.WebviewWindow(label)],
  ];
  for (const [plugin, make] of holders) {
    const held = make('settings');
    for (const command of catalogue.filter((c) => c.plugin === plugin && c.function)) {
      if (!command.arguments.some((a) => a.name === 'label')) continue;
      const others = command.arguments.filter((a) => a.name !== 'label');
      const values = others.map((a) => `${a.name}-value`);
      calls.length = 0;
      assert.equal(typeof held[camel(command.name)], 'function', `${held.constructor.name} lacks ${command.key}`);
      await held[camel(command.name)](...values);
      const expected = {label: 'settings'};
      others.forEach((a, i) => (expected[a.name] = values[i]));
      assert.deepEqual(calls, [{cmd: command.key, args: expected}], `${held.constructor.name} ${command.key}`);
    }
  }
  const current = [api.window.getCurrentWindow(), api.webview.getCurrentWebview(), api.webviewWindow.getCurrent()];
  assert.deepEqual(current.map((held) => held.label), ['main', 'main', 'main']);
  calls.length = 0;
  await current[0].title();
  await current[1].webviewSize();
  await current[2].isMaximized();
  assert.deepEqual(calls.map((c) => [c.cmd, c.args]), [
    ['plugin:window|title', {label: 'main'}],
    ['plugin:webview|webview_size', {label: 'main'}],
    ['plugin:window|is_maximized', {label: 'main'}],
  ]);
  // Without its label the page's own window is still the one called: the native side takes the caller's.
  const unlabelled = page();
  await unlabelled.api.webviewWindow.getCurrent().innerSize();
  assert.deepEqual(unlabelled.calls, [{cmd: 'plugin:window|inner_size', args: {}}]);
});

test('sizes, positions and monitors come back as the dpi classes and go out with their kind', async () => {
  const {api, calls, context} = page({label: 'main'});
  const bridge = context.__VANDRELITH_INTERNALS__.invoke;
  const screen = {
    name: 'X',
    position: {x: 0, y: 0},
    size: {width: 1920, height: 1080},
    workArea: {position: {x: 0, y: 30}, size: {width: 1920, height: 1050}},
    scaleFactor: 1
  };
  const ANSWERS = {
    'plugin:window|inner_size': {width: 1440, height: 900},
    'plugin:window|outer_position': {x: 5, y: 6},
    'plugin:webview|webview_size': {width: 1440, height: 880},
    'plugin:window|current_monitor': screen,
    'plugin:window|available_monitors': [screen],
    'plugin:window|get_all_windows': ['main', 'settings'],
    'plugin:webview|get_all_webviews': ['main'],
  };
  context.__VANDRELITH_INTERNALS__.invoke = (cmd, args) =>
      bridge(cmd, args).then((answer) => (cmd in ANSWERS ? ANSWERS[cmd] : answer));
  const win = api.window.getCurrentWindow();
  const size = await win.innerSize();
  assert.ok(size instanceof api.dpi.PhysicalSize);
  assert.deepEqual([size.width, size.height, size.toLogical(2).width], [1440, 900, 720]);
  assert.deepEqual(JSON.parse(JSON.stringify(size)), {width: 1440, height: 900});
  assert.ok((await win.outerPosition()) instanceof api.dpi.PhysicalPosition);
  assert.ok((await api.webview.getCurrentWebview().webviewSize()) instanceof api.dpi.PhysicalSize);
  const monitor = await win.currentMonitor();
  assert.ok(
      monitor.size instanceof api.dpi.PhysicalSize && monitor.workArea.position instanceof api.dpi.PhysicalPosition);
  assert.equal((await api.window.availableMonitors())[0].workArea.size.height, 1050);
  const all = await api.window.getAllWindows();
  assert.deepEqual(all.map((w) => [w instanceof api.window.Window, w.label]), [[true, 'main'], [true, 'settings']]);
  const views = await api.webviewWindow.getAll();
  assert.deepEqual(views.map((w) => [w instanceof api.webviewWindow.WebviewWindow, w.label]), [[true, 'main']]);
  calls.length = 0;
  await win.setSize(new api.dpi.LogicalSize(800, 600));
  await win.setPosition(new api.dpi.PhysicalPosition(10, 20));
  await win.setMinSize(null);
  assert.deepEqual(calls.map((c) => [c.cmd, c.args]), [
    ['plugin:window|set_size', {value: {Logical: {width: 800, height: 600}}, label: 'main'}],
    ['plugin:window|set_position', {value: {Physical: {x: 10, y: 20}}, label: 'main'}],
    ['plugin:window|set_min_size', {value: null, label: 'main'}],
  ]);
});

test('a window\'s listeners hear the events sent to that window and stop when asked', async () => {
  const {api, calls} = page({label: 'main'});
  const heard = [];
  const stop = await new api.window.Window('settings').listen('theme-changed', (e) => heard.push(e.payload));
  await api.window.getCurrentWindow().once('theme-changed', (e) => heard.push(['once', e.payload]));
  const listens = calls.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.args.target);
  assert.deepEqual(listens, [{kind: 'label', label: 'settings'}, {kind: 'label', label: 'main'}]);
  await api.event.emit('theme-changed', 'dark');
  await stop();
  await api.event.emit('theme-changed', 'light');
  assert.deepEqual(heard, ['dark', ['once', 'dark']]);
  assert.equal(calls.filter((c) => c.cmd === 'plugin:event|unlisten').length, 2);
});

test('a refused call rejects with the bridge\'s error; without a bridge every call rejects', async () => {
  const refused = page();
  refused.context.__VANDRELITH_INTERNALS__.invoke = (cmd) => Promise.reject(`Command ${cmd} not allowed by ACL`);
  await assert.rejects(
      refused.api.opener.openUrl('https://x.test/'), (e) => e === 'Command plugin:opener|open_url not allowed by ACL');
  const alone = page({bridge: false});
  await assert.rejects(alone.api.core.invoke('greet', {name: 'a'}));
});

test('mocks answer calls in place of the bridge until they are cleared', async () => {
  const {api, calls} = page();
  api.mocks.mockIPC((cmd, args) => `${cmd}:${args.name}`);
  assert.equal(await api.core.invoke('greet', {name: 'Ada'}), 'greet:Ada');
  api.mocks.clearMocks();
  await api.core.invoke('greet', {name: 'Bob'});
  assert.deepEqual(calls, [{cmd: 'greet', args: {name: 'Bob'}}]);
});

test('a context menu gets its position with its kind; a menu bar answers the menu shown before', async () => {
  const {api, calls, context} = page();
  const bridge = context.__VANDRELITH_INTERNALS__.invoke;
  context.__VANDRELITH_INTERNALS__.invoke = (cmd, args) => {
    const sent = bridge(cmd, args);
    return cmd === 'plugin:menu|set_as_window_menu' ? Promise.resolve({rid: 9, kind: 'menu'}) : sent;
  };
  const menu = await api.menu.new('menu', {});
  await menu.popup('main', new api.dpi.LogicalPosition(10, 20));
  await menu.popup(undefined, new api.dpi.PhysicalPosition(30, 40));
  const before = await menu.setAsWindowMenu();
  assert.deepEqual([before instanceof api.menu.MenuItem, before.rid, before.kind], [true, 9, 'menu']);
  assert.equal(await menu.setAsAppMenu(), null);
  assert.deepEqual(calls.slice(1).map((c) => [c.cmd, c.args]), [
    ['plugin:menu|popup', {rid: 42, kind: 'menu', window: 'main', at: {Logical: {x: 10, y: 20}}}],
    ['plugin:menu|popup', {rid: 42, kind: 'menu', at: {Physical: {x: 30, y: 40}}}],
    ['plugin:menu|set_as_window_menu', {rid: 42}],
    ['plugin:menu|set_as_app_menu', {rid: 42}],
  ]);
});

test('logical and physical sizes convert by the scale factor', () => {
  const {api} = page();
  const physical = new api.dpi.LogicalSize(100, 50).toPhysical(2);
  assert.deepEqual([physical.width, physical.height, physical instanceof api.dpi.PhysicalSize], [200, 100, true]);
  const logical = new api.dpi.PhysicalPosition(30, 60).toLogical(1.5);
  assert.deepEqual([logical.x, logical.y], [20, 40]);
});

// Just enough of a document for the drag-region script: elements with a tag, attributes and a parent, and the
// selectors it asks about (tags, [attribute], [attribute="value"], and the two together).
class FakeElement {
  constructor(tag, attributes = {}, parent = null) {
    Object.assign(this, {tagName: tag.toUpperCase(), attributes, parentElement: parent});
  }
  matches(selectors) {
    return selectors.split(',').some((selector) => {
      const [, tag, rest] = /^\s*([a-z]*)(.*?)\s*$/.exec(selector);
      if (tag && tag.toUpperCase() !== this.tagName) return false;
      return [...rest.matchAll(/\[([\w-]+)(?:="([^"]*)")?\]/g)].every(
          ([, name, value]) => name in this.attributes && (value === undefined || this.attributes[name] === value));
    });
  }
  closest(selectors) {
    for (let at = this; at; at = at.parentElement)
      if (at.matches(selectors)) return at;
    return null;
  }
  contains(other) {
    for (let at = other; at; at = at.parentElement)
      if (at === this) return true;
    return false;
  }
}

function dragPage(invoke) {
  const sent = [];
  const listeners = [];
  const context = vm.createContext({
    Element: FakeElement,
    document: {addEventListener: (type, fn) => listeners.push([type, fn])},
    __VANDRELITH_INTERNALS__:
        {invoke: (cmd, args) => (sent.push([cmd, JSON.parse(JSON.stringify(args))]), invoke(cmd, args))},
  });
  context.window = context;
  vm.runInContext(fs.readFileSync(path.join(dir, 'drag_region.js'), 'utf8'), context, {filename: 'drag_region.js'});
  const press = (target, {button = 0, detail = 1} = {}) => {
    let prevented = false;
    const e = {type: 'mousedown', target, button, detail, preventDefault: () => (prevented = true)};
    for (const [type, fn] of listeners)
      if (type === 'mousedown') fn(e);
    return prevented;
  };
  return {sent, press};
}

test(
    'a drag region sends start_dragging on a press and the maximize toggle on a double click; controls keep theirs',
    async () => {
      const body = new FakeElement('body');
      const bar = new FakeElement('header', {'data-vandrelith-drag-region': ''}, body);
      const title = new FakeElement('span', {}, new FakeElement('div', {}, bar));
      const elsewhere = new FakeElement('main', {}, body);
      const DRAG = 'plugin:window|start_dragging';
      const TOGGLE = 'plugin:window|internal_toggle_maximize';
      const cases = [
        ['the region itself', bar, {}, DRAG],
        ['an element inside it', title, {}, DRAG],
        ['a double click', title, {detail: 2}, TOGGLE],
        ['the right button', bar, {button: 2}, null],
        ['the middle button', bar, {button: 1}, null],
        ['outside the region', elsewhere, {}, null],
        ['a button inside it', new FakeElement('button', {}, bar), {}, null],
        ['a field inside it', new FakeElement('input', {type: 'text'}, bar), {detail: 2}, null],
        ['text in a link inside it', new FakeElement('b', {}, new FakeElement('a', {href: '/x'}, bar)), {}, null],
        ['an editable element inside it', new FakeElement('div', {contenteditable: 'true'}, bar), {}, null],
      ];
      for (const [name, target, options, command] of cases) {
        const {sent, press} = dragPage(() => Promise.resolve(null));
        const prevented = press(target, options);
        assert.deepEqual(sent, command ? [[command, {}]] : [], name);
        assert.equal(prevented, Boolean(command), `${name}: the page's own handling`);
      }

      // Refused, or with a bridge that throws, nothing reaches the page: no exception, no unhandled rejection.
      const unhandled = [];
      const record = (reason) => unhandled.push(reason);
      process.on('unhandledRejection', record);
      try {
        const refused = dragPage((cmd) => Promise.reject(`Command ${cmd} not allowed by ACL`));
        assert.doesNotThrow(() => refused.press(bar));
        const broken = dragPage(() => {
          throw new Error('no carrier');
        });
        assert.doesNotThrow(() => broken.press(bar, {detail: 2}));
        await new Promise((resolve) => setImmediate(resolve));
        assert.deepEqual(unhandled, []);
      } finally {
        process.off('unhandledRejection', record);
      }
    });

// The starter page's elements, as much of them as its script touches.
function starterPage(answer) {
  const elements = {};
  const listeners = {};
  for (const id of ['greet-form', 'greet-input', 'greet-msg']) {
    elements['#' + id] = {
      value: '',
      textContent: '',
      addEventListener: (type, fn) => {
        listeners[id + ':' + type] = fn;
      },
    };
  }
  const {context, calls} = page();
  context.__VANDRELITH_INTERNALS__.invoke = (cmd, args) => {
    calls.push({cmd, args: JSON.parse(JSON.stringify(args))});
    return answer(cmd, args);
  };
  context.document = {querySelector: (selector) => elements[selector]};
  context.window = context;
  context.addEventListener = (type, fn) => {
    listeners['window:' + type] = fn;
  };
  vm.runInContext(fs.readFileSync(path.join(frontend, 'main.js'), 'utf8'), context, {filename: 'main.js'});
  listeners['window:DOMContentLoaded']();
  let prevented = false;
  const submit = (name) => {
    elements['#greet-input'].value = name;
    listeners['greet-form:submit']({preventDefault: () => (prevented = true)});
    return new Promise((resolve) => setImmediate(resolve));
  };
  return {calls, submit, message: elements['#greet-msg'], prevented: () => prevented};
}

test(
    'the starter page sends greet with the name, shows the answer, and keeps the paragraph when the call fails',
    async () => {
      const ok = starterPage((cmd, args) => Promise.resolve(`Hello, ${args.name}!`));
      await ok.submit('Ada');
      assert.ok(ok.prevented(), 'the browser\'s own submission is stopped');
      assert.deepEqual(ok.calls, [{cmd: 'greet', args: {name: 'Ada'}}]);
      assert.equal(ok.message.textContent, 'Hello, Ada!');

      const refused = starterPage((cmd) => Promise.reject(`Command ${cmd} not found`));
      refused.message.textContent = 'earlier answer';
      await refused.submit('Bob');
      assert.deepEqual(refused.calls, [{cmd: 'greet', args: {name: 'Bob'}}]);
      assert.equal(refused.message.textContent, 'earlier answer');
    });
