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
function page({only, bridge = true} = {}) {
  const calls = [];
  const context = vm.createContext({});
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

test('every catalogue command has its call, with its exact key and argument names', async () => {
  for (const command of catalogue) {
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
  assert.deepEqual([update.rid, update.currentVersion, update.version, update.date, update.body],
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
