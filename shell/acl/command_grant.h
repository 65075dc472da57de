#pragma once
// One grant of one page command: the pages it covers (local ones, or remote ones matching a URL pattern) and the
// labels of the windows and web views whose pages it covers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob/glob.h"
#include "base/result.h"
#include "base/url/url.h"
#include "base/url_pattern/url_pattern.h"

namespace shell {

// Where a page's call comes from: a page the shell serves itself, or a remote page with its URL (absent when the
// URL the call came with does not parse; no remote grant covers such a call).
class CallerOrigin {
 public:
  static CallerOrigin local() { return CallerOrigin(); }
  static CallerOrigin remote(std::optional<base::Url> page_url) { return CallerOrigin(std::move(page_url)); }

  bool is_local() const { return local_; }
  const std::optional<base::Url>& page_url() const { return page_url_; }

 private:
  CallerOrigin() = default;
  explicit CallerOrigin(std::optional<base::Url> page_url) : local_(false), page_url_(std::move(page_url)) {}

  bool local_ = true;
  std::optional<base::Url> page_url_;
};

// The pages a grant covers. A remote origin keeps its pattern text with the compiled pattern; copies share both.
class GrantOrigin {
 public:
  GrantOrigin() = default;  // local
  static GrantOrigin local() { return GrantOrigin(); }
  // Compiles `pattern_text` as a URL pattern constructor string in which an absent or empty pathname, search and
  // hash match anything, so a bare origin covers every page of that origin.
  static base::Result<GrantOrigin> remote(std::string pattern_text);

  bool is_local() const { return remote_ == nullptr; }
  // Empty for a local origin.
  std::string_view pattern_text() const;
  // Local covers local, a remote pattern covers a remote page whose URL it matches.
  bool covers(const CallerOrigin& caller) const;

  // Whether both are remote and hold one compiled pattern, as a grant and its copies do.
  bool shares_pattern_with(const GrantOrigin& other) const { return remote_ != nullptr && remote_ == other.remote_; }

  friend bool operator==(const GrantOrigin& a, const GrantOrigin& b) {
    return a.is_local() == b.is_local() && a.pattern_text() == b.pattern_text();
  }

 private:
  struct Remote {
    std::string text;
    base::UrlPattern pattern;
  };
  std::shared_ptr<const Remote> remote_;
};

struct CommandGrant {
  GrantOrigin origin;
  std::vector<base::Glob> window_patterns;
  std::vector<base::Glob> webview_patterns;
  std::optional<std::uint64_t> command_scope_id;

  // The grant covers pages in a window or web view one of whose patterns matches its label.
  bool covers_labels(std::string_view window_label, std::string_view webview_label) const;
};

bool operator==(const CommandGrant& a, const CommandGrant& b);

}  // namespace shell
