/*
 * Assembles the updater from its settings and the program's facts. make_request turns a URL into
 * an HTTP GET that carries the updater's headers, user agent and TLS switches, after checking the
 * URL's scheme against the insecure-transport setting.
 */
#include "shell/plugins/updater/client.h"

#include "base/url/url.h"

namespace shell::updater {

Updater build_updater(const UpdaterSettings& settings, const UpdaterEnvironment& environment) {
  Updater updater;
  updater.settings = settings;
  updater.current_version = environment.current_version;
  updater.package_kind = environment.package_kind;
  updater.extra_ca_file = environment.extra_ca_file;
  return updater;
}

base::Result<base::http::Request> make_request(const Updater& updater, std::string_view url, std::string_view accept) {
  auto parsed = base::Url::parse(url);
  // The URL itself stays out of the error: its query or user part may hold a token.
  if (!parsed) return base::make_error("an update URL is not a valid URL");
  const bool insecure = updater.settings.dangerous_insecure_transport_protocol;
  if (parsed->scheme() != "https" && !(insecure && parsed->scheme() == "http"))
    return base::make_error("refusing a URL that is not https: " + std::string(parsed->scheme()) + "://" +
                            std::string(parsed->host_with_port()));

  base::http::Request request;
  request.url = parsed->href();
  request.headers = updater.headers;
  // An Accept header among the updater's own headers wins over the one asked for here.
  if (!base::http::find_header(request.headers, "Accept")) request.headers.emplace_back("Accept", accept);
  request.user_agent = std::string(kUserAgent);
  request.extra_ca_file = updater.extra_ca_file;
  request.accept_invalid_certs = updater.settings.dangerous_accept_invalid_certs;
  request.accept_invalid_hostnames = updater.settings.dangerous_accept_invalid_hostnames;
  request.allow_plain_http = insecure;
  return request;
}

}  // namespace shell::updater
