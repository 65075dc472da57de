// Runs the page API build step on the page API scripts, as written and with a fault planted in one of them: a script
// must reach no command that the catalogue does not list.
//   node generator_test.js <embed_page_api executable> <folder of the page API sources>
'use strict';
const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const [tool, sources] = process.argv.slice(2);
if (!tool || !sources) throw new Error('usage: node generator_test.js <embed_page_api> <page_api source folder>');
const ORDER = ['core.js', 'deep_link.js', 'notification.js', 'opener.js', 'process.js', 'updater.js'];

// Builds the scripts with `change(name, text)` applied to each source; answers the tool's exit status and messages.
function build(change = (name, text) => text) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-api-'));
  try {
    const files = ORDER.map((name) => {
      const file = path.join(work, name);
      fs.writeFileSync(file, change(name, fs.readFileSync(path.join(sources, name), 'utf8')));
      return file;
    });
    const run = spawnSync(tool, [path.join(work, 'out.cpp'), path.join(work, 'out'), ...files], {encoding: 'utf8'});
    return {status: run.status, stderr: run.stderr, built: fs.existsSync(path.join(work, 'out.cpp'))};
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

test('the scripts as written build', () => {
  const run = build();
  assert.equal(run.status, 0, run.stderr);
  assert.ok(run.built);
});

test('a script that calls a key or a plugin the catalogue does not list is refused, and nothing is written', () => {
  const plant = (line) => (name, text) =>
      (name === 'opener.js' ? text.replace(/\}\)\(\);\n$/, `${line}\n})();\n`) : text);
  const cases = [
    [`api.core.invoke('plugin:window|no_such_command', {});`, 'plugin:window|no_such_command'],
    [`api.core.invoke("plugin:nowhere|show", {});`, 'plugin:nowhere|show'],
    // Keys compare as bytes.
    [`api.core.invoke('plugin:window|Title', {});`, 'plugin:window|Title'],
    [`api.core.invoke('plugin:window|title ', {});`, 'plugin:window|title '],
    [`const more = COMMANDS('nowhere');`, '"nowhere"'],
  ];
  for (const [line, named] of cases) {
    const run = build(plant(line));
    assert.notEqual(run.status, 0, `${line} was accepted`);
    assert.ok(run.stderr.includes(named), `${line}: ${run.stderr}`);
    assert.ok(!run.built, `${line}: the program's texts were written`);
  }
});
