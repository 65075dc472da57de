// Navigation decisions of a window's web view.
//
// WebKitGTK asks about navigation actions of every frame alike and does not say which frame one is for, while the
// shell's policy is for the main frame only (a page's embedded frames load where they like). What the user starts
// (a link clicked, a form sent, anything with a user gesture) is put to the shell before any request is made, so an
// outside link never reaches its host from here; such an action inside an embedded frame is decided the same way.
// Any other main-frame navigation (a script's, a redirect's final target) is put to the shell when its response
// arrives, which WebKit does mark as the main frame's, or when it fails before any response; refusing it there
// leaves the page that was shown in place. New-window requests (links for a new window, window.open) are top-level
// by nature and are put to the shell at once.
#include <utility>

#include "base/url/origin.h"
#include "base/url/url.h"
#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/backend/gtk/web_contexts.h"
#include "shell/backend/gtk/window_core.h"

namespace shell::backend::gtk {
namespace {

std::string text_of(const char* text) { return text ? std::string(text) : std::string(); }

// The origin WebKit gives the document at `url`. Opaque ones (about:, data:, a URL that does not parse) share an
// origin with nothing.
base::Origin document_origin(const WebContexts& contexts, const std::string& url) {
  const auto parsed = base::Url::parse(url);
  if (!parsed) return base::Origin::opaque();
  return contexts.serves(parsed->scheme()) ? base::Origin::of_served_scheme(*parsed) : base::Origin::of(*parsed);
}

bool same_origin(const WebContexts& contexts, const std::string& a, const std::string& b) {
  return document_origin(contexts, a) == document_origin(contexts, b);
}

bool ask_shell(WindowCore& core, WindowEvents& events, const std::string& target) {
  return core.loop.guard([&] { return events.navigation_requested(target); }, false);
}

// A new window asked for by a page (a link for a new window, window.open) opens no second window: the target is
// decided as a navigation of this one, and an allowed one loads here. A request that names no page (window.open()
// with no URL, about:blank) would only blank the page shown, and opens nothing.
void open_in_this_window(WindowCore& core, WindowEvents& events, WebKitWebView* view, WebKitURIRequest* request) {
  const std::string target = text_of(request ? webkit_uri_request_get_uri(request) : nullptr);
  if (target.empty() || target == "about:blank") return;
  const bool allowed = ask_shell(core, events, target);
  if (allowed && core.events() && !core.destroyed) {
    core.approved_target = target;
    webkit_web_view_load_request(view, request);
  }
}

gboolean decide_new_window(WindowCore& core, WindowEvents& events, WebKitWebView* view,
                           WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Keeps the request alive past the decision.
  GObjectPtr<WebKitURIRequest> request(WEBKIT_URI_REQUEST(g_object_ref(webkit_navigation_action_get_request(action))));
  webkit_policy_decision_ignore(decision);
  open_in_this_window(core, events, view, request.get());
  return TRUE;
}

// window.open comes here without a new-window decision first.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  if (WindowEvents* events = core->events()) {
    open_in_this_window(*core, *events, view, webkit_navigation_action_get_request(action));
  }
  return nullptr;
}

bool started_by_user(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return true;
    default: return webkit_navigation_action_is_user_gesture(action);
  }
}

gboolean decide_navigation_action(WindowCore& core, WindowEvents& events, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!started_by_user(action)) return FALSE;
  const std::string target = text_of(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (ask_shell(core, events, target)) {
    // Its response is not put to the shell a second time.
    core.approved_target = target;
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean decide_response(WindowCore& core, WindowEvents& events, WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const std::string target = text_of(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
  core.decided_target = target;
  if (!core.approved_target.empty() && target == core.approved_target) {
    core.approved_target.clear();
    return FALSE;
  }
  if (ask_shell(core, events, target)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  WindowEvents* events = core->events();
  if (!events) return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: return decide_new_window(*core, *events, view, decision);
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: return decide_navigation_action(*core, *events, decision);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: return decide_response(*core, *events, decision);
    default: return FALSE;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  const std::string approved = std::move(core->approved_target);
  core->approved_target.clear();
  WindowEvents* events = core->events();
  // Only a load that failed before anything was shown has not been decided yet.
  if (!events || event != WEBKIT_LOAD_STARTED || !error) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  // Mail and telephone links and other programs' schemes: WebKit cannot show them.
  const bool unshowable = g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
  if (error->domain == WEBKIT_POLICY_ERROR && !unshowable) return FALSE;
  const std::string target = text_of(failing_uri);
  bool allowed = true;
  if (!target.empty() && target != core->decided_target && target != approved) {
    core->decided_target = target;
    allowed = ask_shell(*core, *events, target);
  }
  // True: no error page in place of the page that was shown, which stays, as for a refused target.
  return unshowable || !allowed ? TRUE : FALSE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                                        GTlsCertificateFlags, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  if (!core->contexts.trust_test_certificate(core->context, failing_uri, certificate)) return FALSE;
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  switch (event) {
    case WEBKIT_LOAD_STARTED: core->decided_target.clear(); break;
    case WEBKIT_LOAD_COMMITTED:
      core->page_url = text_of(webkit_web_view_get_uri(view));
      core->set_current_url(core->page_url);
      if (WindowEvents* events = core->events()) {
        const std::string url = core->page_url;
        core->loop.guard_void([&] { events->document_committed(url); });
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      core->approved_target.clear();
      if (WindowEvents* events = core->events()) {
        const std::string url = text_of(webkit_web_view_get_uri(view));
        core->loop.guard_void([&] { events->page_load_finished(url); });
      }
      break;
    default: break;
  }
}

void on_uri_changed(GObject* object, GParamSpec*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  const std::string uri = text_of(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(object)));
  // A change within the shown document's origin (history.pushState, a fragment) is the document's own; any other
  // waits for the commit, when the new document takes over.
  if (same_origin(core->contexts, uri, core->page_url)) {
    core->page_url = uri;
    core->set_current_url(uri);
  } else if (core->page_url.empty()) {
    core->set_current_url(uri);
  }
}

}  // namespace

void connect_navigation(WindowCore& core) {
  g_signal_connect(core.view, "decide-policy", G_CALLBACK(on_decide_policy), &core);
  g_signal_connect(core.view, "create", G_CALLBACK(on_create), &core);
  g_signal_connect(core.view, "load-changed", G_CALLBACK(on_load_changed), &core);
  g_signal_connect(core.view, "load-failed", G_CALLBACK(on_load_failed), &core);
  g_signal_connect(core.view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), &core);
  g_signal_connect(core.view, "notify::uri", G_CALLBACK(on_uri_changed), &core);
}

}  // namespace shell::backend::gtk
