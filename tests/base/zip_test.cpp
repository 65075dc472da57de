/*
 * Tests the zip extractor at two levels: entry_path turns one archive entry name into folder
 * components or refuses it, and extract_archive unpacks a whole archive built by make_zip into a
 * target folder. The ZipExtract fixture gives each test a fresh temporary parent with an empty
 * target inside it, so expect_nothing_outside can check that a refused extraction left nothing
 * beside target. Together the tests require three things of extract_archive. Escaping names and
 * links must be refused with target left empty. Written files and folders must get owner-only
 * modes whatever the archive says. Broken data or two entries that reach one path must fail the
 * call.
 */
#include "base/zip/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::make_zip;
using test_support::read_file;

// An empty components vector marks a name that must be refused, so an accepted name that splits
// into nothing cannot be written as a case here.
TEST(ZipEntryPath, KeepsNamesInsideTheirFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> components;  // empty: refused
  };
  // The cases pin the rules. Both '/' and '\\' separate, and '.' parts and the empty parts between
  // doubled separators are dropped. Dots inside a name ("a..b", "..c") are plain characters. A
  // '..' part, a leading separator, a drive letter with or without a slash, or a name that leaves
  // no parts is refused. "a/.." is refused even though it stays inside the folder, so '..' is
  // never resolved against earlier parts.
  const Case cases[] = {
      {"setup.exe", {"setup.exe"}},
      {"dir/sub/file.txt", {"dir", "sub", "file.txt"}},
      {"dir/", {"dir"}},
      {"./a//b", {"a", "b"}},
      {"dir\\file", {"dir", "file"}},
      {"a..b/..c", {"a..b", "..c"}},
      {"..", {}},
      {"../evil", {}},
      {"a/../../evil", {}},
      {"a/..", {}},
      {"..\\evil", {}},
      {"/etc/passwd", {}},
      {"\\evil", {}},
      {"C:/evil", {}},
      {"c:evil", {}},
      {"", {}},
      {"./", {}},
  };
  for (const auto& c : cases) {
    auto path = base::zip::entry_path(c.name);
    if (c.components.empty()) {
      EXPECT_FALSE(path.ok()) << c.name;
    } else {
      // ASSERT leaves the test on failure, so *path below is never read from a failed result.
      ASSERT_TRUE(path.ok()) << c.name;
      EXPECT_EQ(*path, c.components) << c.name;
    }
  }
}

// parent_ is a fresh temporary folder and target_ an empty folder inside it, so an entry escaping
// through '..' would land in parent_, where expect_nothing_outside sees it.
class ZipExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = test_support::make_temp_dir("zip-extract");
    target_ = parent_ + "/target";
    fs::create_directory(target_);
  }
  // Removes parent_ with everything under it, including anything written beside target_.
  void TearDown() override { fs::remove_all(parent_); }
  // Nothing but the (empty or not) target folder exists beside it.
  void expect_nothing_outside() { EXPECT_EQ(test_support::list_dir(parent_), std::vector<std::string>{"target"}); }
  std::string parent_, target_;
};

// Mode 493 is 0755 in octal, and the stored entry skips compression. deep/er/file.bin has no
// folder entries of its own, so the extractor must create deep/ and deep/er/ by itself.
TEST_F(ZipExtract, WritesFilesAndFoldersPrivately) {
  std::string archive = make_zip(R"([
    {"name": "setup.exe", "data": "#!/bin/sh\n", "mode": 493},
    {"name": "docs/", "mode": 493},
    {"name": "docs/readme.txt", "data": "hello", "method": "store"},
    {"name": "deep/er/file.bin", "data": "0123456789012345678901234567890123456789"}
  ])");
  ASSERT_TRUE(base::zip::extract_archive(archive, target_).ok());
  EXPECT_EQ(read_file(target_ + "/setup.exe"), "#!/bin/sh\n");
  EXPECT_EQ(read_file(target_ + "/docs/readme.txt"), "hello");
  EXPECT_EQ(read_file(target_ + "/deep/er/file.bin"), "0123456789012345678901234567890123456789");
  struct stat info;
  ASSERT_EQ(stat((target_ + "/setup.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // the archive's mode bits are not taken over
  // deep/er was never listed in the archive, yet this implied folder must also get 0700.
  ASSERT_EQ(stat((target_ + "/deep/er").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// In the first four archives a harmless entry comes before the escaping one, so finding target_
// empty afterwards shows every name is checked before the first write. The two link cases must
// fail as well: a link to ".." used as the folder of a later entry, and a link with an absolute
// target.
TEST_F(ZipExtract, RefusesEscapingEntriesBeforeWritingAnything) {
  const char* archives[] = {
      R"([{"name": "good.txt", "data": "x"}, {"name": "../escaped.txt", "data": "x"}])",
      R"([{"name": "good.txt", "data": "x"}, {"name": "sub/../../escaped.txt", "data": "x"}])",
      R"([{"name": "good.txt", "data": "x"}, {"name": "/tmp/escaped.txt", "data": "x"}])",
      R"([{"name": "good.txt", "data": "x"}, {"name": "..\\escaped.txt", "data": "x"}])",
      R"([{"name": "link", "data": "..", "symlink": true}, {"name": "link/escaped.txt", "data": "x"}])",
      R"([{"name": "setup.exe", "data": "/etc/passwd", "symlink": true}])",
  };
  for (const char* entries : archives) {
    auto extracted = base::zip::extract_archive(make_zip(entries), target_);
    EXPECT_FALSE(extracted.ok()) << entries;
    // Each refused archive must leave target_ empty, which also lets the next case start from a
    // clean folder.
    EXPECT_TRUE(fs::is_empty(target_)) << entries;
    expect_nothing_outside();
  }
}

TEST_F(ZipExtract, FailsOnBrokenArchivesAndDuplicates) {
  std::string archive = make_zip(R"([{"name": "a.txt", "data": "some text that deflates some text"}])");
  // Half an archive loses its end, and the second input is a short text that only looks like the
  // start of an entry; both must fail.
  EXPECT_FALSE(base::zip::extract_archive(archive.substr(0, archive.size() / 2), target_).ok());
  EXPECT_FALSE(base::zip::extract_archive("PK\x03\x04 not really", target_).ok());

  std::string corrupt = archive;
  // XOR with 0x55 changes a byte two places into the entry's data, so the stored stream no longer
  // matches what was written, and extraction must fail.
  std::size_t data = corrupt.find("a.txt") + 5;  // the first byte after the local header's name
  corrupt[data + 2] ^= 0x55;
  EXPECT_FALSE(base::zip::extract_archive(corrupt, target_).ok());
  // The corrupt entry may have left a partial file, so target_ is recreated empty before the
  // duplicate checks.
  fs::remove_all(target_);
  fs::create_directory(target_);

  // Two entries of one name: which one would be the installer is not clear.
  EXPECT_FALSE(base::zip::extract_archive(
                   make_zip(R"([{"name": "a.exe", "data": "one"}, {"name": "a.exe", "data": "two"}])"), target_)
                   .ok());
  // The same file reached by two spellings is refused as well, and the first stays.
  EXPECT_FALSE(base::zip::extract_archive(
                   make_zip(R"([{"name": "a.exe", "data": "one"}, {"name": "./a.exe", "data": "two"}])"), target_)
                   .ok());
  // The refused second spelling does not replace the first entry's content.
  EXPECT_EQ(read_file(target_ + "/a.exe"), "one");
  expect_nothing_outside();
}

}  // namespace
