#pragma once
// The window module's page script: an element marked data-vandrelith-drag-region, or anything inside one, moves its
// window when the left button goes down on it and maximizes or restores it on a double click. Controls inside the
// region (fields, buttons, links, ...) keep their own clicks. What the native side answers stays with the script: a
// refused command is no error of the page's.
#include <string_view>

namespace shell {

inline constexpr std::string_view kDragRegionScript = R"JS((function () {
  'use strict';
  var ATTRIBUTE = 'data-vandrelith-drag-region';
  var CONTROLS = 'input, button, select, textarea, a[href], label, summary, [contenteditable=""], ' +
      '[contenteditable="true"], [role="button"], [role="link"], [role="textbox"]';
  function send(command) {
    var bridge = window.__VANDRELITH_INTERNALS__;
    if (!bridge) return;
    try {
      Promise.resolve(bridge.invoke(command, {})).catch(function () {});
    } catch (e) {}
  }
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    var region = e.target.closest('[' + ATTRIBUTE + ']');
    if (!region) return;
    var control = e.target.closest(CONTROLS);
    if (control && region.contains(control)) return;
    e.preventDefault();
    send(e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging');
  });
})();
)JS";

}  // namespace shell
