/*
 * Implements Url::parse and the accessors of Url. UrlParser trims and cleans the input, then runs
 * a chain of state methods. Each state consumes part of in_, appends its component's serialization
 * to url_.href_ and records where that component begins or ends, from scheme_end_ through
 * fragment_begin_. Relative input starts from a prefix of the base's href_ and its offsets, copied
 * by copy_base, then continues with the states for the rest. Every accessor slices href_ between
 * those offsets, with kNone marking an absent query or fragment, and origin() hands the URL to
 * Origin.
 */
#include "base/url/url.h"

#include <algorithm>
#include <charconv>

#include "base/url/host.h"
#include "base/url/origin.h"
#include "base/url/url_chars.h"

namespace base {
namespace {

using url_detail::append_percent_encoded;
using url_detail::is_ascii_alpha;
using url_detail::is_ascii_digit;
using url_detail::is_double_dot_segment;
using url_detail::is_single_dot_segment;

// kOther marks a non-special scheme; every other value is special, and kFile is special without a
// default port.
enum SchemeType : std::uint8_t { kOther = 0, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// Switching on the length first limits each input to at most two string comparisons.
SchemeType scheme_type_of(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return kWs;
      break;
    case 3:
      if (scheme == "wss") return kWss;
      if (scheme == "ftp") return kFtp;
      break;
    case 4:
      if (scheme == "http") return kHttp;
      if (scheme == "file") return kFile;
      break;
    case 5:
      if (scheme == "https") return kHttps;
      break;
  }
  return kOther;
}

int default_port(std::uint8_t type) {
  switch (type) {
    case kHttp:
    case kWs: return 80;
    case kHttps:
    case kWss: return 443;
    case kFtp: return 21;
  }
  return -1;
}

// Accepts "|" as well as ":" as the second character; path() later rewrites "|" to ":" in a file
// URL's first segment.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

}  // namespace

// The basic URL parser. Its states follow the standard's state machine; each state writes its
// component straight into the serialization, which is built in order from scheme to fragment.
class UrlParser {
 public:
  // in_ may view the input itself, so the parser must not outlive it.
  UrlParser(std::string_view input, const Url* base) : base_(base) { clean(input); }

  std::optional<Url> run() {
    // Offsets are 32 bits; encoding at most quadruples the input (punycode included).
    const std::uint64_t base_size = base_ != nullptr ? base_->href_.size() : 0;
    if (std::uint64_t{in_.size()} * 4 + base_size + 64 >= Url::kNone) return std::nullopt;
    out().reserve(in_.size() + base_size + 8);
    if (!start()) return std::nullopt;
    return std::optional<Url>(std::move(url_));
  }

 private:
  static constexpr int kEof = -1;

  std::string& out() { return url_.href_; }
  // Offsets are stored in 32 bits, and the size check in run() keeps href_ below kNone.
  std::uint32_t size() { return static_cast<std::uint32_t>(url_.href_.size()); }
  bool special() const { return url_.scheme_type_ != kOther; }
  bool is_file() const { return url_.scheme_type_ == kFile; }
  // Returns kEof past the end, so states can look ahead one or two characters without bounds
  // checks.
  int at(std::size_t p) const { return p < in_.size() ? static_cast<unsigned char>(in_[p]) : kEof; }
  bool base_is_file() const { return base_ != nullptr && base_->scheme_type_ == kFile; }

  // Leading and trailing C0 controls and spaces go, then tabs and newlines anywhere; bytes that
  // are not UTF-8 count as U+FFFD (decoding comes first, so a tab splits a sequence).
  void clean(std::string_view input) {
    // Every byte up to 0x20 counts, which covers the C0 controls and space.
    const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && c0_or_space(input.back())) input.remove_suffix(1);
    // The common case: in_ views the trimmed input with no copy.
    if (url_detail::is_printable_ascii(input)) {
      in_ = input;
      return;
    }
    bool has_tab_or_newline = false;
    bool has_non_ascii = false;
    for (char c : input) {
      has_non_ascii |= static_cast<unsigned char>(c) >= 0x80;
      has_tab_or_newline |= c == '\t' || c == '\n' || c == '\r';
    }
    // UTF-8 validity only needs checking when some byte is 0x80 or above.
    const bool valid = !has_non_ascii || url_detail::is_valid_utf8(input);
    if (valid && !has_tab_or_newline) {
      in_ = input;
      return;
    }
    if (valid) {
      cleaned_.assign(input);
    } else {
      url_detail::append_utf8_with_replacement(cleaned_, input);
    }
    cleaned_.erase(
        std::remove_if(cleaned_.begin(), cleaned_.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }),
        cleaned_.end());
    in_ = cleaned_;
  }

  bool start() {
    // A scheme needs a leading ASCII letter and a ":" right after its scheme characters. So
    // "1a:b", or "ab" with no colon, is parsed as relative to the base.
    if (is_ascii_alpha(static_cast<char>(at(0)))) {
      std::size_t end = 1;
      while (end < in_.size() && url_detail::has_class(in_[end], url_detail::kSchemeChar)) ++end;
      if (at(end) == ':') return scheme(end);
    }
    return no_scheme(0);
  }

  bool scheme(std::size_t end) {
    // The scheme is lower-cased in the output, not in in_. scheme_end_ equals its length because
    // href_ starts with it.
    out().append(in_.data(), end);
    url_detail::ascii_lower_in_place(out().data(), end);
    url_.scheme_end_ = size();
    out() += ':';
    const std::string_view name(out().data(), url_.scheme_end_);
    url_.scheme_type_ = scheme_type_of(name);
    const std::size_t p = end + 1;
    if (is_file()) return file(p);
    if (special() && base_ != nullptr && base_->scheme() == name) {
      if (at(p) == '/' && at(p + 1) == '/') return special_authority_ignore_slashes(p + 2);
      return relative(p);
    }
    if (special()) {
      if (at(p) == '/' && at(p + 1) == '/') return special_authority_ignore_slashes(p + 2);
      // Special URLs always get an authority, so "http:example.com" has the host "example.com".
      return special_authority_ignore_slashes(p);
    }
    // Non-special: a "/" may lead to an authority, and anything else is an opaque path such as
    // "mailto:x".
    if (at(p) == '/') return path_or_authority(p + 1);
    return opaque_path(p);
  }

  bool no_scheme(std::size_t p) {
    if (base_ == nullptr) return false;
    // A base with an opaque path can only take a fragment. "#f" keeps the base through its query,
    // and any other input fails.
    if (base_->opaque_path_) {
      if (at(p) != '#') return false;
      copy_base(base_->query_end());
      return fragment(p + 1);
    }
    // A file base gets the file states, which handle drive letters, so "file:" is written
    // directly.
    if (!base_is_file()) return relative(p);
    out() = "file:";
    url_.scheme_end_ = 4;
    url_.scheme_type_ = kFile;
    return file(p);
  }

  // Takes the base's serialization up to `end` (at least through its authority) and its offsets.
  void copy_base(std::uint32_t end) {
    const Url& b = *base_;
    out().assign(b.href_, 0, end);
    url_.scheme_end_ = b.scheme_end_;
    url_.scheme_type_ = b.scheme_type_;
    url_.username_end_ = b.username_end_;
    url_.host_begin_ = b.host_begin_;
    url_.host_end_ = b.host_end_;
    url_.authority_end_ = b.authority_end_;
    // Offsets past end are clamped or cleared so they never point beyond the copied text, and the
    // fragment is never copied.
    url_.path_begin_ = std::min(b.path_begin_, end);
    url_.port_ = b.port_;
    url_.has_host_ = b.has_host_;
    url_.opaque_path_ = b.opaque_path_;
    url_.query_begin_ = b.query_begin_ < end ? b.query_begin_ : Url::kNone;
    url_.fragment_begin_ = Url::kNone;
  }

  void copy_base_scheme() {
    out().assign(base_->href_, 0, base_->scheme_end_ + 1);
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_type_ = base_->scheme_type_;
  }

  // Marks the end of the authority (or where it would be): the path starts here.
  void end_authority() { url_.authority_end_ = url_.path_begin_ = size(); }

  void no_authority() {
    url_.has_host_ = false;
    // All authority offsets collapse to the current end, so username(), host() and
    // host_with_port() return empty views.
    url_.username_end_ = url_.host_begin_ = url_.host_end_ = size();
    end_authority();
  }

  void empty_host() {
    out() += "//";
    url_.has_host_ = true;
    url_.username_end_ = url_.host_begin_ = url_.host_end_ = size();
    end_authority();
  }

  bool relative(std::size_t p) {
    const int c = at(p);
    // Relative input has no scheme of its own, so it takes the base's.
    url_.scheme_type_ = base_->scheme_type_;
    if (c == '/' || (special() && c == '\\')) {
      // Only the scheme is kept; relative_slash decides between a new authority and a new absolute
      // path.
      copy_base_scheme();
      return relative_slash(p + 1);
    }
    if (const std::optional<bool> done = same_path_as_base(c, p)) return *done;
    copy_base(base_->path_end());
    url_.query_begin_ = Url::kNone;
    shorten_path();
    return path(p);
  }

  // Against a base, "?" keeps the base's path with a new query; "#" and the end keep its query
  // too. nullopt when c is none of these.
  std::optional<bool> same_path_as_base(int c, std::size_t p) {
    if (c == '?') {
      copy_base(base_->path_end());
      return query(p + 1);
    }
    if (c == '#' || c == kEof) {
      copy_base(base_->query_end());
      // At the end of input the copied base is the whole result; only "#" goes on to parse a
      // fragment.
      return c == kEof || fragment(p + 1);
    }
    return std::nullopt;
  }

  bool relative_slash(std::size_t p) {
    const int c = at(p);
    // A second slash starts an authority; special URLs also accept backslashes and skip any
    // further slashes.
    if (special() && (c == '/' || c == '\\')) return special_authority_ignore_slashes(p + 1);
    if (c == '/') return authority(p + 1);
    // One slash keeps the base's authority and replaces its whole path. p is already past the "/"
    // because path() writes its own.
    copy_base(base_->authority_end_);
    return path(p);
  }

  bool special_authority_ignore_slashes(std::size_t p) {
    while (at(p) == '/' || at(p) == '\\') ++p;
    return authority(p);
  }

  bool path_or_authority(std::size_t p) {
    // In a non-special URL, "//" starts an authority and a single "/" starts a path with no host.
    if (at(p) == '/') return authority(p + 1);
    no_authority();
    return path(p);
  }

  // The slashes that end a path segment or an authority: "\\" counts in special URLs.
  std::uint16_t backslash_if_special() const { return special() ? url_detail::kBackslash : 0; }

  bool authority(std::size_t p) {
    out() += "//";
    url_.has_host_ = true;
    // The scan stops at the first stop character that is neither "@" nor ":".
    const std::uint16_t stop = url_detail::kAuthorityStop | backslash_if_special();
    std::size_t end = p;
    std::size_t at_sign = std::string_view::npos;  // the last "@", from p
    std::size_t colon = std::string_view::npos;    // the first ":" after it
    for (; end < in_.size(); ++end) {
      const char c = in_[end];
      if (!url_detail::has_class(c, stop)) continue;
      // Each "@" clears colon, so colon ends as the first ":" after the last "@". at_sign is
      // relative to p, while colon is an absolute index.
      if (c == '@') {
        at_sign = end - p;
        colon = std::string_view::npos;
      } else if (c == ':') {
        if (colon == std::string_view::npos) colon = end;
      } else {
        break;
      }
    }
    const std::string_view authority = in_.substr(p, end - p);
    std::size_t host_start = p;
    if (at_sign != std::string_view::npos) {
      // Everything before the last "@" is user information; the first ":" starts the password.
      const std::string_view userinfo = authority.substr(0, at_sign);
      const std::size_t password = userinfo.find(':');
      append_percent_encoded(out(), userinfo.substr(0, password), url_detail::kUserinfoSet);
      url_.username_end_ = size();
      // An empty password is dropped, so "u:@h" is written "u@h".
      if (password != std::string_view::npos && password + 1 < userinfo.size()) {
        out() += ':';
        append_percent_encoded(out(), userinfo.substr(password + 1), url_detail::kUserinfoSet);
      }
      if (size() > url_.scheme_end_ + 3) out() += '@';
      host_start = p + at_sign + 1;
      if (host_start == end) return false;  // credentials without a host
    } else {
      url_.username_end_ = size();
    }
    url_.host_begin_ = size();
    return host(host_start, end, colon == std::string_view::npos ? end : colon);
  }

  // The host and port in [p, end); colon is the first ":" there, or end. A ":" inside brackets
  // does not start the port, but a "[" other than the first makes the host fail to parse
  // wherever the port starts, so only a leading one needs the brackets followed.
  bool host(std::size_t p, std::size_t end, std::size_t colon) {
    std::size_t q = colon;
    // Example "[::1]:80": the ":" inside the brackets is skipped, and q stops at the one after
    // "]".
    if (at(p) == '[') {
      bool inside_brackets = false;
      for (q = p; q < end; ++q) {
        const char c = in_[q];
        if (c == ':' && !inside_brackets) break;
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
      }
    }
    const std::string_view buffer = in_.substr(p, q - p);
    if (q < end && buffer.empty()) return false;  // a port without a host
    if (q == end && special() && buffer.empty()) return false;
    // Non-special URLs parse the host as opaque.
    if (!url_detail::append_host(out(), buffer, !special())) return false;
    url_.host_end_ = size();
    if (q < end) return port(q + 1, end);
    end_authority();
    return path_start(end);
  }

  bool port(std::size_t p, std::size_t end) {
    std::uint32_t value = 0;
    for (std::size_t q = p; q < end; ++q) {
      if (!is_ascii_digit(in_[q])) return false;
      value = value * 10 + static_cast<std::uint32_t>(in_[q] - '0');
      // Checked after each digit, so value never exceeds 655359 and cannot overflow.
      if (value > 0xFFFF) return false;
    }
    // An empty port ("h:") and the scheme's default are not written, and port_ is set only when
    // the port is written. Port 080 in an http URL is therefore left out.
    if (p < end && static_cast<int>(value) != default_port(url_.scheme_type_)) {
      char digits[8];
      const auto result = std::to_chars(digits, digits + sizeof digits, value);
      out() += ':';
      out().append(digits, result.ptr);
      url_.port_ = static_cast<std::int32_t>(value);
    }
    end_authority();
    return path_start(end);
  }

  bool starts_with_windows_drive_letter(std::size_t p) const {
    if (!is_windows_drive_letter(in_.substr(p, 2))) return false;
    const int third = at(p + 2);
    // The drive letter must end the input or be followed by a separator: "c:/x" qualifies, but
    // "c:x" does not.
    return third == kEof || third == '/' || third == '\\' || third == '?' || third == '#';
  }

  bool file(std::size_t p) {
    url_.scheme_type_ = kFile;
    const int c = at(p);
    if (c == '/' || c == '\\') return file_slash(p + 1);
    if (base_is_file()) {
      if (const std::optional<bool> done = same_path_as_base(c, p)) return *done;
      // A drive letter replaces the base's whole path, so only the base through its authority is
      // kept. Otherwise the last segment is dropped, as for other relative paths.
      if (starts_with_windows_drive_letter(p)) {
        copy_base(base_->authority_end_);
      } else {
        copy_base(base_->path_end());
        url_.query_begin_ = Url::kNone;
        shorten_path();
      }
      return path(p);
    }
    empty_host();
    return path(p);
  }

  bool file_slash(std::size_t p) {
    const int c = at(p);
    if (c == '/' || c == '\\') return file_host(p + 1);
    if (base_is_file()) {
      copy_base(base_->authority_end_);
      const std::string_view base_path = base_->pathname();
      if (!starts_with_windows_drive_letter(p) && base_path.size() >= 3 &&
          is_windows_drive_letter(base_path.substr(1, 2)) && base_path[2] == ':' &&
          (base_path.size() == 3 || base_path[3] == '/')) {
        out().append(base_path.substr(0, 3));
      }
      return path(p);
    }
    empty_host();
    return path(p);
  }

  bool file_host(std::size_t p) {
    std::size_t end = p;
    while (end < in_.size() && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' && in_[end] != '#') {
      ++end;
    }
    const std::string_view buffer = in_.substr(p, end - p);
    if (is_windows_drive_letter(buffer)) {
      // Not a host: the drive letter starts the path.
      empty_host();
      return path(p);
    }
    out() += "//";
    url_.has_host_ = true;
    url_.username_end_ = url_.host_begin_ = size();
    if (!buffer.empty()) {
      if (!url_detail::append_host(out(), buffer, false)) return false;
      // "localhost" is serialized as an empty host.
      if (std::string_view(out()).substr(url_.host_begin_) == "localhost") {
        out().resize(url_.host_begin_);
      }
    }
    url_.host_end_ = size();
    end_authority();
    return path_start(end);
  }

  bool path_start(std::size_t p) {
    const int c = at(p);
    if (special()) return path(c == '/' || c == '\\' ? p + 1 : p);
    if (c == '?') return query(p + 1);
    if (c == '#') return fragment(p + 1);
    if (c != kEof) return path(c == '/' ? p + 1 : p);
    return true;
  }

  // Removes the last path segment, except a lone drive letter of a file URL.
  void shorten_path() {
    const std::uint32_t begin = url_.path_begin_;
    if (size() == begin) return;
    const std::string_view path = std::string_view(out()).substr(begin);
    // "/C:" in a file URL stays, so ".." cannot climb above the drive.
    if (is_file() && path.size() == 3 && is_ascii_alpha(path[1]) && path[2] == ':') return;
    // Drops the last "/" and everything after it: "/a/b" becomes "/a", and "/a" becomes empty.
    out().resize(begin + path.rfind('/'));
  }

  // A path without a host that starts with an empty segment is written after "/.", so that it
  // does not read as an authority when parsed again.
  void finish_path() {
    if (url_.has_host_ || url_.opaque_path_) return;
    // True when "/." already sits between the authority and the path, for example when copied
    // along with a base.
    const bool present = url_.path_begin_ == url_.authority_end_ + 2;
    const std::string_view path = std::string_view(out()).substr(url_.path_begin_);
    // Example "foo:/a/..//b": ".." removes "/a", the empty segment and "/b" leave "//b", and the
    // result is "foo:/.//b". A copied "/." is removed again once the path no longer starts with
    // "//".
    const bool needed = path.size() >= 2 && path[0] == '/' && path[1] == '/';
    if (needed && !present) {
      out().insert(url_.authority_end_, "/.");
      url_.path_begin_ += 2;
    } else if (!needed && present) {
      out().erase(url_.authority_end_, 2);
      url_.path_begin_ -= 2;
    }
  }

  bool path(std::size_t p) {
    const std::uint16_t stop = url_detail::kPathStop | backslash_if_special();
    while (true) {
      // Remembers where this segment's "/" goes, so a dot segment can be cut off again.
      const std::uint32_t segment = size();
      out() += '/';
      std::size_t q = p;
      while (q < in_.size() && !url_detail::has_class(in_[q], stop)) ++q;
      append_percent_encoded(out(), in_.substr(p, q - p), url_detail::kPathSet);
      const bool slash = q < in_.size() && (in_[q] == '/' || in_[q] == '\\');
      const std::string_view written = std::string_view(out()).substr(segment + 1);
      if (is_double_dot_segment(written)) {
        out().resize(segment);
        shorten_path();
        if (!slash) out() += '/';
      } else if (is_single_dot_segment(written)) {
        out().resize(segment);
        if (!slash) out() += '/';
      } else if (is_file() && segment == url_.path_begin_ && is_windows_drive_letter(written)) {
        out()[segment + 2] = ':';
      }
      if (!slash) {
        finish_path();
        if (q == in_.size()) return true;
        return in_[q] == '?' ? query(q + 1) : fragment(q + 1);
      }
      p = q + 1;
    }
  }

  bool opaque_path(std::size_t p) {
    no_authority();
    url_.opaque_path_ = true;
    std::size_t q = p;
    while (q < in_.size() && in_[q] != '?' && in_[q] != '#') ++q;
    // A space right before the query or fragment would be lost to trimming when parsed again.
    const bool space_last = q < in_.size() && q > p && in_[q - 1] == ' ';
    // Example "data:x ?y" is written "data:x%20?y".
    append_percent_encoded(out(), in_.substr(p, q - p - (space_last ? 1 : 0)), url_detail::kC0ControlSet);
    if (space_last) out() += "%20";
    if (q == in_.size()) return true;
    return in_[q] == '?' ? query(q + 1) : fragment(q + 1);
  }

  bool query(std::size_t p) {
    url_.query_begin_ = size();
    out() += '?';
    // The query runs to the first "#"; special URLs encode it with a different set.
    std::size_t q = in_.find('#', p);
    if (q == std::string_view::npos) q = in_.size();
    append_percent_encoded(out(), in_.substr(p, q - p),
                           special() ? url_detail::kSpecialQuerySet : url_detail::kQuerySet);
    return q == in_.size() || fragment(q + 1);
  }

  bool fragment(std::size_t p) {
    url_.fragment_begin_ = size();
    out() += '#';
    append_percent_encoded(out(), in_.substr(p), url_detail::kFragmentSet);
    return true;
  }

  std::string_view in_;
  std::string cleaned_;
  // Null when parsing without a base, which makes scheme-less input fail.
  const Url* base_;
  // Built in place and moved out by run() on success.
  Url url_;
};

std::optional<Url> Url::parse(std::string_view input, const Url* base) { return UrlParser(input, base).run(); }

std::uint32_t Url::path_end() const {
  if (query_begin_ != kNone) return query_begin_;
  if (fragment_begin_ != kNone) return fragment_begin_;
  return static_cast<std::uint32_t>(href_.size());
}

std::uint32_t Url::query_end() const {
  return fragment_begin_ != kNone ? fragment_begin_ : static_cast<std::uint32_t>(href_.size());
}

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::protocol() const { return std::string_view(href_).substr(0, scheme_end_ + 1); }

std::string_view Url::username() const {
  if (!has_host_) return {};
  return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const {
  if (!has_host_ || username_end_ + 1 >= host_begin_ || href_[username_end_] != ':') return {};
  return std::string_view(href_).substr(username_end_ + 1, host_begin_ - 1 - (username_end_ + 1));
}

std::string_view Url::host() const { return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_); }

// Includes ":port" when one was written, since authority_end_ comes after it.
std::string_view Url::host_with_port() const {
  return std::string_view(href_).substr(host_begin_, authority_end_ - host_begin_);
}

std::optional<std::uint16_t> Url::port() const {
  // A negative port_ means no port was written.
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string_view Url::pathname() const { return std::string_view(href_).substr(path_begin_, path_end() - path_begin_); }

std::optional<std::string_view> Url::query() const {
  if (query_begin_ == kNone) return std::nullopt;
  return std::string_view(href_).substr(query_begin_ + 1, query_end() - query_begin_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_begin_ == kNone) return std::nullopt;
  return std::string_view(href_).substr(fragment_begin_ + 1);
}

std::string_view Url::search() const {
  // An absent query and a bare "?" both give an empty view; query() tells them apart.
  if (query_begin_ == kNone || query_end() == query_begin_ + 1) return {};
  return std::string_view(href_).substr(query_begin_, query_end() - query_begin_);
}

std::string_view Url::hash() const {
  if (fragment_begin_ == kNone || href_.size() == fragment_begin_ + 1) return {};
  return std::string_view(href_).substr(fragment_begin_);
}

bool Url::is_special() const { return scheme_type_ != kOther; }

bool Url::is_special_scheme(std::string_view scheme) { return scheme_type_of(scheme) != kOther; }

std::optional<std::uint16_t> Url::default_port_of(std::string_view scheme) {
  const int port = default_port(scheme_type_of(scheme));
  if (port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// Computes the origin afresh on each call and serializes it.
std::string Url::origin() const { return Origin::of(*this).serialize(); }

}  // namespace base
