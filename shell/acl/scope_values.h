#pragma once
// Scope values that plugin commands read when they run, and the caches of their typed forms.
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace shell {

// What the values mean belongs to the plugin that reads them.
struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Scope values converted to the type a command asks for.
template <class T>
struct TypedScope {
  std::vector<T> allow;
  std::vector<T> deny;
};

// Typed scopes converted once, kept by the name they were looked up under and the type they were converted to.
class TypedScopeCache {
 public:
  // T provides `static base::Result<T> from_scope_value(const nlohmann::json&)`. The caller holds the lock that
  // guards the cache.
  template <class T>
  base::Result<std::shared_ptr<const TypedScope<T>>> get_or_convert(const std::string& name,
                                                                    const ScopeValues& values) {
    const Key key{name, std::type_index(typeid(T))};
    if (auto found = entries_.find(key); found != entries_.end()) {
      return std::static_pointer_cast<const TypedScope<T>>(found->second);
    }
    auto typed = std::make_shared<TypedScope<T>>();
    for (auto [from, to] : {std::pair{&values.allow, &typed->allow}, std::pair{&values.deny, &typed->deny}}) {
      for (const nlohmann::json& value : *from) {
        auto converted = T::from_scope_value(value);
        if (!converted)
          return base::make_error("invalid scope value " + value.dump() + ": " + converted.error().message);
        to->push_back(std::move(*converted));
      }
    }
    entries_.emplace(key, typed);
    return std::shared_ptr<const TypedScope<T>>(std::move(typed));
  }

  std::size_t size() const { return entries_.size(); }

 private:
  using Key = std::pair<std::string, std::type_index>;
  std::map<Key, std::shared_ptr<const void>> entries_;
};

}  // namespace shell
