/*
 * Tests the launch message that a later launch sends to the running instance. encode_launch_text
 * and decode_launch_text handle its text form, and current_directory the directory it carries.
 * encode_frame and FrameReader handle the tagged, length-prefixed frame around it. The text is the
 * directory, a bar, the arguments joined by bars and one zero byte; decoding repairs invalid
 * UTF-8.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugins/single_instance/launch_message.h"
#include "shell/plugins/single_instance/wire_frame.h"

namespace shell::single_instance {
namespace {

using namespace std::string_literals;

// The UTF-8 bytes of the replacement character that decode_launch_text writes for ill-formed
// input.
const std::string kFffd = "\xEF\xBF\xBD";

struct DecodeCase {
  std::string name;
  std::string data;
  LaunchMessage expected;
};

class DecodeLaunchText : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLaunchText, SplitsAndRepairs) { EXPECT_EQ(decode_launch_text(GetParam().data), GetParam().expected); }

// Decoding stops at the first zero byte, or at the end if there is none, and splits on every bar,
// keeping empty pieces; the first piece is the directory, so "/d|app||" gives "/d" and arguments
// app, empty, empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeLaunchText,
    testing::Values(DecodeCase{"Plain",
                               "/home/u|/usr/bin/app|vandrelithcloud://conversation/abc\0"s,
                               {"/home/u", {"/usr/bin/app", "vandrelithcloud://conversation/abc"}}},
                    DecodeCase{"StopsAtFirstZero", "/d|app\0|ignored\0"s, {"/d", {"app"}}},
                    DecodeCase{"NoZeroReadsToEnd", "/d|app|x", {"/d", {"app", "x"}}}, DecodeCase{"Empty", "", {"", {}}},
                    DecodeCase{"OnlyZero", "\0"s, {"", {}}},
                    DecodeCase{"EmptyDirectory", "|/usr/bin/app\0"s, {"", {"/usr/bin/app"}}},
                    DecodeCase{"NoBarIsAllDirectory", "/d\0"s, {"/d", {}}},
                    DecodeCase{"EmptyPiecesKept", "/d|app||\0"s, {"/d", {"app", "", ""}}},
                    DecodeCase{"ValidMultibyteKept",
                               "/h\xC3\xBC|\xE2\x82\xAC \xF0\x9F\x98\x80\0"s,
                               {"/h\xC3\xBC", {"\xE2\x82\xAC \xF0\x9F\x98\x80"}}},
                    DecodeCase{"StrayBytes",
                               "/d\xFF|a\x80"
                               "b\0"s,
                               {"/d" + kFffd, {"a" + kFffd + "b"}}},
                    // Each maximal ill-formed subpart is one replacement character.
                    DecodeCase{"Overlong", "|\xC0\xAF|\xE0\x80\x80\0"s, {"", {kFffd + kFffd, kFffd + kFffd + kFffd}}},
                    DecodeCase{"Surrogate", "|\xED\xA0\x80\0"s, {"", {kFffd + kFffd + kFffd}}},
                    DecodeCase{"AboveUnicode", "|\xF4\x90\x80\x80\0"s, {"", {kFffd + kFffd + kFffd + kFffd}}},
                    DecodeCase{"TruncatedBeforeBar", "|\xF0\x9F\x98|x\0"s, {"", {kFffd, "x"}}},
                    DecodeCase{"TruncatedAtZero", "|a\xE2\x82\0\xAC"s, {"", {"a" + kFffd}}}),
    [](const auto& info) { return info.param.name; });

TEST(EncodeLaunchText, DirectoryBarArgumentsAndOneZero) {
  // With no arguments only the bar after the directory remains, and a missing directory leaves the
  // text starting with the bar.
  EXPECT_EQ(encode_launch_text("/home/u", {"/usr/bin/app", "a b", ""}), "/home/u|/usr/bin/app|a b|\0"s);
  EXPECT_EQ(encode_launch_text(std::nullopt, {"/usr/bin/app"}), "|/usr/bin/app\0"s);
  EXPECT_EQ(encode_launch_text("/d", {}), "/d|\0"s);
}

TEST(EncodeLaunchText, RoundTripsExceptThatABarSplitsAnArgument) {
  // A bar inside an argument can't be told from a separator, so that argument comes back as two,
  // while the multibyte one survives.
  const std::vector<std::string> args = {"/usr/bin/app", "vandrelithcloud://conversation/a|b", "\xC3\xA9t\xC3\xA9"};
  const LaunchMessage decoded = decode_launch_text(encode_launch_text("/w", args));
  EXPECT_EQ(decoded.directory, "/w");
  EXPECT_EQ(decoded.args,
            (std::vector<std::string>{"/usr/bin/app", "vandrelithcloud://conversation/a", "b", "\xC3\xA9t\xC3\xA9"}));
}

TEST(LaunchCurrentDirectory, EmptyWhenUnreadableOrNotUtf8) {
  const auto here = std::filesystem::current_path();
  const auto base = std::filesystem::temp_directory_path() / ("si-cwd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base);

  ASSERT_EQ(::chdir(base.c_str()), 0);
  EXPECT_EQ(current_directory(), std::optional<std::string>(base.string()));

  // The last byte of this name isn't valid UTF-8 on its own, so current_directory gives nullopt.
  const auto latin1 = base / "caf\xE9";
  std::filesystem::create_directory(latin1);
  ASSERT_EQ(::chdir(latin1.c_str()), 0);
  EXPECT_EQ(current_directory(), std::nullopt);

  const auto removed = base / "gone";
  std::filesystem::create_directory(removed);
  ASSERT_EQ(::chdir(removed.c_str()), 0);
  // Removing the directory the process stands in makes its path unreadable, which also gives
  // nullopt.
  std::filesystem::remove(removed);
  EXPECT_EQ(current_directory(), std::nullopt);

  ASSERT_EQ(::chdir(here.c_str()), 0);
  std::filesystem::remove_all(base);
}

TEST(LaunchWireFrame, HeaderIsLittleEndianTagAndLength) {
  // A four-byte tag, the data length 3 in four little-endian bytes, then the data, zero byte
  // included.
  EXPECT_EQ(encode_frame(kLaunchMessageTag, "ab\0"s), "\x06\x06\0\0\x03\0\0\0ab\0"s);
}

TEST(LaunchFrameReader, SameFrameWhateverTheChunks) {
  const std::string wire = encode_frame(kLaunchMessageTag, "/d|app\0"s) + "after";
  // Chunks of 1 and 3 bytes split the eight-byte header and 8 ends exactly at it; with 8 the
  // second chunk holds the 7 data bytes plus one byte of "after", and feed takes only the 7.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{8}, wire.size()}) {
    FrameReader reader;
    std::size_t used = 0;
    for (std::size_t at = 0; at < wire.size(); at += chunk)
      used += reader.feed(std::string_view(wire).substr(at, chunk));
    ASSERT_EQ(reader.state(), FrameReader::State::kComplete) << chunk;
    EXPECT_EQ(used, wire.size() - 5) << "bytes after the frame are not taken";
    EXPECT_EQ(reader.frame().tag, kLaunchMessageTag);
    EXPECT_EQ(reader.frame().data, "/d|app\0"s);
  }
}

TEST(LaunchFrameReader, EmptyDataCompletesAtTheHeader) {
  FrameReader reader;
  reader.feed(encode_frame(7, ""));
  ASSERT_EQ(reader.state(), FrameReader::State::kComplete);
  EXPECT_EQ(reader.frame().tag, 7u);
  EXPECT_TRUE(reader.frame().data.empty());
}

TEST(LaunchFrameReader, LengthAboveTheCapIsInvalidBeforeAnyData) {
  FrameReader reader(16);
  // The length 0x11 is 17, one above the cap of 16, so the reader turns invalid once all 8 header
  // bytes are taken and takes nothing after.
  EXPECT_EQ(reader.feed("\x06\x06\0\0\x11\0\0\0"s), 8u);
  EXPECT_EQ(reader.state(), FrameReader::State::kInvalid);
  EXPECT_EQ(reader.feed("more"), 0u);

  FrameReader at_cap(16);
  // A length equal to the cap is accepted, so the cap is inclusive.
  at_cap.feed(encode_frame(1, std::string(16, 'x')));
  EXPECT_EQ(at_cap.state(), FrameReader::State::kComplete);

  FrameReader huge;
  huge.feed("\x06\x06\0\0\xFF\xFF\xFF\xFF"s);
  EXPECT_EQ(huge.state(), FrameReader::State::kInvalid);
}

}  // namespace
}  // namespace shell::single_instance
