#pragma once
// Origins of the URL Standard and HTML: a tuple of scheme, host and port, or opaque.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.h"

namespace base {

class Origin {
 public:
  // https://url.spec.whatwg.org/#concept-url-origin
  static Origin of(const Url& url);
  // The origin a web view gives a document of a URI scheme that it serves itself, where the URL Standard would say
  // opaque: the tuple of the URL's scheme, host and port when the URL has a non-empty host, else a new opaque one.
  static Origin of_served_scheme(const Url& url);
  // A new opaque origin: same origin with itself and its copies only.
  static Origin opaque();

  bool is_opaque() const { return opaque_id_ != 0; }
  // The tuple's parts; empty (and no port) for an opaque origin.
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }

  // https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
  std::string serialize() const;

  // https://html.spec.whatwg.org/multipage/browsers.html#same-origin
  friend bool operator==(const Origin& a, const Origin& b) {
    if (a.is_opaque() || b.is_opaque()) return a.opaque_id_ == b.opaque_id_;
    return a.scheme_ == b.scheme_ && a.host_ == b.host_ && a.port_ == b.port_;
  }

 private:
  Origin() = default;
  static Origin tuple(const Url& url);

  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::uint64_t opaque_id_ = 0;  // 0 for a tuple origin
};

}  // namespace base
