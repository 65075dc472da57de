// The script that hands an event to a page listener: whatever the payload holds, it is one call with plain ASCII
// JSON arguments, so no text can end the call or the script early.
#include <gtest/gtest.h>

#include "shell/app/event_bus.h"

TEST(EventDeliveryScript, AnyPayloadStaysInsideTheCall) {
  // In the script, 42 becomes the event's "id" and the event name becomes its "event". The last
  // value, 7, is the first argument of the delivery call.
  const shell::PageListener listener{42, "deep-link://new-url", "main", shell::EventTarget::labelled("main"), 7};
  const std::vector<nlohmann::json> payloads = {
      nullptr,
      nlohmann::json::array({"vandrelithcloud://conversation/abc"}),
      "line\u2028separator\u2029paragraph",
      "\"); alert(1); (\"",
      "</script><script>alert(1)</script>",
      "back\\slash\nnew line\ttab\x01",
      {{"\u00e9t\u00e9", "\xF0\x9F\x98\x80"}},
  };
  for (const auto& payload : payloads) {
    SCOPED_TRACE(payload.dump());
    const std::string script = shell::event_delivery_script(listener, payload);
    const std::string prefix = "__VANDRELITH_DELIVER_EVENT__(7,";
    ASSERT_EQ(script.rfind(prefix, 0), 0u);
    ASSERT_EQ(script.back(), ')');
    // Every byte must be printable ASCII, so line separators, control characters and non-ASCII
    // text must appear only as escapes.
    for (unsigned char c : script) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
    // Removing the prefix and the closing ")" must leave exactly one JSON object.
    const auto event = nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
    EXPECT_EQ(event, (nlohmann::json{{"event", "deep-link://new-url"}, {"id", 42}, {"payload", payload}}));
  }
}

TEST(EventDeliveryScript, TextThatIsNotUtf8IsReplacedNotThrown) {
  const shell::PageListener listener{1, "e", "main", shell::EventTarget::any(), 1};
  // The lone lead byte is not valid UTF-8; it must come out as an escaped U+FFFD rather than make
  // the call throw.
  const std::string script = shell::event_delivery_script(listener, std::string("bad \xC3 byte"));
  EXPECT_NE(script.find("\\ufffd"), std::string::npos);
}

// The accepted names here use only ASCII letters, digits, "-", "/", ":" and "_"; an empty name,
// spaces, dots, quotes, non-ASCII letters and newlines are refused.
TEST(EventNames, WhatPagesMayName) {
  for (const char* name : {"a", "deep-link://new-url", "app:ready_2", "A/B-c"})
    EXPECT_TRUE(shell::is_valid_event_name(name)) << name;
  for (const char* name : {"", "a b", "a.b", "a\"b", "caf\xC3\xA9", "a\nb"})
    EXPECT_FALSE(shell::is_valid_event_name(name)) << name;
}
