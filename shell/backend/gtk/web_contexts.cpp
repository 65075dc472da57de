/*
 * Creates and keeps WebKit web contexts, one per profile key, and sets each up alike in prepare():
 * every registered local scheme is served by serve() and marked secure, a test build's extra
 * authority is trusted for the loopback hosts, and downloads go to follow_download. context_for()
 * keys the map by "profile:" plus the data directory, or "default", so the first call makes the
 * context and later ones return it. serve() runs the scheme's handler under the loop's guard and
 * answers with its bytes or a 404.
 */
#include "shell/backend/gtk/web_contexts.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/backend/gtk/downloads.h"
#include "shell/backend/gtk/ui_loop.h"

#ifndef VANDRELITH_TEST_CA_FILE
#define VANDRELITH_TEST_CA_FILE ""
#endif

namespace shell::backend::gtk {
namespace {

// Where the profile lives inside the data directory, which may be a shared folder such as the temporary directory.
constexpr const char* kProfileDataFolder = "webview-data";
constexpr const char* kProfileCacheFolder = "webview-cache";
constexpr const char* kCookieFile = "cookies.sqlite";

// The hosts a test server listens on (the last an outside host, whose pages may be framed); the extra authority is
// trusted for these only.
constexpr const char* kLoopbackHosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "localhost", "::1"};

bool is_loopback_host(const char* host) {
  if (!host || !*host) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  GObjectPtr<GInetAddress> address(g_inet_address_new_from_string(host));
  return address && g_inet_address_get_is_loopback(address.get());
}

base::Status make_private_directory(const std::string& path) {
  // Makes missing parents too; an existing directory succeeds as it is, and 0700 applies only to
  // directories made here.
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return base::make_error("cannot create the web view's data directory " + path + ": " + std::strerror(errno));
  }
  return {};
}

// The free function of serve()'s GBytes: deletes the vector that owns the body once GLib drops its
// last reference.
void delete_bytes(gpointer bytes) { delete static_cast<std::vector<std::uint8_t>*>(bytes); }

// An empty body with status 404, for a handler that gave nothing or threw.
void finish_not_found(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> empty(g_memory_input_stream_new());
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(empty.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

WebContexts::WebContexts(UiLoop& loop)
    : loop_(loop),
      hidden_release_(
          [this] {
            // Collects the contexts in the map at the time it is called.
            std::vector<WebKitWebContext*> all;
            for (const auto& [key, context] : contexts_) all.push_back(context.get());
            return all;
          },
          *VANDRELITH_TEST_CA_FILE != '\0') {
  const char* authority_file = VANDRELITH_TEST_CA_FILE;
  if (*authority_file) {
    GError* raw_error = nullptr;
    test_authority_.reset(g_tls_certificate_new_from_file(authority_file, &raw_error));
    // Takes the GError so it is freed on every path.
    GErrorPtr error(raw_error);
    // Only a test build gets here; its run should say why its pages will not load.
    if (!test_authority_) {
      std::fprintf(stderr, "cannot read the test certificate authority %s: %s\n", authority_file,
                   error_text(error.get(), "unknown error").c_str());
    }
  }
}

WebContexts::~WebContexts() = default;

void WebContexts::register_scheme(std::string scheme, LocalContentHandler handler) {
  // Heap-held so its address, handed to WebKit as the handler's data, stays fixed as the vector
  // grows; it carries the loop so the static serve() can guard the handler.
  auto entry = std::make_unique<Scheme>();
  entry->name = std::move(scheme);
  entry->handler = std::move(handler);
  entry->loop = &loop_;
  schemes_.push_back(std::move(entry));
}

bool WebContexts::serves(std::string_view scheme) const {
  for (const auto& entry : schemes_) {
    // Exact, case-sensitive match.
    if (entry->name == scheme) return true;
  }
  return false;
}

base::Result<WebKitWebContext*> WebContexts::context_for(const std::optional<std::string>& data_directory) {
  // A directory "/d" gives "profile:/d"; no directory gives "default", which no profile key equals
  // since those all start with "profile:".
  const std::string key = data_directory ? "profile:" + *data_directory : std::string("default");
  if (auto found = contexts_.find(key); found != contexts_.end()) return found->second.get();
  auto made = make_context(data_directory);
  // A failure is not stored, so a later call tries again.
  if (!made) return made.error();
  WebKitWebContext* context = *made;
  // The map holds the context's reference; the pointer handed out lives as long as this object.
  contexts_.emplace(key, GObjectPtr<WebKitWebContext>(context));
  return context;
}

base::Result<WebKitWebContext*> WebContexts::make_context(const std::optional<std::string>& data_directory) {
  WebKitWebContext* context = nullptr;
  if (!data_directory) {
    context = webkit_web_context_new();
  } else {
    // An empty directory fails here, before any folder is made.
    if (data_directory->empty()) return base::make_error("the web view's data directory is empty");
    // Both folders sit under the given directory: "/d" gives /d/webview-data and /d/webview-cache.
    GCharPtr data(g_build_filename(data_directory->c_str(), kProfileDataFolder, nullptr));
    GCharPtr cache(g_build_filename(data_directory->c_str(), kProfileCacheFolder, nullptr));
    if (auto status = make_private_directory(data.get()); !status) return status.error();
    if (auto status = make_private_directory(cache.get()); !status) return status.error();

    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    // WebKit keeps cookies in memory only unless it is given a file.
    GCharPtr cookies(g_build_filename(data.get(), kCookieFile, nullptr));
    // The cookie database goes inside the data folder, /d/webview-data/cookies.sqlite for the
    // example above.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context = webkit_web_context_new_with_website_data_manager(manager.get());
  }
  if (!context) return base::make_error("cannot create the web view's context");
  // Done before the context is stored or returned, so every context handed out already serves the
  // schemes.
  prepare(context);
  return context;
}

void WebContexts::prepare(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& scheme : schemes_) {
    // No destroy notify: the Scheme stays owned by schemes_.
    webkit_web_context_register_uri_scheme(context, scheme->name.c_str(), &WebContexts::serve, scheme.get(), nullptr);
    // Packaged pages are as trustworthy as an https page: a secure context, no mixed-content warnings.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme->name.c_str());
  }
  if (test_authority_) {
    for (const char* host : kLoopbackHosts) {
      webkit_web_context_allow_tls_certificate_for_host(context, test_authority_.get(), host);
    }
  }
  // follow_download gets the loop as its data.
  g_signal_connect(context, "download-started", G_CALLBACK(follow_download), &loop_);
}

void WebContexts::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<Scheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // guard turns a throw into the held failure that ends the loop and gives the empty fallback, so
  // the request still gets a 404; a null path is passed as empty.
  std::optional<LocalContent> content =
      scheme->loop->guard([&] { return scheme->handler ? scheme->handler(path ? path : "") : std::nullopt; },
                          std::optional<LocalContent>{});
  if (!content) {
    finish_not_found(request);
    return;
  }
  // The content's bytes move into a heap vector that the GBytes then owns, so they are not copied.
  auto* bytes = new std::vector<std::uint8_t>(std::move(content->bytes));
  const gsize size = bytes->size();
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), size, delete_bytes, bytes);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  // The stream keeps its own reference to the bytes, so ours is dropped.
  g_bytes_unref(body);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  // A handler that names no type gets application/octet-stream.
  const std::string mime = content->mime_type.empty() ? std::string("application/octet-stream") : content->mime_type;
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  // The type as a header too, so that the page's fetch() sees it as it would from a server.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

bool WebContexts::trust_test_certificate(WebKitWebContext* context, const char* uri, GTlsCertificate* certificate) {
  // Three checks in order: an authority is loaded, the URI's host is a loopback one, and the
  // certificate verifies against the authority for that host and port.
  if (!test_authority_ || !uri || !certificate) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  const int port = g_uri_get_port(parsed);
  g_uri_unref(parsed);
  if (!is_loopback_host(host.c_str())) return false;

  GObjectPtr<GSocketConnectable> identity(g_network_address_new(host.c_str(), port > 0 ? port : 443));
  // Any nonzero flag, such as an expired certificate or a name that does not match, refuses it.
  if (g_tls_certificate_verify(certificate, identity.get(), test_authority_.get()) != 0) return false;
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
  return true;
}

}  // namespace shell::backend::gtk
