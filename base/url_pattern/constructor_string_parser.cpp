// Splitting a pattern's constructor string ("https://example.com/:id") into its components.
#include <cstdint>

#include "base/url/url_chars.h"
#include "base/url_pattern/canonicalize.h"
#include "base/url_pattern/component.h"
#include "base/url_pattern/tokenizer.h"
#include "base/url_pattern/url_pattern.h"

namespace base {
namespace {

using url_pattern_detail::Token;
using url_pattern_detail::TokenType;

// Each state except kInit, kAuthority and kDone collects text into the matching field of the
// result.
enum class State : std::uint8_t {
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  // The tokens must index into input, and the parser keeps only a view of that text.
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), token_list_(std::move(tokens)) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
  Result<UrlPatternInit> run() {
    // Each pass looks at one token; a step that sets token_increment_ to 0 stays on the same token
    // for the next pass.
    while (token_index_ < token_list_.size()) {
      token_increment_ = 1;
      if (token_list_[token_index_].type == TokenType::kEnd) {
        // The whole input was scanned without finding a protocol suffix, so the scan restarts from
        // the first token as a relative pattern. "/a?b" becomes pathname "/a" and search "b";
        // leaving kInit records no field.
        if (state_ == State::kInit) {
          // No protocol: a relative pattern, starting at the pathname, search or hash.
          rewind();
          if (is_a_hash_prefix()) {
            change_state(State::kHash, 1);
          } else if (is_a_search_prefix()) {
            change_state(State::kSearch, 1);
          } else {
            change_state(State::kPathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::kAuthority) {
          // No "@": no username or password.
          rewind_and_set_state(State::kHostname);
          token_index_ += token_increment_;
          continue;
        }
        // The end token's input index marks where the last component stops.
        change_state(State::kDone, 0);
        break;
      }
      // Every "{" counts, nested or not, and its matching "}" is the only token inside a group
      // that reaches the switch below.
      if (is_a_group_open()) {
        // Component boundaries never fall inside "{...}".
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_a_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::kInit:
          // Rewinding to the first token makes the protocol state rescan the same text up to the
          // ":".
          if (is_a_protocol_suffix()) rewind_and_set_state(State::kProtocol);
          break;
        case State::kProtocol:
          if (is_a_protocol_suffix()) {
            // A protocol text that fails to compile, or whose match stops at a limit, ends the
            // whole parse with that error.
            if (Status s = compute_protocol_matches_a_special_scheme_flag(); !s) return s.error();
            State next_state = State::kPathname;
            int skip = 1;
            if (next_is_authority_slashes()) {
              next_state = State::kAuthority;
              skip = 3;
            } else if (protocol_matches_a_special_scheme_flag_) {
              // A special scheme without slashes, such as "https:example.com", still has an
              // authority; only the ":" is skipped.
              next_state = State::kAuthority;
            }
            change_state(next_state, skip);
          }
          break;
        case State::kAuthority:
          // A "@" anywhere in the authority means it starts with userinfo, so the scan rewinds and
          // reads it as a username.
          if (is_an_identity_terminator()) {
            rewind_and_set_state(State::kUsername);
          } else if (is_a_pathname_start() || is_a_search_prefix() || is_a_hash_prefix()) {
            rewind_and_set_state(State::kHostname);
          }
          break;
        case State::kUsername:
          // In "user:pass@host" the ":" ends the username and the "@" later ends the password.
          if (is_a_password_prefix()) {
            change_state(State::kPassword, 1);
          } else if (is_an_identity_terminator()) {
            change_state(State::kHostname, 1);
          }
          break;
        case State::kPassword:
          if (is_an_identity_terminator()) change_state(State::kHostname, 1);
          break;
        case State::kHostname:
          if (is_an_ipv6_open()) {
            // Colons between "[" and "]" belong to an IPv6 address, so in "[::1]:8080" only the
            // colon after "]" opens the port.
            ++hostname_ipv6_bracket_depth_;
          } else if (is_an_ipv6_close()) {
            --hostname_ipv6_bracket_depth_;
          } else if (is_a_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
            change_state(State::kPort, 1);
          } else {
            end_host_part();
          }
          break;
        case State::kPort: end_host_part(); break;
        case State::kPathname:
          if (is_a_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_a_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kSearch:
          if (is_a_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kHash:
        case State::kDone: break;
      }
      token_index_ += token_increment_;
    }
    // A host without a port means the default port; "*" has to be written to allow any.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  // Returns null for kInit, kAuthority and kDone, which have no field of their own.
  std::optional<std::string>* field_of(State state) {
    switch (state) {
      case State::kProtocol: return &result_.protocol;
      case State::kUsername: return &result_.username;
      case State::kPassword: return &result_.password;
      case State::kHostname: return &result_.hostname;
      case State::kPort: return &result_.port;
      case State::kPathname: return &result_.pathname;
      case State::kSearch: return &result_.search;
      case State::kHash: return &result_.hash;
      default: return nullptr;
    }
  }

  static bool is_one_of(State state, std::initializer_list<State> states) {
    for (State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  // The hostname and port states end alike: at the pathname's start, or a search or hash prefix.
  void end_host_part() {
    if (is_a_pathname_start()) {
      change_state(State::kPathname, 0);
    } else if (is_a_search_prefix()) {
      change_state(State::kSearch, 1);
    } else if (is_a_hash_prefix()) {
      change_state(State::kHash, 1);
    }
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, int skip) {
    // The component ends at the current token, which is not part of it.
    if (std::optional<std::string>* field = field_of(state_)) *field = make_a_component_string();
    if (state_ != State::kInit && new_state != State::kDone) {
      using enum State;
      // A protocol or userinfo followed directly by a port, path, search or hash has an empty
      // hostname, for instance "mailto:x".
      if (is_one_of(state_, {kProtocol, kAuthority, kUsername, kPassword}) &&
          is_one_of(new_state, {kPort, kPathname, kSearch, kHash}) && !result_.hostname) {
        result_.hostname = "";
      }
      if (is_one_of(state_, {kProtocol, kAuthority, kUsername, kPassword, kHostname, kPort}) &&
          is_one_of(new_state, {kSearch, kHash}) && !result_.pathname) {
        result_.pathname = protocol_matches_a_special_scheme_flag_ ? "/" : "";
      }
      if (is_one_of(state_, {kProtocol, kAuthority, kUsername, kPassword, kHostname, kPort, kPathname}) &&
          new_state == kHash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    // The skipped tokens (":", "//", "?" or "#") belong to no component.
    token_index_ += static_cast<std::size_t>(skip);
    component_start_ = token_index_;
    // Zero keeps run() on the new component's first token for the next pass.
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    // Scanning restarts at the current component's first token, which the next pass reads again.
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  const Token& get_a_safe_token(std::size_t index) const {
    // Lookahead past the end yields the last token, so checks at token_index_ + 1 and + 2 never
    // read beyond the list.
    if (index < token_list_.size()) return token_list_[index];
    return token_list_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = get_a_safe_token(index);
    // A token counts only as literal text: the same character as a name, regexp or modifier token
    // does not match.
    if (token.value != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }

  // https://urlpattern.spec.whatwg.org/#is-a-protocol-suffix
  bool is_a_protocol_suffix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
  bool next_is_authority_slashes() const {
    return is_a_non_special_pattern_char(token_index_ + 1, "/") && is_a_non_special_pattern_char(token_index_ + 2, "/");
  }

  // https://urlpattern.spec.whatwg.org/#is-an-identity-terminator
  bool is_an_identity_terminator() const { return is_a_non_special_pattern_char(token_index_, "@"); }

  // https://urlpattern.spec.whatwg.org/#is-a-password-prefix
  bool is_a_password_prefix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#is-a-port-prefix
  bool is_a_port_prefix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#is-a-pathname-start
  bool is_a_pathname_start() const { return is_a_non_special_pattern_char(token_index_, "/"); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
  bool is_a_search_prefix() const {
    if (is_a_non_special_pattern_char(token_index_, "?")) return true;
    // Reads the token directly; run() only calls this while token_index_ is inside the list.
    if (token_list_[token_index_].value != "?") return false;
    // A "?" at the very start has nothing to modify, so it is a search prefix whatever its token
    // type.
    if (token_index_ == 0) return true;
    // A "?" after a group is its modifier.
    const Token& previous_token = get_a_safe_token(token_index_ - 1);
    // "/:id?" makes ":id" optional rather than starting a search.
    return previous_token.type != TokenType::kName && previous_token.type != TokenType::kRegexp &&
           previous_token.type != TokenType::kClose && previous_token.type != TokenType::kAsterisk;
  }

  // https://urlpattern.spec.whatwg.org/#is-a-hash-prefix
  bool is_a_hash_prefix() const { return is_a_non_special_pattern_char(token_index_, "#"); }

  // https://urlpattern.spec.whatwg.org/#is-a-group-open
  bool is_a_group_open() const { return token_list_[token_index_].type == TokenType::kOpen; }

  // https://urlpattern.spec.whatwg.org/#is-a-group-close
  bool is_a_group_close() const { return token_list_[token_index_].type == TokenType::kClose; }

  // https://urlpattern.spec.whatwg.org/#is-an-ipv6-open
  bool is_an_ipv6_open() const { return is_a_non_special_pattern_char(token_index_, "["); }

  // https://urlpattern.spec.whatwg.org/#is-an-ipv6-close
  bool is_an_ipv6_close() const { return is_a_non_special_pattern_char(token_index_, "]"); }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string make_a_component_string() const {
    const Token& token = token_list_[token_index_];
    const std::size_t component_start_input_index = get_a_safe_token(component_start_).index;
    const std::size_t end_index = token.index;
    // A component that starts at or after the current token is empty, as when a change of state
    // comes right after a skip.
    if (end_index <= component_start_input_index) return std::string();
    return std::string(input_.substr(component_start_input_index, end_index - component_start_input_index));
  }

  // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
  Status compute_protocol_matches_a_special_scheme_flag() {
    // The text so far is compiled as a pattern, so "http{s}?" counts as special because it matches
    // "http".
    const std::string protocol_string = make_a_component_string();
    Result<url_pattern_detail::Component> protocol_component = url_pattern_detail::compile_a_component(
        protocol_string, url_pattern_detail::canonicalize_a_protocol, url_pattern_detail::kDefaultOptions);
    if (!protocol_component) return protocol_component.error();
    const Result<bool> special = url_pattern_detail::protocol_component_matches_a_special_scheme(*protocol_component);
    if (!special) return special.error();
    // The flag is only ever set, never cleared.
    if (*special) protocol_matches_a_special_scheme_flag_ = true;
    return Status::success();
  }

  // The text the tokens' indices point into; it has to outlive the parser.
  std::string_view input_;
  std::vector<Token> token_list_;
  UrlPatternInit result_;
  // Token index where the current component's text begins.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // How far run() moves after each pass; change_state and rewind set it to 0.
  std::size_t token_increment_ = 1;
  // Nesting depth of "{" groups; while above 0 no component boundary is taken.
  int group_depth_ = 0;
  // Counts "[" minus "]" seen in the hostname; a port prefix counts only at 0.
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_a_special_scheme_flag_ = false;
  State state_ = State::kInit;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view raw_input) {
  std::string input;
  // Invalid UTF-8 is replaced before tokenizing, so the tokens' indices point into the replaced
  // text.
  if (url_detail::is_valid_utf8(raw_input)) {
    input.assign(raw_input);
  } else {
    url_detail::append_utf8_with_replacement(input, raw_input);
  }
  Result<std::vector<Token>> tokens = url_pattern_detail::tokenize(input, url_pattern_detail::TokenizePolicy::kLenient);
  if (!tokens) return tokens.error();
  // The parser views input, which lives until run() returns; the result holds copies of its
  // substrings.
  return ConstructorStringParser(input, std::move(tokens).value()).run();
}

}  // namespace base
