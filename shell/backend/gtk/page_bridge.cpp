// The page-to-native message channel: a script message handler with replies. The page posts one JSON text and
// gets a promise; the shell answers through PageReply, maybe later and from another thread.
#include <mutex>
#include <optional>
#include <utility>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/backend/gtk/window_core.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kDroppedCall = "the call ended without an answer";
// The script world the bridge script runs in, apart from the page's.
constexpr const char* kBridgeWorld = "vandrelith-bridge";

struct ReplyTarget {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
};

// On the UI thread: answers the page (an error when there is no answer) and drops our references.
void finish(ReplyTarget target, std::optional<std::pair<bool, std::string>> answer) {
  if (answer && answer->first) {
    // The engine reads the answer's text in place, and it is freed before the answer is sent on: an answer may be
    // hundreds of megabytes (an image's pixels), and each copy of it counts.
    auto* text = new std::string(std::move(answer->second));
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(target.context, bytes));
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(target.reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(target.reply, answer ? answer->second.c_str() : kDroppedCall);
  }
  webkit_script_message_reply_unref(target.reply);
  g_object_unref(target.context);
}

// Holds the page's reply until the shell answers; answers once; a call dropped unanswered is rejected.
class PendingReply {
 public:
  PendingReply(UiLoop& loop, WebKitScriptMessageReply* reply, JSCContext* context) : loop_(loop) {
    target_.reply = webkit_script_message_reply_ref(reply);
    target_.context = JSC_CONTEXT(g_object_ref(context));
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { send(std::nullopt); }

  void answer(bool ok, std::string json) { send(std::make_pair(ok, std::move(json))); }

 private:
  void send(std::optional<std::pair<bool, std::string>> answer) {
    ReplyTarget target;
    {
      std::lock_guard lock(mutex_);
      target = std::exchange(target_, ReplyTarget{});
    }
    if (!target.reply) return;
    if (loop_.is_ui_thread()) {
      finish(target, std::move(answer));
      return;
    }
    // WebKit objects belong to the UI thread. Once the loop has ended the page goes with the process.
    (void)loop_.post([target, answer = std::move(answer)]() mutable { finish(target, std::move(answer)); });
  }

  UiLoop& loop_;
  std::mutex mutex_;
  ReplyTarget target_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  WindowEvents* events = core->events();
  if (!events) {
    webkit_script_message_reply_return_error_message(reply, "the window is closing");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "a page message must be one JSON text");
    return TRUE;
  }
  // Read in place: a call may be megabytes long, and one copy of it is enough.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* text = static_cast<const char*>(bytes ? g_bytes_get_data(bytes.get(), &size) : nullptr);
  const std::string_view message = text ? std::string_view(text, size) : std::string_view();
  // Only the bridge script can post here, from a world no page script reaches: the origin it puts first is the
  // engine's own for the document it runs in.
  const auto bar = message.find('\n');
  if (bar == std::string_view::npos) {
    webkit_script_message_reply_return_error_message(reply, "a page message must start with its origin");
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(core->loop, reply, jsc_value_get_context(value));
  core->loop.guard_void([&] {
    events->page_message(message.substr(0, bar), message.substr(bar + 1),
                         [pending](bool ok, std::string json) { pending->answer(ok, std::move(json)); });
  });
  return TRUE;
}

}  // namespace

void add_bridge_script(WebKitUserContentManager* content, const std::string& bridge_script) {
  WebKitUserScript* script =
      webkit_user_script_new_for_world(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

bool connect_page_bridge(WindowCore& core, const std::string& channel) {
  // The channel exists in the bridge's world only: page scripts, of any frame, cannot post to it.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(core.content, channel.c_str(),
                                                                              kBridgeWorld)) {
    return false;
  }
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(core.content, signal.c_str(), G_CALLBACK(on_message), &core);
  return true;
}

}  // namespace shell::backend::gtk
