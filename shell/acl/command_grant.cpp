#include "shell/acl/command_grant.h"

#include <algorithm>
#include <utility>

namespace shell {
namespace {

bool absent_or_empty(const std::optional<std::string>& component) { return !component || component->empty(); }

bool any_matches(const std::vector<base::Glob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [label](const base::Glob& glob) { return glob.matches(label); });
}

bool same_texts(const std::vector<base::Glob>& a, const std::vector<base::Glob>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const base::Glob& x, const base::Glob& y) { return x.text() == y.text(); });
}

}  // namespace

base::Result<GrantOrigin> GrantOrigin::remote(std::string pattern_text) {
  auto init = base::parse_constructor_string(pattern_text);
  if (!init) return init.error();
  if (absent_or_empty(init->pathname) || *init->pathname == "/") init->pathname = "*";
  if (absent_or_empty(init->search)) init->search = "*";
  if (absent_or_empty(init->hash)) init->hash = "*";
  auto pattern = base::UrlPattern::create(*init, {});
  if (!pattern) return pattern.error();
  GrantOrigin origin;
  origin.remote_ = std::make_shared<const Remote>(Remote{std::move(pattern_text), std::move(*pattern)});
  return origin;
}

std::string_view GrantOrigin::pattern_text() const { return remote_ ? std::string_view(remote_->text) : ""; }

bool GrantOrigin::covers(const CallerOrigin& caller) const {
  if (is_local() || caller.is_local()) return is_local() && caller.is_local();
  if (!caller.page_url()) return false;
  // A match the pattern engine could not finish counts as no match: the grant does not cover the call.
  const base::Result<bool> matched = remote_->pattern.test(*caller.page_url());
  return matched.ok() && *matched;
}

bool CommandGrant::covers_labels(std::string_view window_label, std::string_view webview_label) const {
  return any_matches(webview_patterns, webview_label) || any_matches(window_patterns, window_label);
}

bool operator==(const CommandGrant& a, const CommandGrant& b) {
  return a.origin == b.origin && same_texts(a.window_patterns, b.window_patterns) &&
         same_texts(a.webview_patterns, b.webview_patterns) && a.command_scope_id == b.command_scope_id;
}

}  // namespace shell
