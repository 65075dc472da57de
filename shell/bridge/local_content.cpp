#include "shell/bridge/local_content.h"

#include <nlohmann/json.hpp>

#include "base/url/origin.h"
#include "base/url/url.h"

namespace shell {

static_assert(kLocalPageHosts[1].starts_with(kLocalContentScheme) &&
                  kLocalPageHosts[1].substr(kLocalContentScheme.size()) == ".localhost",
              "the registered protocol's host is \"<scheme>.localhost\"");

bool is_local_page(std::string_view page_url) {
  // Most calls come from web pages: their scheme is plain to see without parsing.
  if (page_url.starts_with("https:") || page_url.starts_with("http:")) return false;
  const auto url = base::Url::parse(page_url);
  if (!url || url->scheme() != kLocalContentScheme) return false;
  const base::Origin origin = base::Origin::of_served_scheme(*url);
  if (origin.is_opaque()) return false;
  for (std::string_view host : kLocalPageHosts) {
    if (origin.host() == host) return true;
  }
  return false;
}

std::string local_page_script_condition() {
  // location.hostname is the URL's host as parsed, like the origin's host above; without a host it is "".
  nlohmann::json hosts = nlohmann::json::array();
  for (std::string_view host : kLocalPageHosts) hosts.push_back(host);
  return "(location.protocol === " + nlohmann::json(std::string(kLocalContentScheme) + ":").dump() + " && " +
         hosts.dump() + ".indexOf(location.hostname) !== -1)";
}

}  // namespace shell
