/*
 * Fills a fresh generated context record with build_generated_context and an embedded asset
 * provider, then checks what the builder put in it: the default window icon, the page API script
 * list, the asset provider, the package details and the command authority. Several fields are
 * checked by comparing addresses, which shows that they point at constant data instead of holding
 * copies. Each test calls build() on its own, so no record is shared between tests. The
 * package-details tests call make_package_details directly to show that a malformed version text
 * raises base::Panic with the text in its message.
 */
#include "context/generated_context_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/panic.h"
#include "base/semver.h"
#include "context/api_scripts.h"
#include "context/default_window_icon.h"
#include "context/package_details.h"

namespace {

// Returns the record by value. The local provider dies here, yet a later test still reads assets
// through record.asset_provider, so the record cannot depend on this local object.
shell::GeneratedContext build() {
  context::EmbeddedAssetProvider provider;
  shell::GeneratedContext record;
  context::build_generated_context(record, provider);
  return record;
}

TEST(GeneratedContext, HoldsTheDefaultWindowIconAndNoOtherPicture) {
  const shell::GeneratedContext record = build();

  ASSERT_TRUE(record.default_window_icon.has_value());
  const shell::RgbaImage& icon = *record.default_window_icon;
  EXPECT_EQ(icon.width(), 16u);
  EXPECT_EQ(icon.height(), 16u);
  // 16 x 16 pixels at four bytes each gives 16 * 16 * 4 = 1024 bytes.
  ASSERT_EQ(icon.rgba().size(), 1024u);
  // The record refers to the constant pixels where they lie; it does not copy them.
  EXPECT_TRUE(icon.is_borrowed());
  // Comparing addresses rather than contents is what proves the borrow; an equal copy held
  // elsewhere would fail here.
  EXPECT_EQ(icon.rgba().data(), context::kDefaultWindowIconRgba);

  EXPECT_FALSE(record.tray_icon.has_value());
  EXPECT_FALSE(record.application_icon_bytes.has_value());
}

TEST(GeneratedContext, DefaultWindowIconCornersAreFullyTransparent) {
  const auto pixels = context::default_window_icon().rgba();
  // Pixel (x, y) starts at byte (y * 16 + x) * 4 of the top-down rows, and + 3 picks its alpha.
  // For example, (15, 15) gives (240 + 15) * 4 + 3 = 1023, the last byte.
  auto alpha = [&](std::size_t x, std::size_t y) { return pixels[(y * 16 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(15, 0), 0);
  EXPECT_EQ(alpha(0, 15), 0);
  EXPECT_EQ(alpha(15, 15), 0);
  // Pixel (8, 8) reads byte (128 + 8) * 4 + 3 = 547.
  EXPECT_EQ(alpha(8, 8), 255) << "the emblem fills the middle";
}

TEST(GeneratedContext, CarriesTheStarterPageAndTheSixPageApiScripts) {
  const shell::GeneratedContext record = build();

  // The global page API object is on: the record refers to the constant list of six.
  ASSERT_TRUE(record.api_script_list.has_value());
  EXPECT_EQ(record.api_script_list->size(), 6u);
  // An equal data pointer means the record holds the constant list itself, not six equal strings
  // copied elsewhere.
  EXPECT_EQ(record.api_script_list->data(), context::api_script_list().data());

  EXPECT_FALSE(record.command_authority.has_app_manifest);

  ASSERT_NE(record.asset_provider, nullptr);
  // dynamic_cast yields null if asset_provider holds any other provider type, and the next
  // assertion turns that into a failure.
  const auto* provider = dynamic_cast<const context::EmbeddedAssetProvider*>(record.asset_provider.get());
  ASSERT_NE(provider, nullptr) << "the heap object is the provider that was passed in";
  EXPECT_TRUE(provider->asset_get("/index.html").has_value());
  EXPECT_EQ(provider->asset_iter().size(), 5u);
  EXPECT_EQ(provider->asset_csp_hashes("/index.html").size(), 1u);
}

TEST(GeneratedContext, PackageVersionIsTheConfigurationVersionParsed) {
  const shell::GeneratedContext record = build();
  const base::SemVer& version = record.package_details.version;

  EXPECT_EQ(version.major, 0u);
  EXPECT_EQ(version.minor, 1u);
  EXPECT_EQ(version.patch, 0u);
  EXPECT_TRUE(version.pre_release.empty());
  EXPECT_TRUE(version.build_metadata.empty());
  EXPECT_EQ(version.to_string(), "0.1.0");

  ASSERT_TRUE(record.configuration.version.has_value());
  // Parsing the configuration's version text again ties package_details.version to the
  // configuration rather than to a separate constant.
  auto configured = base::SemVer::parse(*record.configuration.version);
  ASSERT_TRUE(configured.ok()) << configured.error().message;
  EXPECT_EQ(version, *configured);
}

TEST(GeneratedContext, PackageNameAndBuildPackageNameAreNotInterchanged) {
  const shell::PackageDetails details = build().package_details;
  EXPECT_EQ(details.name, "Vandrelith Cloud");
  EXPECT_EQ(details.build_package_name, "vandrelith-cloud-desktop");
  // 24 is the character count of the expected text above.
  EXPECT_EQ(details.build_package_name.size(), 24u);
  // The three constant texts are referred to, not copied.
  EXPECT_EQ(details.authors.data(), context::kPackageAuthors.data());
  EXPECT_EQ(details.description.data(), context::kPackageDescription.data());
  EXPECT_EQ(details.build_package_name.data(), context::kBuildPackageName.data());
  EXPECT_FALSE(details.authors.empty());
  EXPECT_FALSE(details.description.empty());
}

TEST(PackageDetails, VersionTextThatIsNotASemanticVersionPanics) {
  // Each text breaks a different semantic-version rule: too few parts, too many parts, a leading
  // zero, an empty pre-release after '-', a prefix letter, and empty input. SCOPED_TRACE names the
  // text that failed.
  for (const char* text : {"0.1", "0.1.0.0", "01.1.0", "0.1.0-", "v0.1.0", ""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(context::make_package_details(text), base::Panic);
  }
}

TEST(PackageDetails, PanicMessageNamesTheText) {
  try {
    context::make_package_details("0.1");
    // This line is reached only if no exception was thrown; FAIL() ends the test body.
    FAIL() << "expected a panic";
  } catch (const base::Panic& panic) {
    // The message must contain the text inside double quotes, so a message that omits the text, or
    // gives it without quotes, does not pass.
    EXPECT_NE(std::string(panic.what()).find("\"0.1\""), std::string::npos) << panic.what();
  }
}

}  // namespace

// Outside the anonymous namespace, unlike the other tests, but gtest registers it the same way. No
// denied command or per-command scope comes out of the manifests, and the one global scope is
// keyed by the opener.
TEST(GeneratedContext, HoldsTheCommandAuthorityResolvedFromTheFifteenManifests) {
  const shell::GeneratedContext record = build();
  const shell::CommandAuthority& authority = record.command_authority;

  EXPECT_EQ(authority.manifest_table.size(), 15u);
  EXPECT_EQ(authority.allowed_command_table.size(), 117u);
  EXPECT_TRUE(authority.denied_command_table.empty());
  EXPECT_TRUE(authority.command_scope_table.empty());
  ASSERT_EQ(authority.global_scope_table.size(), 1u);
  EXPECT_TRUE(authority.global_scope_table.contains("opener"));
  EXPECT_FALSE(authority.has_app_manifest);
}
