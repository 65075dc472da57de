/*
 * Splits a pattern string into tokens by walking its UTF-8 code points. index_ marks where the
 * current token starts and next_index_ the byte just past the last decoded code point. Each
 * add_token call records index_ as the token's offset and then moves index_ forward, so every
 * token consumes at least one byte. Under the strict policy a malformed construct ends tokenizing
 * with an error. Under the lenient one it becomes an invalid-char token, and tokenizing goes on
 * after it. The list always ends with an End token at the input's length.
 */
#include "base/url_pattern/tokenizer.h"

#include <algorithm>
#include <iterator>

#include "base/url/url_chars.h"

namespace base::url_pattern_detail {
namespace {

// An inclusive range of code points: both first and last belong to it.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "base/url_pattern/identifier_tables.inc"

// Binary search that needs the table sorted by first, with no ranges overlapping. upper_bound
// finds the first range starting after c, and c is in the table only if the range before that one
// reaches c. With a table {{'A','Z'},{'a','z'}}, 'b' lands past the end, the previous range is
// {'a','z'}, and 'b' <= 'z' gives true. For '_', the search finds {'a','z'}, the previous range is
// {'A','Z'}, and '_' > 'Z' gives false.
template <std::size_t N>
bool in_table(const CodePointRange (&table)[N], char32_t c) {
  const auto it = std::upper_bound(std::begin(table), std::end(table), c,
                                   [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  // https://urlpattern.spec.whatwg.org/#tokenize
  Result<std::vector<Token>> run() {
    // Every token consumes at least one byte, so there are at most input_.size() of them plus the
    // End token, and push_back never reallocates.
    tokens_.reserve(input_.size() + 1);
    while (index_ < input_.size()) {
      seek_and_get_next_code_point(index_);
      Status status;
      // A simple token needs no status check, so it continues the loop; the branches that can fail
      // break to the check below.
      switch (code_point_) {
        case '*': add_token_with_default_position_and_length(TokenType::kAsterisk); continue;
        case '+':
        case '?': add_token_with_default_position_and_length(TokenType::kOtherModifier); continue;
        case '\\': status = escaped_char(); break;
        case '{': add_token_with_default_position_and_length(TokenType::kOpen); continue;
        case '}': add_token_with_default_position_and_length(TokenType::kClose); continue;
        case ':': status = name(); break;
        case '(': status = regexp(); break;
        default: add_token_with_default_position_and_length(TokenType::kChar); continue;
      }
      // A lenient error has already added its invalid-char token and returns success, so only a
      // strict error stops here.
      if (!status) return status.error();
    }
    // The End token's value is empty and its index is the input's length.
    add_token_with_default_length(TokenType::kEnd, index_, index_);
    return std::move(tokens_);
  }

 private:
  Status escaped_char() {
    // A backslash as the last code point has nothing to escape. The error token spans just the
    // backslash.
    if (next_index_ == input_.size()) return process_a_tokenizing_error(next_index_, index_);
    const std::size_t escaped_index = next_index_;
    get_the_next_code_point();
    add_token_with_default_length(TokenType::kEscapedChar, next_index_, escaped_index);
    return Status::success();
  }

  Status name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      // The first code point after ':' is checked against the start table and later ones against
      // the part table. For ":id/x" the name stops at '/', giving "id".
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    // An empty name, as in ":/", is an error. Under the lenient policy the ':' alone becomes the
    // invalid-char token.
    if (name_position <= name_start) return process_a_tokenizing_error(name_start, index_);
    add_token_with_default_length(TokenType::kName, name_position, name_start);
    return Status::success();
  }

  // Scans to the ')' that closes the '(' at index_, counting depth. The group must be ASCII, must
  // not start with '?', and any nested '(' must be followed by '?'. Each error token spans just
  // the opening '(', so lenient tokenizing resumes inside the group.
  Status regexp() {
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    while (regexp_position < input_.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (code_point_ >= 0x80) return process_a_tokenizing_error(regexp_start, index_);
      if (regexp_position == regexp_start && code_point_ == '?') {
        return process_a_tokenizing_error(regexp_start, index_);
      }
      // The escaped code point is skipped over, so "\)" does not close the group.
      if (code_point_ == '\\') {
        if (regexp_position + 1 == input_.size()) return process_a_tokenizing_error(regexp_start, index_);
        get_the_next_code_point();
        if (code_point_ >= 0x80) return process_a_tokenizing_error(regexp_start, index_);
        regexp_position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (regexp_position + 1 == input_.size()) return process_a_tokenizing_error(regexp_start, index_);
        const std::size_t temporary_position = next_index_;
        get_the_next_code_point();
        if (code_point_ != '?') return process_a_tokenizing_error(regexp_start, index_);
        // Rewinds so that the '?' is scanned again on the next pass. It is no longer at
        // regexp_start there, so the first-character check does not reject it.
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    if (depth != 0) return process_a_tokenizing_error(regexp_start, index_);
    // The regular expression is ASCII, so bytes count as code points here.
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) return process_a_tokenizing_error(regexp_start, index_);
    // For "(\d+)" the position ends past ')', the start is after '(', and the value is "\d+", with
    // length 3.
    add_token(TokenType::kRegexp, regexp_position, regexp_start, regexp_length);
    return Status::success();
  }

  // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
  void get_the_next_code_point() {
    std::size_t i = next_index_;
    const std::int32_t c = url_detail::decode_utf8(input_, i);
    // decode_utf8 reports a malformed sequence by a negative value, which becomes U+FFFD. It still
    // advances i past the bytes it read.
    code_point_ = c < 0 ? 0xFFFD : static_cast<char32_t>(c);
    next_index_ = i;
  }

  // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_the_next_code_point();
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    // The value is a view of the input, not a copy. index_ is recorded before it is moved to
    // next_position.
    tokens_.push_back(Token{type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
  void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  Status process_a_tokenizing_error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::kStrict) {
      return make_error("invalid pattern syntax at offset " + std::to_string(value_position));
    }
    // The invalid-char token runs from value_position to next_position, and tokenizing continues
    // at next_position.
    add_token_with_default_length(TokenType::kInvalidChar, next_position, value_position);
    return Status::success();
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

bool is_valid_name_code_point(char32_t code_point, bool first) {
  return first ? in_table(kIdentifierStart, code_point) : in_table(kIdentifierPart, code_point);
}

}  // namespace base::url_pattern_detail
