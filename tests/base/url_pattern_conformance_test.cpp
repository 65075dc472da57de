// Runs every case of the web-platform-tests URL pattern data (urlpatterntestdata.json): the
// constructor-string and object forms, with base URLs, options, component values and match results.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "base/url_pattern/url_pattern.h"

namespace {

using base::UrlPattern;
using base::UrlPatternComponentResult;
using base::UrlPatternInit;
using base::UrlPatternResult;
using nlohmann::json;

// The eight components in URL order. Both pattern strings and match results are compared over this
// list.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// Returns nullptr for any other key, so init_from skips keys that are not fields.
std::optional<std::string>* init_field(UrlPatternInit& init, std::string_view name) {
  if (name == "protocol") return &init.protocol;
  if (name == "username") return &init.username;
  if (name == "password") return &init.password;
  if (name == "hostname") return &init.hostname;
  if (name == "port") return &init.port;
  if (name == "pathname") return &init.pathname;
  if (name == "search") return &init.search;
  if (name == "hash") return &init.hash;
  if (name == "baseURL") return &init.base_url;
  return nullptr;
}

UrlPatternInit init_from(const json& object) {
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    // A non-string value makes nlohmann's get throw, which ends the test with an error.
    if (std::optional<std::string>* field = init_field(init, key)) *field = value.get<std::string>();
  }
  return init;
}

// Any other name falls through to hash; callers pass only names from kComponents.
std::string_view pattern_component(const UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& result, std::string_view name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// Returns false for anything that is not an array, including the null json used when a case has no
// exactly_empty_components.
bool contains(const json& list, std::string_view name) {
  if (!list.is_array()) return false;
  for (const json& item : list) {
    if (item == name) return true;
  }
  return false;
}

// What the browser's URL getters give for a component of a base URL, without separators.
std::string base_url_component(const base::Url& url, std::string_view name) {
  if (name == "protocol") return std::string(url.scheme());
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "hostname") return std::string(url.host());
  // The port is printed in decimal, or is empty when the URL has none.
  if (name == "port") return url.port() ? std::to_string(*url.port()) : "";
  if (name == "pathname") return std::string(url.pathname());
  if (name == "search") return std::string(url.query().value_or(""));
  return std::string(url.fragment().value_or(""));
}

// Creates the pattern from the case's arguments; nullopt (with why set) when the arguments are of
// a form that the interface cannot take, which a browser answers with a TypeError.
std::optional<base::Result<UrlPattern>> create(const json& args, std::string& why) {
  std::optional<std::string> base_url;
  base::UrlPatternOptions options;
  bool saw_options = false;
  for (std::size_t k = 1; k < args.size(); ++k) {
    if (args[k].is_string() && !saw_options && k == 1) {
      base_url = args[k].get<std::string>();
    } else if (args[k].is_object()) {
      options.ignore_case = args[k].value("ignoreCase", false);
      saw_options = true;
    } else {
      why = "arguments in an order the interface does not take";
      return std::nullopt;
    }
  }
  // With no arguments the pattern is built from an empty UrlPatternInit.
  if (args.empty()) return UrlPattern::create(UrlPatternInit{}, options);
  if (args[0].is_string()) {
    return UrlPattern::create(args[0].get<std::string>(), base_url, options);
  }
  // An object pattern together with a base URL string argument is refused rather than built.
  if (base_url) {
    why = "components together with a base URL argument";
    return std::nullopt;
  }
  return UrlPattern::create(init_from(args[0]), options);
}

std::string check_case(const json& test) {
  std::ostringstream problems;
  const json& args = test.at("pattern");
  std::string why;
  const std::optional<base::Result<UrlPattern>> created = create(args, why);
  // With "error" expected, either a refused argument form or a failed construction passes.
  const bool expect_error = test.contains("expected_obj") && test.at("expected_obj") == "error";
  if (!created) {
    if (!expect_error) problems << "pattern not expressible (" << why << ") but should construct; ";
    return problems.str();
  }
  if (expect_error) {
    if (created->ok()) problems << "constructed but should fail; ";
    return problems.str();
  }
  if (!created->ok()) return "failed to construct: " + created->error().message;
  const UrlPattern& pattern = created->value();

  // The expected value of each component, as the data's harness derives it.
  const json expected_obj = test.value("expected_obj", json::object());
  // A null json here makes contains() answer false for every name.
  const json& empties = test.contains("exactly_empty_components") ? test.at("exactly_empty_components") : json();
  // A base URL gives the components that the pattern leaves out, as long as it gives none that
  // comes before them in URL order.
  std::optional<base::Url> base_url;
  const bool is_object = !args.empty() && args[0].is_object();
  if (is_object && args[0].contains("baseURL")) {
    base_url = base::Url::parse(args[0].at("baseURL").get<std::string>());
  } else if (args.size() > 1 && args[1].is_string()) {
    base_url = base::Url::parse(args[1].get<std::string>());
  }
  // Returns true when an object pattern gives a component that comes before name in the order
  // below. With {pathname: "/x", baseURL: ...}, "search" finds pathname given first and so expects
  // "*", while "hostname" reaches itself first and takes the base URL's host.
  const auto earlier_given = [&](std::string_view name) {
    static const std::vector<std::string> order = {"protocol", "hostname", "port", "pathname", "search", "hash"};
    if (!is_object) return false;
    for (const std::string& earlier : order) {
      if (earlier == name) return false;
      if (args[0].contains(earlier)) return true;
    }
    return false;
  };
  // Each component's expected value is taken in order from expected_obj, the exactly-empty list,
  // the pattern object, the base URL, and finally "*".
  for (const char* name : kComponents) {
    std::string expected;
    const bool credential = std::string_view(name) == "username" || std::string_view(name) == "password";
    if (expected_obj.contains(name)) {
      expected = expected_obj.at(name).get<std::string>();
    } else if (contains(empties, name)) {
      expected = "";
    } else if (is_object && args[0].contains(name)) {
      expected = args[0].at(name).get<std::string>();
    } else if (base_url && !credential && !earlier_given(name)) {
      expected = base_url_component(*base_url, name);
    } else {
      expected = "*";
    }
    if (pattern_component(pattern, name) != expected) {
      problems << name << ": got \"" << pattern_component(pattern, name) << "\" want \"" << expected << "\"; ";
    }
  }

  if (!test.contains("inputs")) return problems.str();
  const json& inputs = test.at("inputs");
  std::optional<UrlPatternResult> result;
  bool not_expressible = false;
  // Every case of the data is answered: a match stopped at an engine limit is a problem here.
  const auto take = [&](base::Result<std::optional<UrlPatternResult>> exec, const base::Result<bool>& test) {
    if (!exec.ok() || !test.ok()) {
      problems << "matching failed: " << (exec.ok() ? test.error() : exec.error()).message << "; ";
      return;
    }
    result = std::move(*exec);
    if (*test != result.has_value()) problems << "test and exec differ; ";
  };
  if (inputs.empty()) {
    // With no inputs, both exec and test run against an empty UrlPatternInit.
    take(pattern.exec(UrlPatternInit{}), pattern.test(UrlPatternInit{}));
  } else if (inputs[0].is_string()) {
    std::optional<std::string> input_base;
    if (inputs.size() > 1) input_base = inputs[1].get<std::string>();
    take(pattern.exec(inputs[0].get<std::string>(), input_base),
         pattern.test(inputs[0].get<std::string>(), input_base));
  } else if (inputs.size() > 1) {
    not_expressible = true;  // components with a base URL argument
  } else {
    take(pattern.exec(init_from(inputs[0])), pattern.test(init_from(inputs[0])));
  }
  const json& expected_match = test.at("expected_match");
  // An input form that cannot be expressed must coincide with an expected "error", and each
  // without the other is reported. A matching error from take also ends here with an extra
  // mismatch note.
  if (not_expressible || expected_match == "error") {
    if (!(not_expressible && expected_match == "error")) problems << "match input form mismatch; ";
    return problems.str();
  }
  if (expected_match.is_null()) {
    if (result) problems << "matched but should not; ";
    return problems.str();
  }
  // Problems already found are kept in front of the final message.
  if (!result) return problems.str() + "did not match but should";
  for (const char* name : kComponents) {
    json expected;
    if (expected_match.contains(name)) {
      expected = expected_match.at(name);
    } else {
      // A component absent from expected_match is expected to have empty input and group "0" set
      // to "". For a component listed as exactly empty, the groups object is empty instead.
      expected = {{"input", ""}, {"groups", json::object()}};
      if (!contains(empties, name)) expected["groups"]["0"] = "";
    }
    const UrlPatternComponentResult& actual = result_component(*result, name);
    if (actual.input != expected.at("input").get<std::string>()) {
      problems << name << " input: got \"" << actual.input << "\" want " << expected.at("input") << "; ";
    }
    json groups = json::object();
    // Unmatched optional groups become JSON null so they compare equal to the nulls in the data.
    for (const auto& [group, value] : actual.groups) groups[group] = value ? json(*value) : json(nullptr);
    if (groups != expected.at("groups")) {
      problems << name << " groups: got " << groups.dump() << " want " << expected.at("groups").dump() << "; ";
    }
  }
  return problems.str();
}

// The data holds lone surrogates, which web pages pass as U+FFFD (strings reach the interface as
// Unicode scalar values) and which the JSON parser refuses: they become U+FFFD here.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto unit_at = [&text](std::size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stoi(text.substr(i + 2, 4), nullptr, 16);
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const int unit = unit_at(i);
    if (unit < 0) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = unit_at(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // A high surrogate followed by a low one is a valid pair, and its 12 characters are kept.
        out.append(text, i, 12);
        i += 12;
        continue;
      }
    }
    out += (unit >= 0xD800 && unit <= 0xDFFF) ? std::string("\\uFFFD") : text.substr(i, 6);
    i += 6;
  }
  return out;
}

TEST(UrlPatternConformance, AllCasesPass) {
  const std::string path = std::string(VANDRELITH_WPT_DIR) + "/urlpatterntestdata.json";
  std::ifstream file(path);
  if (!file) GTEST_SKIP() << "URL pattern conformance data not found at " << path;
  std::stringstream text;
  text << file.rdbuf();
  const json cases = json::parse(replace_lone_surrogates(text.str()));
  int passed = 0;
  int failed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string problems = check_case(cases[i]);
    if (problems.empty()) {
      ++passed;
    } else {
      ++failed;
      // The index and the whole case are printed so a failure can be traced to its entry in the
      // data.
      ADD_FAILURE() << "case " << i << " " << cases[i].dump() << "\n  " << problems;
    }
  }
  std::cout << passed << " of " << cases.size() << " URL pattern cases pass\n";
  // Every case must pass; the count printed above is only for reading.
  EXPECT_EQ(failed, 0);
}

}  // namespace
