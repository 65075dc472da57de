#pragma once
// A small blocking HTTP(S) GET client over libcurl.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace base::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header of that name (names compare ASCII case-insensitively).
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct ResponseHead {
  int status = 0;
  Headers headers;  // of the final response, in arrival order
};

struct Request {
  std::string url;
  Headers headers;
  std::string user_agent;
  // A CA file trusted beside the system's store; empty for the store alone.
  std::string extra_ca_file;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Without it only https is spoken, redirects included.
  bool allow_plain_http = false;
  // Once the final response's head is in, before its first body byte.
  // Returning false stops the transfer.
  std::function<bool(const ResponseHead&)> on_head;
  // Each body chunk in arrival order; returning false stops the transfer.
  // Without it the body is collected in Response::body.
  std::function<bool(std::string_view)> on_chunk;
};

struct Response {
  ResponseHead head;
  std::string body;
  bool stopped = false;  // a callback asked to stop; the head is valid
};

// Sends one GET, following up to ten redirects. No time-out: the caller's
// peer decides how long it takes. A transport or TLS failure is an error.
Result<Response> get(const Request& request);

// "404 Not Found"; the code alone for a code without a standard phrase.
std::string status_text(int status);

}  // namespace base::http
