// Runs the opener's start script, as the shell gives it to web views, on pages at the given URLs, clicks a
// target="_blank" link on each, and writes what happened as one JSON array: for each URL whether the click was
// cancelled and which bridge calls the script made.
//   node opener_start_script_test.js <script file> <output file> <page URL>...
'use strict';
const fs = require('node:fs');
const vm = require('node:vm');

const [scriptFile, outputFile, ...pages] = process.argv.slice(2);
const script = fs.readFileSync(scriptFile, 'utf8');

class Node {
  constructor(nodeName) { this.nodeName = nodeName; }
}

function clickOn(pageUrl) {
  const listeners = [];
  const calls = [];
  const context = vm.createContext({
    Node,
    URL,
    location: new URL(pageUrl),
    __VANDRELITH_INTERNALS__: {invoke(cmd, args) { calls.push({cmd, args}); return Promise.resolve(null); }},
  });
  context.window = context;
  context.addEventListener = (type, listener) => listeners.push({type, listener});
  vm.runInContext(script, context, {filename: 'opener start script'});

  const anchor = Object.assign(new Node('A'), {href: 'https://example.com/elsewhere', target: '_blank'});
  const event = {
    type: 'click', button: 0, ctrlKey: false, shiftKey: false, metaKey: false, altKey: false, defaultPrevented: false,
    composedPath: () => [new Node('SPAN'), anchor, new Node('BODY')],
    preventDefault() { this.defaultPrevented = true; },
  };
  for (const {type, listener} of listeners) if (type === 'click') listener(event);
  return {page: pageUrl, cancelled: event.defaultPrevented, calls};
}

fs.writeFileSync(outputFile, JSON.stringify(pages.map(clickOn)));
