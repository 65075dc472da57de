#include "shell/services/new_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::numbered_file_name;

TEST(NewFileName, NumbersTheNameBeforeItsExtension) {
  struct Case {
    std::string name;
    unsigned number;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"README", 2, "README (2)"},
      {".bashrc", 1, ".bashrc (1)"},
      {"a.pdf#page=2", 1, "a (1).pdf#page=2"},
      {"notes.", 1, "notes (1)."},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_file_name(c.name, c.number, 255), c.expected) << c.name;
}

TEST(NewFileName, ShortensALongNameKeepingItsExtensionAndRoomForTheNumber) {
  const std::string long_name = std::string(300, 'r') + ".pdf";
  EXPECT_EQ(numbered_file_name(long_name, 0, 244), std::string(240, 'r') + ".pdf");
  EXPECT_EQ(numbered_file_name(long_name, 1, 244), std::string(236, 'r') + " (1).pdf");
  EXPECT_EQ(numbered_file_name(long_name, 100, 244), std::string(234, 'r') + " (100).pdf");
  // A name that fits is left whole, and a number that would not fit shortens it.
  const std::string fitting = std::string(240, 'f') + ".pdf";
  EXPECT_EQ(numbered_file_name(fitting, 0, 244), fitting);
  EXPECT_EQ(numbered_file_name(fitting, 1, 244).size(), 244u);
  // A "extension" too long to be one is cut like the rest of the name.
  const std::string sentence = "a." + std::string(300, 's');
  EXPECT_EQ(numbered_file_name(sentence, 0, 244), sentence.substr(0, 244));
  // An extension is at most 32 bytes, its dot included.
  const std::string longest = "." + std::string(31, 'e');
  EXPECT_EQ(numbered_file_name("a" + longest, 1, 244), "a (1)" + longest);
  EXPECT_EQ(numbered_file_name("a" + longest + "e", 1, 244), "a" + longest + "e (1)");
}

TEST(NewFileName, NeverCutsInsideAUtf8Sequence) {
  // "é" is two bytes: a cut falling between them gives up the whole letter.
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";
  const std::string name = accented + ".txt";
  const std::string odd = numbered_file_name(name, 0, 13);  // room for 9 bytes before ".txt"
  EXPECT_EQ(odd, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.txt");
  const std::string even = numbered_file_name(name, 0, 12);
  EXPECT_EQ(even, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.txt");
  // A four-byte sequence.
  EXPECT_EQ(numbered_file_name("\xF0\x9F\x93\x84\xF0\x9F\x93\x84", 0, 7), "\xF0\x9F\x93\x84");
}

TEST(NewFileName, GivesUpTheExtensionBeforeTheWholeName) {
  struct Case {
    unsigned number;
    std::size_t max_bytes;
    std::string expected;
  };
  // "report.pdf": the number's " (1)" and ".pdf" are 4 bytes each, and one byte of the name must stay.
  const std::vector<Case> cases = {
      {1, 9, "r (1).pdf"}, {1, 8, "repo (1)"}, {1, 6, "re (1)"}, {0, 5, "r.pdf"}, {0, 4, "repo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_file_name("report.pdf", c.number, c.max_bytes), c.expected) << c.number << " " << c.max_bytes;
  }
}

}  // namespace
