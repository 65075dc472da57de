#pragma once
// URLs as web browsers parse them (WHATWG URL Standard): parsing against an optional base,
// the serialization and its components, and the origin.
//
// A Url holds its serialization in one string; the components are ranges of it, so the
// accessors return views and copying a Url is copying one string.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class Url {
 public:
  // Parses input (optionally against base) by the basic URL parser; nullopt on failure.
  // Input is UTF-8; invalid sequences count as U+FFFD.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }  // the full serialization
  std::string_view scheme() const;                   // lower-case, without ':'
  std::string_view username() const;
  std::string_view password() const;
  bool has_host() const { return has_host_; }  // non-null host, which may be empty (file:)
  // Serialized host: domain (ASCII, punycode), dotted IPv4, "[v6]"; empty when null.
  std::string_view host() const;
  std::optional<std::uint16_t> port() const;         // null when absent or the scheme's default
  std::string_view pathname() const;                 // serialized path; an opaque path as is
  std::optional<std::string_view> query() const;     // without '?'; nullopt when null
  std::optional<std::string_view> fragment() const;  // without '#'; nullopt when null
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;
  // The ASCII serialization of the origin (base::Origin::of): "scheme://host[:port]", or "null" when opaque.
  std::string origin() const;

  // The getters of the URL interface of web pages.
  std::string_view protocol() const;  // "https:"
  std::string_view hostname() const { return host(); }
  std::string_view host_with_port() const;  // "host" or "host:port"
  std::string_view search() const;          // "?q", or "" for a null or empty query
  std::string_view hash() const;            // "#f", or "" for a null or empty fragment

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

  // The special schemes ("http", "https", "ws", "wss", "ftp", "file") and their default ports ("file" has none).
  static bool is_special_scheme(std::string_view scheme);
  static std::optional<std::uint16_t> default_port_of(std::string_view scheme);

 private:
  friend class UrlParser;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  Url() = default;
  std::uint32_t path_end() const;
  std::uint32_t query_end() const;

  std::string href_;
  // Offsets into href_. Layout:
  //   scheme ':' ['//' [username [':' password] '@'] host [':' port]] ['/.'] path ['?' query]
  //   ['#' fragment]
  std::uint32_t scheme_end_ = 0;    // the ':' after the scheme
  std::uint32_t username_end_ = 0;  // username is [scheme_end_ + 3, username_end_)
  std::uint32_t host_begin_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t authority_end_ = 0;  // end of host and port; path_begin_ - 2 when "/." follows
  std::uint32_t path_begin_ = 0;
  std::uint32_t query_begin_ = kNone;     // the '?'
  std::uint32_t fragment_begin_ = kNone;  // the '#'
  std::int32_t port_ = -1;
  std::uint8_t scheme_type_ = 0;
  bool has_host_ = false;
  bool opaque_path_ = false;
};

}  // namespace base
