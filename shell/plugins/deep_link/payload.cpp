/*
 * Converts between a list of URLs and the JSON text of the deep-link event payload, and refuses
 * overly nested payloads before nlohmann::json parses them. The nesting scan runs first, and
 * decoding stops at the first bad element, so a failed decode never yields a partial list.
 */
#include "shell/plugins/deep_link/payload.h"

#include <nlohmann/json.hpp>

#include <string>

namespace shell {
namespace {

// Also appears in the error text, so changing it changes the message callers see.
constexpr int kMaxNesting = 128;

// The deepest nesting of arrays and objects, outside strings; stops counting past the limit.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  // Brackets inside string literals are skipped by tracking quotes and backslash escapes, so
  // ["[["] has depth 1.
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Returns early once the limit is passed, so above the limit the result only shows that it
      // was exceeded and is not the exact depth.
      if (deepest > kMaxNesting) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

base::Result<std::vector<base::Url>> decode_deep_link_payload(std::string_view payload) {
  // Checked before parsing, so a hostile payload never builds a deep tree.
  if (nesting_depth(payload) > kMaxNesting)
    return base::make_error("the payload nests deeper than " + std::to_string(kMaxNesting) + " levels");
  const nlohmann::json value = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return base::make_error("the payload is not JSON");
  if (!value.is_array()) return base::make_error("the payload is not an array");
  std::vector<base::Url> urls;
  urls.reserve(value.size());
  for (const auto& element : value) {
    // urls holds one entry per element accepted so far, so its size is the index of the element
    // being checked.
    const std::string which = "element " + std::to_string(urls.size());
    if (!element.is_string()) return base::make_error(which + " is not a string");
    auto url = base::Url::parse(element.get_ref<const std::string&>());
    if (!url) return base::make_error(which + " is not a URL");
    urls.push_back(std::move(*url));
  }
  return urls;
}

std::string encode_deep_link_payload(const std::vector<base::Url>& urls) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& url : urls) array.push_back(url.href());
  return array.dump();
}

}  // namespace shell
