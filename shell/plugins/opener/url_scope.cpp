/*
 * Decides which URLs the opener may open. Each scope value is parsed into a compiled glob, and
 * url_in_scope checks the deny globs of every scope before any allow glob, so a deny in one scope
 * outweighs an allow in another.
 */
#include "shell/plugins/opener/url_scope.h"

#include <algorithm>

namespace shell {
namespace {

bool any_matches(const std::vector<OpenerUrlScope>& values, std::string_view url) {
  return std::any_of(values.begin(), values.end(),
                     [url](const OpenerUrlScope& value) { return value.url.matches(url); });
}

}  // namespace

base::Result<OpenerUrlScope> OpenerUrlScope::from_scope_value(const nlohmann::json& value) {
  const auto url = value.is_object() ? value.find("url") : value.end();
  // Anything but an object with a text "url" member, such as a bare string, is refused before any
  // glob is compiled.
  if (!value.is_object() || url == value.end() || !url->is_string()) {
    return base::make_error("an opener scope value is an object with a \"url\" text");
  }
  auto glob = base::Glob::compile(url->get<std::string>());
  if (!glob) return glob.error();
  return OpenerUrlScope{std::move(*glob)};
}

bool url_in_scope(const OpenerScopes& scopes, std::string_view url) {
  for (const auto& scope : scopes) {
    if (any_matches(scope->deny, url)) return false;
  }
  return std::any_of(scopes.begin(), scopes.end(), [url](const auto& scope) { return any_matches(scope->allow, url); });
}

}  // namespace shell
