#include "base/url_pattern/component.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/url/url_chars.h"
#include "base/url_pattern/ecmascript_regexp.h"

namespace base::url_pattern_detail {

// A compiled PCRE2 pattern, JIT-compiled where the platform allows.
class Regex {
 public:
  static Result<std::unique_ptr<Regex>> compile(const std::string& pattern, bool ignore_case) {
    // UTF for code points; no UCP, so that \d, \w and \b keep JavaScript's ASCII meaning; a "$"
    // only at the very end; "[^]" as any character; "\u" escapes are rewritten before this.
    std::uint32_t flags =
        PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_ANCHORED | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) flags |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error_code,
                                     &error_offset, nullptr);
    if (code == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error_code, message, sizeof message);
      return make_error("invalid regular expression " + pattern + ": " + reinterpret_cast<const char*>(message));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT support the interpreter serves
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    return std::unique_ptr<Regex>(new Regex(code, captures));
  }

  ~Regex() { pcre2_code_free(code_); }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Runs the pattern on subject; on a match fills groups (offset pairs, PCRE2_UNSET when a group
  // took no part) for group numbers 0 to the capture count. An error when the match stopped at one of
  // the limits below: that input neither matches nor fails to, so nobody may take it for a "no match".
  Result<bool> match(std::string_view subject, std::vector<PCRE2_SIZE>* groups) const {
    MatchData& data = thread_match_data();
    if (data.pairs < captures_ + 1) data.grow(captures_ + 1);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               PCRE2_NO_UTF_CHECK, data.data, data.context);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(rc, message, sizeof message);
      return make_error("matching a URL pattern's regular expression stopped: " +
                        std::string(reinterpret_cast<const char*>(message)));
    }
    if (groups != nullptr) {
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.data);
      groups->assign(ovector, ovector + 2 * (captures_ + 1));
      // Groups past the highest one set are left as they were by earlier matches.
      for (std::size_t k = static_cast<std::size_t>(rc) * 2; k < groups->size(); ++k) (*groups)[k] = PCRE2_UNSET;
    }
    return true;
  }

 private:
  // How far one match may go. PCRE2's own default match limit (10 million) stops inputs that the standard matches,
  // such as "/+/index.html//index.html" against "/:x+/index.html//index.html" without a delimiter, whose nested
  // repetition backtracks a great deal: ten times that still ends within a fraction of a second with the JIT. Its
  // default JIT stack (32 KiB) ends a match on a subject of a few thousand characters; this one grows as needed.
  static constexpr std::uint32_t kMatchLimit = 100'000'000;
  // The interpreter, which serves where the JIT cannot, keeps its backtracking on the heap: 64 MiB of it at most.
  static constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
  static constexpr std::size_t kJitStackStart = 32 * 1024;
  static constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

  // Match data, limits and JIT stack are per thread, so that matching allocates nothing after the first time.
  struct MatchData {
    pcre2_match_data* data = nullptr;
    std::uint32_t pairs = 0;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;

    MatchData() {
      context = pcre2_match_context_create(nullptr);
      if (context == nullptr) return;  // then every match keeps PCRE2's defaults
      pcre2_set_match_limit(context, kMatchLimit);
      pcre2_set_heap_limit(context, kHeapLimitKib);
      jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (jit_stack != nullptr) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
    void grow(std::uint32_t n) {
      pcre2_match_data_free(data);
      data = pcre2_match_data_create(n, nullptr);
      pairs = n;
    }
    ~MatchData() {
      pcre2_match_data_free(data);
      pcre2_match_context_free(context);
      pcre2_jit_stack_free(jit_stack);
    }
  };
  static MatchData& thread_match_data() {
    thread_local MatchData data;
    return data;
  }

  Regex(pcre2_code* code, std::uint32_t captures) : code_(code), captures_(captures) {}

  pcre2_code* code_;
  std::uint32_t captures_;
};

namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (url_detail::ascii_lower(a[i]) != url_detail::ascii_lower(b[i])) return false;
  }
  return true;
}

// The regular expression of a part's matching group, in PCRE2 syntax.
Status append_regexp_value(std::string& result, const Part& part, const Options& options) {
  switch (part.type) {
    case PartType::kSegmentWildcard: result += generate_a_segment_wildcard_regexp(options); break;
    case PartType::kFullWildcard:
      result += kEcmascriptDot;
      result += '*';
      break;
    default: return append_ecmascript_regexp(result, part.value);
  }
  return Status::success();
}

// Writes the regular expression of a part list and the group name of each capturing group that a part
// opens, with the number of that group.
// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
Status generate_a_regular_expression_and_name_list(const std::vector<Part>& part_list, const Options& options,
                                                   std::string& result, std::vector<std::string>& name_list,
                                                   std::vector<int>& group_numbers, std::vector<bool>& group_optional) {
  result = "^";
  for (const Part& part : part_list) {
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        result += escape_a_regexp_string(part.value);
      } else {
        result += "(?:";
        result += escape_a_regexp_string(part.value);
        result += ')';
        result += convert_a_modifier_to_a_string(part.modifier);
      }
      continue;
    }
    name_list.push_back(part.name);
    // The part's own group is the first capturing group it opens.
    group_numbers.push_back(count_capturing_groups(result) + 1);
    group_optional.push_back(part.modifier == PartModifier::kOptional && part.prefix.empty() && part.suffix.empty());
    std::string regexp_value;
    if (Status s = append_regexp_value(regexp_value, part, options); !s) return s;
    const std::string_view modifier = convert_a_modifier_to_a_string(part.modifier);
    const bool repeating = part.modifier == PartModifier::kZeroOrMore || part.modifier == PartModifier::kOneOrMore;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeating) {
        result += '(' + regexp_value + ')';
        result += modifier;
      } else {
        result += "((?:" + regexp_value + ')';
        result += modifier;
        result += ')';
      }
      continue;
    }
    const std::string prefix = escape_a_regexp_string(part.prefix);
    const std::string suffix = escape_a_regexp_string(part.suffix);
    if (!repeating) {
      result += "(?:" + prefix + '(' + regexp_value + ')' + suffix + ')';
      result += modifier;
      continue;
    }
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" +
              suffix + ')';
    if (part.modifier == PartModifier::kZeroOrMore) result += '?';
  }
  result += '$';
  return Status::success();
}

}  // namespace

Component::Component() = default;
Component::Component(Component&&) noexcept = default;
Component& Component::operator=(Component&&) noexcept = default;
Component::~Component() = default;

bool Component::fixed_text_matches(std::string_view input) const {
  return ignore_case_ ? equals_ignoring_ascii_case(input, fixed_text_) : input == fixed_text_;
}

Result<bool> Component::matches(std::string_view input) const {
  switch (shape_) {
    case Shape::kFullWildcard: return true;
    case Shape::kFixedText:
      if (!regex_ || is_ascii(input)) return fixed_text_matches(input);
      break;
    case Shape::kRegexp: break;
  }
  return regex_->match(input, nullptr);
}

Result<std::optional<UrlPatternComponentResult>> Component::exec(std::string_view input) const {
  using Answer = std::optional<UrlPatternComponentResult>;
  UrlPatternComponentResult result;
  result.input = std::string(input);
  if (shape_ == Shape::kFullWildcard) {
    result.groups.emplace_back(group_names_[0], std::string(input));
    return Answer(std::move(result));
  }
  if (shape_ == Shape::kFixedText && (!regex_ || is_ascii(input))) {
    if (!fixed_text_matches(input)) return Answer();
    return Answer(std::move(result));
  }
  std::vector<PCRE2_SIZE> groups;
  const Result<bool> matched = regex_->match(input, &groups);
  if (!matched) return matched.error();
  if (!*matched) return Answer();
  for (std::size_t k = 0; k < group_names_.size(); ++k) {
    const std::size_t number = static_cast<std::size_t>(group_numbers_[k]);
    std::optional<std::string> value;
    if (2 * number + 1 < groups.size() && groups[2 * number] != PCRE2_UNSET &&
        !(group_optional_[k] && groups[2 * number] == groups[2 * number + 1])) {
      value = std::string(input.substr(groups[2 * number], groups[2 * number + 1] - groups[2 * number]));
    }
    result.groups.emplace_back(group_names_[k], std::move(value));
  }
  return Answer(std::move(result));
}

Result<Component> compile_a_component(std::string_view input, EncodingCallback encoding_callback,
                                      const Options& options) {
  Component component;
  component.ignore_case_ = options.ignore_case;
  // The two commonest texts, as parsing them would give them.
  if (input.empty()) {
    component.shape_ = Component::Shape::kFixedText;
    return component;
  }
  if (input == "*") {
    component.shape_ = Component::Shape::kFullWildcard;
    component.pattern_string_ = "*";
    component.group_names_.push_back("0");
    return component;
  }
  Result<std::vector<Part>> part_list = parse_a_pattern_string(input, options, encoding_callback);
  if (!part_list) return part_list.error();
  component.pattern_string_ = generate_a_pattern_string(*part_list, options);
  for (const Part& part : *part_list) {
    if (part.type == PartType::kRegexp) component.has_regexp_groups_ = true;
  }

  const std::vector<Part>& parts = *part_list;
  if (parts.empty()) {
    component.shape_ = Component::Shape::kFixedText;
  } else if (parts.size() == 1 && parts[0].type == PartType::kFixedText && parts[0].modifier == PartModifier::kNone) {
    component.shape_ = Component::Shape::kFixedText;
    component.fixed_text_ = parts[0].value;
  } else if (parts.size() == 1 && parts[0].type == PartType::kFullWildcard &&
             parts[0].modifier == PartModifier::kNone && parts[0].prefix.empty() && parts[0].suffix.empty()) {
    // Canonical component text holds no line terminator, so ".*" takes all of it.
    component.shape_ = Component::Shape::kFullWildcard;
    component.group_names_.push_back(parts[0].name);
    return component;
  }
  if (component.shape_ == Component::Shape::kFixedText && !options.ignore_case) return component;
  std::string regular_expression_string;
  if (Status s = generate_a_regular_expression_and_name_list(*part_list, options, regular_expression_string,
                                                             component.group_names_, component.group_numbers_,
                                                             component.group_optional_);
      !s) {
    return s.error();
  }
  Result<std::unique_ptr<Regex>> regex = Regex::compile(regular_expression_string, options.ignore_case);
  if (!regex) return regex.error();
  component.regex_ = std::move(regex).value();
  return component;
}

Result<bool> protocol_component_matches_a_special_scheme(const Component& protocol_component) {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    const Result<bool> matched = protocol_component.matches(scheme);
    if (!matched || *matched) return matched;
  }
  return false;
}

}  // namespace base::url_pattern_detail
