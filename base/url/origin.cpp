#include "base/url/origin.h"

#include <atomic>

namespace base {

Origin Origin::opaque() {
  static std::atomic<std::uint64_t> last{0};
  Origin origin;
  origin.opaque_id_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return origin;
}

Origin Origin::tuple(const Url& url) {
  Origin origin;
  origin.scheme_ = std::string(url.scheme());
  origin.host_ = std::string(url.host());
  origin.port_ = url.port();
  return origin;
}

// https://url.spec.whatwg.org/#concept-url-origin
Origin Origin::of(const Url& url) {
  const std::string_view scheme = url.scheme();
  if (scheme == "blob") {
    // No blob URL store here: the origin of the URL that the path holds, when that is http(s).
    const std::optional<Url> inner = Url::parse(url.pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return tuple(*inner);
    return opaque();
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
    return tuple(url);
  }
  // file: left to the implementation; opaque, as the standard suggests when in doubt.
  return opaque();
}

Origin Origin::of_served_scheme(const Url& url) {
  if (url.host().empty()) return opaque();
  return tuple(url);
}

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Origin::serialize() const {
  if (is_opaque()) return "null";
  std::string result = scheme_;
  result += "://";
  result += host_;
  if (port_) {
    result += ':';
    result += std::to_string(*port_);
  }
  return result;
}

}  // namespace base
