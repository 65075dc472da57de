/*
 * Builds the two bridge scripts from fixed JavaScript templates by replacing @NAME@ markers with
 * JSON-quoted strings or bare numbers. The page half sends each call as a cancelable call event
 * whose detail is "<id>\n<call JSON>", followed by one Base64 line per binary value. The bridge
 * half takes a call by cancelling its event, posts origin, key and call to the engine's message
 * channel, and answers with a reply event "<id>\n" plus "1" or "0" and the text. A call sent
 * before the bridge half listens waits for the ready event or for DOMContentLoaded; after that, a
 * call nobody takes is rejected.
 */
#include "shell/bridge/bridge_scripts.h"

#include <nlohmann/json.hpp>

namespace shell {
namespace {

// The events the two halves talk by, on the top document's window. Only the page half and the page itself can see
// them, and both are of the page.
constexpr std::string_view kCallEvent = "vandrelith-bridge-call";
// Its detail is the call's id, a line break, "1" for an answer or "0" for an error, then the JSON
// or error text; the page half drops a reply whose id it is not waiting on.
constexpr std::string_view kReplyEvent = "vandrelith-bridge-reply";
// The bridge half dispatches this once its call listener is in place, and the page half then sends
// again every call that was waiting for it.
constexpr std::string_view kReadyEvent = "vandrelith-bridge-ready";

// 48u << 20 is 50,331,648 bytes, which the text of kPageMessageTooLarge names as 48 MiB; a changed
// limit fails the build here until that text is changed as well.
static_assert(kMaxPageMessageBytes == 48u << 20, "the refusal's text names the limit");

// Binary values travel as Base64, never as a JSON number for each byte: to the native side as lines after the call's
// JSON, named there {"$bytes": place}; back as an answer {"$bytes": Base64 text}.
// The page half takes what it uses when the document starts, so a page that replaces those later still has a
// bridge that works; it holds nothing secret.
constexpr std::string_view kPageHalf = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, "__VANDRELITH_INTERNALS__")) return;
  var CALL = @CALL@, REPLY = @REPLY@, READY = @READY@;
  var apply = Reflect.apply, target = window, dispatch = EventTarget.prototype.dispatchEvent;
  var Event_ = CustomEvent, Promise_ = Promise, String_ = String, ArrayBuffer_ = ArrayBuffer;
  var Uint8Array_ = Uint8Array, isView = ArrayBuffer.isView, keys = Object.keys;
  var stringify = JSON.stringify, parse = JSON.parse, btoa_ = btoa, atob_ = atob;
  var fromCharCode = String.fromCharCode, subarray = Uint8Array.prototype.subarray;
  var indexOf = String.prototype.indexOf, slice = String.prototype.slice;
  var pending = Object.create(null), next = 1;
  // The engine runs the two halves at the start of a document in no set order: a call made before the bridge half
  // is there waits for it, until the document is parsed, when every start script has run.
  var waiting = [], parsed = false;
  function send(id, detail) {
    if (!apply(dispatch, target, [new Event_(CALL, { detail: detail, cancelable: true })])) return;
    if (!parsed) {
      waiting.push([id, detail]);
      return;
    }
    var call = pending[id];
    delete pending[id];
    call.reject("the native bridge is not available");
  }
  apply(EventTarget.prototype.addEventListener, target, [READY, function () {
    var calls = waiting;
    waiting = [];
    for (var i = 0; i < calls.length; i++) send(calls[i][0], calls[i][1]);
  }]);
  apply(EventTarget.prototype.addEventListener, document, ["DOMContentLoaded", function () {
    parsed = true;
    var calls = waiting;
    waiting = [];
    for (var i = 0; i < calls.length; i++) send(calls[i][0], calls[i][1]);
  }]);

  function isBinary(value) {
    return value !== null && typeof value === "object" && (value instanceof ArrayBuffer_ || isView(value));
  }
  function toBase64(value) {
    var bytes = value instanceof ArrayBuffer_ ? new Uint8Array_(value)
        : new Uint8Array_(value.buffer, value.byteOffset, value.byteLength);
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return btoa_(text);
  }
  function fromBase64(text) {
    var binary = atob_(text), bytes = new Uint8Array_(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function answer(text) {
    var value = parse(text);
    if (value !== null && typeof value === "object" && typeof value.$bytes === "string" && keys(value).length === 1) {
      return fromBase64(value.$bytes);
    }
    return value;
  }

  apply(EventTarget.prototype.addEventListener, target, [REPLY, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var bar = apply(indexOf, detail, ["\n"]);
    var id = apply(slice, detail, [0, bar]);
    var call = bar > 0 && pending[id];
    if (!call) return;
    delete pending[id];
    var text = apply(slice, detail, [bar + 2]);
    if (detail[bar + 1] === "1") {
      var value;
      try { value = answer(text); } catch (e) { call.reject("the native side's answer is not JSON"); return; }
      call.resolve(value);
    } else {
      var error = text;
      try { error = parse(text); } catch (e) {}
      call.reject(error);
    }
  }]);

  function invoke(cmd, args) {
    return new Promise_(function (resolve, reject) {
      // A binary value goes after the call's JSON line (which has no line break) as a line of Base64 of its own, and
      // the call names it by its place there: {"$bytes": 0}. The native side reads it in place, never as JSON.
      var body, attached = "", count = 0;
      function attach(value) {
        attached += "\n" + toBase64(value);
        return count++;
      }
      function replacer(key, value) { return isBinary(value) ? { $bytes: attach(value) } : value; }
      try {
        body = '{"cmd":' + stringify(String_(cmd));
        if (isBinary(args)) {
          body += ',"bytes":' + attach(args) + "}";
        } else {
          var text = args === undefined ? "{}" : stringify(args, replacer);
          body += ',"args":' + (text === undefined ? "null" : text) + "}";
        }
        body += attached;
      } catch (error) {
        reject(error && error.message !== undefined ? String_(error.message) : String_(error));
        return;
      }
      var id = String_(next++);
      pending[id] = { resolve: resolve, reject: reject };
      // The bridge half takes a call by cancelling its event; an event nobody took means there is no bridge.
      send(id, id + "\n" + body);
    });
  }
  Object.defineProperty(window, "__VANDRELITH_INTERNALS__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, enumerable: false, configurable: false
  });
})();
)JS";

// The bridge half: runs where no page script runs, so what it takes from its globals is the engine's own.
constexpr std::string_view kBridgeHalf = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[@CHANNEL@];
  if (!channel) return;
  var CALL = @CALL@, REPLY = @REPLY@, READY = @READY@, limit = @LIMIT@, tooLarge = @TOO_LARGE@;
  var prefix = self.origin + "\n" + @KEY@ + "\n";
  window.addEventListener(CALL, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var bar = detail.indexOf("\n");
    if (bar < 1) return;
    event.preventDefault();
    var id = detail.slice(0, bar);
    function reply(ok, text) {
      window.dispatchEvent(new CustomEvent(REPLY, { detail: id + "\n" + (ok ? "1" : "0") + text }));
    }
    if (detail.length - bar - 1 > limit) {
      reply(false, JSON.stringify(tooLarge));
      return;
    }
    channel.postMessage(prefix + detail.slice(bar + 1)).then(function (answer) {
      reply(true, String(answer));
    }, function (error) {
      reply(false, String(error && error.message !== undefined ? error.message : error));
    });
  });
  window.dispatchEvent(new CustomEvent(READY));
})();
)JS";

// Replaces every occurrence of the marker in place.
void replace(std::string& script, std::string_view marker, const std::string& value) {
  // The next search starts after the inserted value, so a value that itself contains the marker is
  // not expanded again and the loop cannot run forever on it.
  for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at + value.size())) {
    script.replace(at, marker.size(), value);
  }
}

// Makes a JavaScript string literal out of the text through JSON quoting, so quotes, backslashes
// and control characters come out escaped; for example, a"b becomes "a\"b". nlohmann's dump throws
// if the text is not valid UTF-8.
std::string js_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// Both halves get their event names from these same constants, and that shared naming is the only
// link between the two scripts.
std::string with_events(std::string_view source) {
  std::string script(source);
  replace(script, "@CALL@", js_string(kCallEvent));
  replace(script, "@REPLY@", js_string(kReplyEvent));
  replace(script, "@READY@", js_string(kReadyEvent));
  return script;
}

}  // namespace

// The page half gets only the event names; it never holds the channel or the invoke key, so page
// scripts that read it learn nothing of them.
std::string page_bridge_script() { return with_events(kPageHalf); }

// Fills in the channel name, the size limit, the refusal text and the key. In the page, the limit
// is compared with the length of the call after its id, counted in UTF-16 units, and
// handle_page_message checks the same limit again in bytes.
std::string bridge_world_script(std::string_view channel, std::string_view invoke_key) {
  std::string script = with_events(kBridgeHalf);
  replace(script, "@CHANNEL@", js_string(channel));
  // Goes in as a bare decimal number, 50331648, with no quotes, so the script compares it as a
  // number.
  replace(script, "@LIMIT@", std::to_string(kMaxPageMessageBytes));
  replace(script, "@TOO_LARGE@", js_string(kPageMessageTooLarge));
  // Goes in quoted, so each posted message begins with the document's origin, a line break, the
  // key and another line break.
  replace(script, "@KEY@", js_string(invoke_key));
  return script;
}

}  // namespace shell
