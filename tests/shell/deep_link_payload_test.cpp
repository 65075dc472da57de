/*
 * Tests how `decode_deep_link_payload` limits JSON nesting depth. Depth is counted outside string
 * literals only, and a payload beyond 128 levels is refused with its own message before being
 * parsed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/plugins/deep_link/payload.h"

namespace shell {
namespace {

// For example, nested_arrays(2, "x") gives "[[x]]".
std::string nested_arrays(int levels, const std::string& inside) {
  return std::string(static_cast<std::size_t>(levels), '[') + inside +
         std::string(static_cast<std::size_t>(levels), ']');
}

// For example, two levels give [{"k":{"k":1}}]. The outer array adds one level, so 127 objects are
// 128 levels and 128 objects are 129.
std::string nested_objects_in_an_array(int object_levels) {
  std::string text = "[";
  for (int i = 0; i < object_levels; ++i) text += "{\"k\":";
  text += "1";
  text += std::string(static_cast<std::size_t>(object_levels), '}');
  return text + "]";
}

TEST(DeepLinkPayload, NestingIsRefusedBeforeParsingPastExactly128Levels) {
  struct Case {
    std::string what;
    std::string payload;
    bool too_deep;
  };
  const std::vector<Case> cases = {
      {"128 arrays", nested_arrays(128, "\"vandrelithcloud://oauth-complete\""), false},
      {"129 arrays", nested_arrays(129, "\"vandrelithcloud://oauth-complete\""), true},
      {"an array of 127 objects", nested_objects_in_an_array(127), false},
      {"an array of 128 objects", nested_objects_in_an_array(128), true},
      {"unbalanced, 129 open", std::string(129, '['), true},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_deep_link_payload(c.payload);
    // Within the limit the payload is parsed, and refused for what it holds.
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded.error().message.find("nests deeper than 128 levels") != std::string::npos, c.too_deep)
        << c.what << ": " << decoded.error().message;
  }
}

TEST(DeepLinkPayload, BracketsInsideStringsAreNotNesting) {
  // The escaped quote does not end the string, so the 400 brackets that follow it remain text
  // inside the link.
  const std::string deep_text = std::string(200, '[') + "\\\"" + std::string(200, '{');
  const auto decoded = decode_deep_link_payload("[\"vandrelithcloud://conversation/a?q=" + deep_text + "\"]");
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  ASSERT_EQ(decoded->size(), 1u);
  EXPECT_EQ((*decoded)[0].host(), "conversation");
}

}  // namespace
}  // namespace shell
