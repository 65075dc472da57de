#include "shell/plugins/updater/client.h"

#include "base/url/url.h"

namespace shell::updater {

base::Result<Updater> build_updater(const nlohmann::json& settings, const UpdaterEnvironment& environment) {
  auto parsed = parse_updater_settings(settings);
  if (!parsed) return parsed.error();
  Updater updater;
  updater.settings = std::move(parsed).value();
  updater.current_version = environment.current_version;
  updater.package_kind = environment.package_kind;
  updater.extra_ca_file = environment.extra_ca_file;
  return updater;
}

base::Result<base::http::Request> make_request(const Updater& updater, std::string_view url, std::string_view accept) {
  auto parsed = base::Url::parse(url);
  if (!parsed) return base::make_error("invalid URL: " + std::string(url));
  const bool insecure = updater.settings.dangerous_insecure_transport_protocol;
  if (parsed->scheme() != "https" && !(insecure && parsed->scheme() == "http"))
    return base::make_error("refusing a URL that is not https: " + parsed->href());

  base::http::Request request;
  request.url = parsed->href();
  request.headers = updater.headers;
  if (!base::http::find_header(request.headers, "Accept")) request.headers.emplace_back("Accept", accept);
  request.user_agent = std::string(kUserAgent);
  request.extra_ca_file = updater.extra_ca_file;
  request.accept_invalid_certs = updater.settings.dangerous_accept_invalid_certs;
  request.accept_invalid_hostnames = updater.settings.dangerous_accept_invalid_hostnames;
  request.allow_plain_http = insecure;
  return request;
}

}  // namespace shell::updater
