// Runs every case of the web-platform-tests URL data (urltestdata.json) through Url::parse.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "base/url/url.h"

namespace {

using base::Url;
using nlohmann::json;

// Returns an empty string when the URL has no port, which is how the data writes a default or
// absent port.
std::string port_text(const Url& url) { return url.port() ? std::to_string(*url.port()) : std::string(); }

// Returns what went wrong with one case, or the empty string when it passes.
std::string check_case(const json& test) {
  const std::string input = test.at("input").get<std::string>();
  // A case without "failure" must parse.
  const bool expect_failure = test.value("failure", false);
  std::ostringstream problems;

  std::optional<Url> base;
  const bool has_base = test.contains("base") && test.at("base").is_string();
  if (has_base) {
    base = Url::parse(test.at("base").get<std::string>());
    // When the base itself does not parse, the case passes only if failure was expected, and
    // nothing else is checked.
    if (!base) {
      if (!expect_failure) problems << "base does not parse; ";
      return problems.str();
    }
  }
  const std::optional<Url> url = Url::parse(input, base ? &*base : nullptr);
  if (expect_failure) {
    if (url) problems << "parsed as " << url->href() << " but should fail; ";
    // A case with "relativeTo" must also fail when parsed with no base at all.
    if (test.contains("relativeTo")) {
      const std::optional<Url> alone = Url::parse(input);
      if (alone) problems << "parsed without a base as " << alone->href() << "; ";
    }
    return problems.str();
  }
  if (!url) return "failed to parse";

  const auto expect = [&](const char* key, std::string_view actual) {
    // Only the fields present in the case are compared.
    if (!test.contains(key)) return;
    const std::string expected = test.at(key).get<std::string>();
    if (expected != actual) {
      problems << key << ": got \"" << actual << "\" want \"" << expected << "\"; ";
    }
  };
  expect("href", url->href());
  expect("protocol", url->protocol());
  expect("username", url->username());
  expect("password", url->password());
  // The data's "host" includes the port, hence host_with_port rather than hostname.
  expect("host", url->host_with_port());
  expect("hostname", url->hostname());
  expect("port", port_text(*url));
  expect("pathname", url->pathname());
  expect("search", url->search());
  expect("hash", url->hash());
  expect("origin", url->origin());

  // Parsing the serialization again gives it back unchanged.
  const std::optional<Url> again = Url::parse(url->href());
  // A serialization that does not parse back, or parses to different text, is reported even when
  // every field matched.
  if (!again) {
    problems << "href does not parse again; ";
  } else if (again->href() != url->href()) {
    problems << "href parses again as " << again->href() << "; ";
  }
  return problems.str();
}

TEST(UrlConformance, EveryCaseOfUrlTestData) {
  const std::string path = std::string(VANDRELITH_WPT_DIR) + "/urltestdata.json";
  std::ifstream file(path, std::ios::binary);
  // GTEST_SKIP leaves the test body, so missing data gives a skip rather than a failure.
  if (!file) GTEST_SKIP() << "URL conformance data not found at " << path;
  const json cases = json::parse(file);

  int total = 0;
  int passed = 0;
  for (const json& test : cases) {
    // Entries that are not objects are counted neither as passed nor as total.
    if (!test.is_object()) continue;  // a comment
    ++total;
    const std::string problems = check_case(test);
    if (problems.empty()) {
      ++passed;
    } else {
      // ADD_FAILURE is non-fatal, so the loop goes on and every failing case is listed.
      ADD_FAILURE() << "input " << test.at("input").dump() << " base "
                    << (test.contains("base") ? test.at("base").dump() : "null") << ": " << problems;
    }
  }
  std::cout << "URL conformance: " << passed << " of " << total << " cases pass\n";
  RecordProperty("passed", passed);
  RecordProperty("total", total);
  // An empty or comment-only data file would otherwise pass with no cases run.
  EXPECT_GT(total, 0);
}

}  // namespace
