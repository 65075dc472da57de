#pragma once
// The URLs that pages may open through the opener: scope values {"url": glob}, deny values before allow values.
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glob/glob.h"
#include "base/result.h"
#include "shell/acl/scope_values.h"

namespace shell {

struct OpenerUrlScope {
  base::Glob url;  // matched against the whole URL text, "*" taking "/" too

  static base::Result<OpenerUrlScope> from_scope_value(const nlohmann::json& value);
};

using OpenerScopes = std::vector<std::shared_ptr<const TypedScope<OpenerUrlScope>>>;

// False when any deny value matches `url`; otherwise whether any allow value does.
bool url_in_scope(const OpenerScopes& scopes, std::string_view url);

}  // namespace shell
