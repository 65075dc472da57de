#pragma once
// The WebKit web contexts of the windows: one for each profile (data directory), each serving the local content
// schemes and handing its downloads to the window they came from.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/hidden_release.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class UiLoop;

class WebContexts {
 public:
  explicit WebContexts(UiLoop& loop);
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;
  ~WebContexts();

  // Takes effect for the contexts made after it; the shell registers its schemes before the first window.
  void register_scheme(std::string scheme, LocalContentHandler handler);
  // Whether `scheme` is one of ours: WebKit gives its documents the tuple origin of their host.
  bool serves(std::string_view scheme) const;

  // The context whose profile (cookies, storage, cache) lives under `data_directory`; without one, WebKit's own
  // default place. Made on first use and kept for the run, so windows of one profile share it.
  base::Result<WebKitWebContext*> context_for(const std::optional<std::string>& data_directory);

  // A test build trusts one extra certificate authority for loopback hosts only. True when `certificate`, offered
  // for `uri`, chains to it; the certificate is then allowed for that host in `context`.
  bool trust_test_certificate(WebKitWebContext* context, const char* uri, GTlsCertificate* certificate);

  // Every window's show and hide comes here: while all are hidden, the contexts give back what they can.
  void window_shown() { hidden_release_.window_shown(); }
  void window_hidden() { hidden_release_.window_hidden(); }

 private:
  struct Scheme {
    std::string name;
    LocalContentHandler handler;
    UiLoop* loop = nullptr;
  };

  base::Result<WebKitWebContext*> make_context(const std::optional<std::string>& data_directory);
  void prepare(WebKitWebContext* context);
  static void serve(WebKitURISchemeRequest* request, gpointer scheme);

  UiLoop& loop_;
  std::vector<std::unique_ptr<Scheme>> schemes_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> contexts_;
  GObjectPtr<GTlsCertificate> test_authority_;
  HiddenRelease hidden_release_;
};

}  // namespace shell::backend::gtk
