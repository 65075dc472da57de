#include <gtest/gtest.h>

#include "shell/plugins/updater/updater.h"

namespace {

using nlohmann::json;
namespace up = shell::updater;

base::SemVer v(const char* text) { return base::SemVer::parse(text).value(); }

TEST(UpdaterEndpoint, FillsTemplatesEncodedFormsFirst) {
  struct Case {
    const char* endpoint;
    const char* version;
    const char* kind;
    const char* url;
  };
  const Case cases[] = {
      {"https://u.example/{{target}}/{{arch}}/latest.json", "0.1.0", "unknown",
       "https://u.example/windows/x86_64/latest.json"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/latest.json", "0.1.0", "nsis",
       "https://u.example/windows/x86_64/latest.json"},
      {"https://u.example/{{target}}-{{arch}}/{{bundle_type}}?v={{current_version}}&again={{target}}", "1.2.3-rc.1+b.7",
       "msi", "https://u.example/windows-x86_64/msi?v=1.2.3-rc.1%2Bb.7&again=windows"},
      {"https://u.example/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D", "0.1.0", "unknown",
       "https://u.example/0.1.0/unknown"},
      // Only the exact encoded spelling counts; a lower-case one stays as it is.
      {"https://u.example/%7b%7btarget%7d%7d/{{nope}}", "0.1.0", "nsis",
       "https://u.example/%7b%7btarget%7d%7d/{{nope}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(up::fill_endpoint_template(c.endpoint, v(c.version), c.kind), c.url);
}

TEST(UpdaterEndpoint, EncodedThenPlainInOrder) {
  // A value that itself spells a later variable is replaced again by the later pass, as the order implies.
  base::SemVer version = v("0.1.0");
  EXPECT_EQ(up::fill_endpoint_template("{{bundle_type}}%7B%7Btarget%7D%7D", version, "{{arch}}"), "{{arch}}windows");
  EXPECT_EQ(up::fill_endpoint_template("%7B%7Bbundle_type%7D%7D", version, "{{arch}}"), "x86_64");
}

TEST(UpdaterManifest, Rfc3339Dates) {
  for (const char* good : {"2024-01-31T12:00:00Z", "2024-02-29T23:59:60.123456+05:30", "2023-12-31t00:00:00z",
                           "2020-06-01T00:00:00-00:00", "1999-01-01T01:02:03.0Z"})
    EXPECT_TRUE(up::is_rfc3339_date_time(good)) << good;
  for (const char* bad :
       {"", "2024-01-31", "2024-01-31 12:00:00Z", "2024-01-31T12:00:00", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
        "2024-00-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z",
        "2024-01-01T00:00:61Z", "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00+0530", "2024-01-01T00:00:00+24:00",
        "2024-01-01T00:00:00Z ", "24-01-01T00:00:00Z", "2024-1-01T00:00:00Z", "next tuesday"})
    EXPECT_FALSE(up::is_rfc3339_date_time(bad)) << bad;
}

json entry(const char* url = "https://u.example/p.zip", const char* signature = "c2ln") {
  json e = json::object();
  if (url) e["url"] = url;
  if (signature) e["signature"] = signature;
  return e;
}

TEST(UpdaterManifest, ReadsVersionsWithAliasAndLeadingVs) {
  const std::pair<const char*, const char*> versions[] = {
      {"0.2.0", "0.2.0"}, {"v0.2.0", "0.2.0"}, {"vv0.2.0", "0.2.0"}, {"vvvv1.0.0-rc.1+b", "1.0.0-rc.1+b"}};
  for (const auto& [text, expected] : versions) {
    for (const char* key : {"version", "name"}) {
      auto m = up::read_update_manifest(json{{key, text}, {"platforms", {{"windows-x86_64", entry()}}}});
      ASSERT_TRUE(m.ok()) << key << " " << text << ": " << m.error().message;
      EXPECT_EQ(m->version.to_string(), expected);
    }
  }
  for (const char* bad : {"V0.2.0", "0.2", " v0.2.0", "v", "", "0.2.0v"})
    EXPECT_FALSE(up::read_update_manifest(json{{"version", bad}, {"platforms", json::object()}}).ok()) << bad;
}

TEST(UpdaterManifest, ReadsMembersAndRefusesBadOnes) {
  auto full = up::read_update_manifest(json{{"version", "0.2.0"},
                                            {"notes", "Fixes"},
                                            {"pub_date", "2024-05-01T10:00:00Z"},
                                            {"platforms", {{"windows-x86_64", entry()}, {"linux-x86_64", entry()}}},
                                            {"unrelated", {1, 2}}});
  ASSERT_TRUE(full.ok()) << full.error().message;
  EXPECT_EQ(full->notes, "Fixes");
  EXPECT_EQ(full->pub_date, "2024-05-01T10:00:00Z");
  ASSERT_TRUE(full->platforms);
  EXPECT_EQ(full->platforms->size(), 2u);
  EXPECT_EQ(full->platforms->at("windows-x86_64").url, "https://u.example/p.zip");
  EXPECT_EQ(full->platforms->at("windows-x86_64").signature, "c2ln");

  auto flat =
      up::read_update_manifest(json{{"version", "0.2.0"}, {"url", "https://u.example/all.zip"}, {"signature", "s"}});
  ASSERT_TRUE(flat.ok());
  EXPECT_FALSE(flat->platforms);
  EXPECT_EQ(flat->url, "https://u.example/all.zip");
  auto minimal =
      up::read_update_manifest(json{{"version", "0.2.0"}, {"platforms", json::object()}, {"notes", nullptr}});
  ASSERT_TRUE(minimal.ok());
  EXPECT_FALSE(minimal->notes);
  EXPECT_FALSE(minimal->pub_date);

  const json ok_platforms = {{"windows-x86_64", entry()}};
  const json invalid[] = {
      json::array(),
      json{{"platforms", ok_platforms}},                                           // no version
      json{{"version", 2}, {"platforms", ok_platforms}},                           // not a text
      json{{"version", "0.2.0"}, {"name", "0.2.0"}, {"platforms", ok_platforms}},  // both spellings
      json{{"version", "0.2.0"}, {"pub_date", "yesterday"}, {"platforms", ok_platforms}},
      json{{"version", "0.2.0"}, {"pub_date", "2024-05-01"}, {"platforms", ok_platforms}},
      json{{"version", "0.2.0"}, {"pub_date", 1714557600}, {"platforms", ok_platforms}},
      json{{"version", "0.2.0"}, {"notes", 3}, {"platforms", ok_platforms}},
      json{{"version", "0.2.0"}, {"platforms", {"windows-x86_64"}}},
      // One broken entry spoils the manifest, whatever its key.
      json{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", entry()}, {"darwin-aarch64", entry(nullptr)}}}},
      json{{"version", "0.2.0"},
           {"platforms", {{"windows-x86_64", entry()}, {"linux-x86_64", entry("https://x/", nullptr)}}}},
      json{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", entry("not a url")}}}},
      json{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", "https://u.example/p.zip"}}}},
      json{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", {{"url", "https://x/"}, {"signature", 5}}}}}},
      // Without "platforms", "url" and "signature" are required.
      json{{"version", "0.2.0"}},
      json{{"version", "0.2.0"}, {"url", "https://u.example/all.zip"}},
      json{{"version", "0.2.0"}, {"signature", "s"}},
      json{{"version", "0.2.0"}, {"url", "nope"}, {"signature", "s"}},
  };
  for (const auto& manifest : invalid) EXPECT_FALSE(up::read_update_manifest(manifest).ok()) << manifest.dump();
}

TEST(UpdaterManifest, PlatformKeySearch) {
  EXPECT_EQ(up::platform_keys("unknown"), std::vector<std::string>{"windows-x86_64"});
  EXPECT_EQ(up::platform_keys("nsis"), (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(up::platform_keys("msi"), (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));

  struct Case {
    std::vector<std::string> keys;  // present in "platforms"
    const char* kind;
    const char* chosen;  // nullptr: none
  };
  const Case cases[] = {
      {{"windows-x86_64"}, "unknown", "windows-x86_64"},
      {{"windows-x86_64"}, "nsis", "windows-x86_64"},
      {{"windows-x86_64"}, "msi", "windows-x86_64"},
      {{"windows-x86_64-nsis", "windows-x86_64"}, "nsis", "windows-x86_64-nsis"},
      {{"windows-x86_64-nsis", "windows-x86_64"}, "msi", "windows-x86_64"},
      {{"windows-x86_64-msi", "windows-x86_64-nsis"}, "msi", "windows-x86_64-msi"},
      {{"windows-x86_64-nsis"}, "unknown", nullptr},
      {{"windows-x86_64-msi"}, "nsis", nullptr},
      {{"windows-aarch64", "linux-x86_64", "Windows-x86_64"}, "unknown", nullptr},
  };
  for (const auto& c : cases) {
    json platforms = json::object();
    for (const auto& key : c.keys) platforms[key] = entry(("https://u.example/" + key).c_str());
    auto manifest = up::read_update_manifest(json{{"version", "0.2.0"}, {"platforms", platforms}});
    ASSERT_TRUE(manifest.ok());
    auto chosen = up::choose_package(*manifest, c.kind);
    if (!c.chosen) {
      EXPECT_FALSE(chosen.ok()) << c.kind;
    } else {
      ASSERT_TRUE(chosen.ok()) << c.kind;
      EXPECT_EQ(chosen->url, std::string("https://u.example/") + c.chosen);
    }
  }
  auto flat =
      up::read_update_manifest(json{{"version", "0.2.0"}, {"url", "https://u.example/all.zip"}, {"signature", "s"}});
  auto chosen = up::choose_package(*flat, "nsis");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen->url, "https://u.example/all.zip");
  EXPECT_EQ(chosen->signature, "s");
}

TEST(UpdaterManifest, OnlyStrictlyHigherVersionsAreUpdates) {
  const base::SemVer current = v("0.1.0");
  for (const char* same_or_lower : {"0.1.0", "0.1.0-beta", "0.0.9", "0.1.0-rc.1+build"})
    EXPECT_FALSE(up::is_update(v(same_or_lower), current)) << same_or_lower;
  for (const char* higher : {"0.2.0", "0.1.1", "1.0.0-alpha", "0.1.0+build", "0.1.0+0"})
    EXPECT_TRUE(up::is_update(v(higher), current)) << higher;
  EXPECT_FALSE(up::is_update(v("0.1.0+build.1"), v("0.1.0+build.1")));
  EXPECT_TRUE(up::is_update(v("0.1.0+build.2"), v("0.1.0+build.1")));
  EXPECT_TRUE(up::is_update(v("0.1.0+build.10"), v("0.1.0+build.9")));
}

TEST(UpdaterPackageKind, MarkerReadsAsKind) {
  EXPECT_EQ(up::package_kind(), "unknown");  // as built, nobody patched it
  EXPECT_EQ(up::package_kind_from_marker("__VANDRELITH_PACKAGE_KIND__"), "unknown");
  EXPECT_EQ(up::package_kind_from_marker(std::string("nsis") + std::string(23, '\0')), "nsis");
  EXPECT_EQ(up::package_kind_from_marker(std::string("msi") + std::string(24, '\0')), "msi");
  EXPECT_EQ(up::package_kind_from_marker(std::string("exe") + std::string(24, '\0')), "unknown");
  EXPECT_EQ(up::package_kind_from_marker("nsis_VANDRELITH_PACKAGE_KIND"), "unknown");
  EXPECT_EQ(up::package_kind_from_marker(""), "unknown");
}

}  // namespace
