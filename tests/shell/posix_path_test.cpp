// Path text operations on POSIX paths.
#include <gtest/gtest.h>

#include "shell/services/posix_path.h"

namespace path = shell::posix_path;

TEST(PosixPath, Normalize) {
  // Trailing slashes are kept, repeated slashes collapse, and ".." above the root is dropped
  // ("/a/../.." gives "/"). In relative paths, leading ".." stays ("a/../.." gives ".."). An empty
  // result becomes ".", or "./" when the input ended in a slash.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"//a//b", "/a/b"},
      {"/a/./b/", "/a/b/"},
      {"/a/../..", "/"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../a/../../b", "../../b"},
      {"a/b/../c", "a/c"},
      {"a/..", "."},
      {"a/../", "./"},
      {"/a/b/..", "/a"},
      {"a/.b/..c", "a/.b/..c"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(path::normalize(input), expected) << input;
}

TEST(PosixPath, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  // join normalizes the parts joined by "/" and skips empty parts. An absolute later part does not
  // restart the path ({"a","/b"} gives "a/b"), and no parts give ".".
  const std::pair<Parts, const char*> joins[] = {
      {{}, "."},
      {{"", ""}, "."},
      {{"a", "b"}, "a/b"},
      {{"/a/", "/b/"}, "/a/b/"},
      {{"a", "", "../c"}, "c"},
      {{"/", ".."}, "/"},
      {{"a", "/b"}, "a/b"},
  };
  for (const auto& [parts, expected] : joins) EXPECT_EQ(path::join(parts), expected) << parts.size();
  // resolve restarts at the last absolute part and prefixes the base only when no part is
  // absolute; trailing slashes are dropped. For example, {"a","/x","../y"} becomes "/x/../y",
  // which resolves to "/y".
  const std::pair<Parts, const char*> resolves[] = {
      {{}, "/home/u"},      {{"a/b/"}, "/home/u/a/b"}, {{"/x", "y"}, "/x/y"},     {{"a", "/x", "../y"}, "/y"},
      {{"", "../.."}, "/"}, {{"/x/", ""}, "/x"},       {{"a", "/b", "/c"}, "/c"},
  };
  for (const auto& [parts, expected] : resolves) EXPECT_EQ(path::resolve(parts, "/home/u"), expected);
}

TEST(PosixPath, PartsOfAPath) {
  struct Case {
    const char* path;
    const char* dirname;
    const char* basename;
    const char* extname;
  };
  // Trailing slashes are ignored before splitting. extname starts at the last dot of the basename
  // unless that dot is its first character, so ".bashrc" has none, ".x.md" gives ".md" and "b."
  // gives ".".
  const Case cases[] = {
      {"/a/b.txt", "/a", "b.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"a", ".", "a", ""},
      {"/", "/", "", ""},
      {"", ".", "", ""},
      {"/a", "/", "a", ""},
      {".bashrc", ".", ".bashrc", ""},
      {"a/b.tar.gz", "a", "b.tar.gz", ".gz"},
      {"a/b.", "a", "b.", "."},
      {"a//b//", "a", "b", ""},
      {"/a/.x.md", "/a", ".x.md", ".md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path::dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(path::basename(c.path), c.basename) << c.path;
    EXPECT_EQ(path::extname(c.path), c.extname) << c.path;
  }
  // The suffix is cut only when it ends the basename and is not all of it: ".html" stays whole,
  // "html" leaves "b.", and ".txt" changes nothing.
  EXPECT_EQ(path::basename("/a/b.html", ".html"), "b");
  EXPECT_EQ(path::basename("/a/.html", ".html"), ".html");
  EXPECT_EQ(path::basename("/a/b.html", "html"), "b.");
  EXPECT_EQ(path::basename("/a/b.html", ".txt"), "b.html");
  EXPECT_TRUE(path::is_absolute("/a"));
  EXPECT_FALSE(path::is_absolute("a/b"));
  EXPECT_FALSE(path::is_absolute(""));
}
