/*
 * Checks that base64 encoding and decoding round-trip, and that decoding refuses malformed text.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  // Each pair is checked both ways: encoding the bytes gives the text, and decoding the text gives
  // back the bytes.
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base::base64_encode(bytes), text);
    auto decoded = base::base64_decode(text);
    ASSERT_TRUE(decoded.ok()) << text;
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, RefusesWhatIsNotWholeBase64) {
  const char* invalid[] = {
      "REPLACE_WITH_SIGNER_PUBLIC_KEY__",  // the shipped placeholder key setting
      "Zg",
      "Zg=",
      "Zm9v\n",
      " Zm9v",
      "Zm9v Zm9v",
      "Zm-v",
      "Zm_v",
      "Zm9v====",
      "=Zm9",
      "Z",
  };
  // Every entry must fail; missing padding, whitespace and URL-safe characters are all refused.
  for (const char* text : invalid) EXPECT_FALSE(base::base64_decode(text).ok()) << '"' << text << '"';
}

}  // namespace
