#pragma once
// Names of parameterised test cases: test runners pick a case by name, so a name must read the same in every build
// (no bytes of the parameter, no addresses) and hold only letters, digits and "_".
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

// The word for a character that carries meaning in patterns; other punctuation only separates words.
inline std::string_view symbol_word(char c) {
  switch (c) {
    case '*': return "star";
    case '?': return "q";
    case '[': return "lb";
    case ']': return "rb";
    case '(': return "lp";
    case ')': return "rp";
    case '{': return "lc";
    case '}': return "rc";
    case '!': return "bang";
    case '^': return "caret";
    case '-': return "dash";
    case '+': return "plus";
    case '|': return "bar";
    case '&': return "amp";
    case '$': return "dollar";
    case '#': return "hash";
    case '\\': return "bs";
    default: return "";
  }
}

// The case's index, then each text as words: letters and digits as they are, pattern characters by name, bytes
// beyond ASCII in hexadecimal, "empty" for an empty text; each text cut to a readable length. The index keeps
// names unique where texts differ only in what is left out.
inline std::string case_name(std::size_t index, std::initializer_list<std::string_view> texts) {
  constexpr std::size_t kMaxTextChars = 32;
  std::string name = std::to_string(index);
  for (std::string_view text : texts) {
    std::string part;
    bool in_word = false;
    auto add_word = [&](std::string_view word) {
      if (!part.empty()) part += '_';
      part += word;
    };
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80 && std::isalnum(byte)) {
        if (!in_word && !part.empty()) part += '_';
        part += c;
        in_word = true;
        continue;
      }
      in_word = false;
      if (byte >= 0x80) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", byte);
        add_word(hex);
      } else if (const std::string_view word = symbol_word(c); !word.empty()) {
        add_word(word);
      }
    }
    if (part.size() > kMaxTextChars) part.resize(kMaxTextChars);
    while (!part.empty() && part.back() == '_') part.pop_back();
    name += "_" + (part.empty() ? std::string("empty") : part);
  }
  return name;
}

}  // namespace test_support
