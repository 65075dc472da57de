/*
 * Checks the minisign key and signature readers and ms::verify against texts produced by
 * test_support::minisign_sign. It covers both signature forms, a refusal for every single change
 * to message, trusted comment, signature bytes, form or key, CRLF input, and malformed key and
 * signature texts. The fixture builds two key sets, the message and its file once per suite and
 * frees them at suite end, so every TEST_F shares them. key() and signature() parse fresh copies
 * for each call and report parse failures as non-fatal expectations.
 */
#include "base/minisign/minisign.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "support/minisign_tool.h"

namespace {

namespace ms = base::minisign;
using test_support::MinisignKeys;

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Statics are raw pointers set up here so the key sets, message and file are built once for
    // the whole suite rather than once per test.
    keys_ = new MinisignKeys(test_support::make_minisign_keys());
    other_keys_ = new MinisignKeys(test_support::make_minisign_keys());
    // The explicit length 28 is the whole literal (16 + 3 + 9 characters); without it the
    // constructor would stop at the embedded \x00.
    message_ = new std::string("installer bytes \x00\x01\x02 and more", 28);
    message_file_ = new std::string(keys_->dir + "/package.bin");
    // The message file lives in the first key set's directory, so that directory must exist before
    // this runs.
    test_support::write_file(*message_file_, *message_);
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
    delete message_;
    delete message_file_;
  }
  // On a parse failure the expectation is recorded and a default PublicKey is returned so the
  // calling test can still continue.
  static ms::PublicKey key(const MinisignKeys& keys) {
    auto parsed = ms::parse_public_key_file(keys.public_text);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    return parsed.ok() ? *parsed : ms::PublicKey{};
  }
  // The default argument is read at call time, after SetUpTestSuite has set keys_.
  static ms::Signature signature(bool legacy, const MinisignKeys& keys = *keys_) {
    auto parsed = ms::parse_signature_file(test_support::minisign_sign(keys, *message_file_, legacy));
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
    return parsed.ok() ? *parsed : ms::Signature{};
  }

  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;
  static std::string* message_;
  static std::string* message_file_;
};
MinisignKeys* Minisign::keys_;
MinisignKeys* Minisign::other_keys_;
std::string* Minisign::message_;
std::string* Minisign::message_file_;

TEST_F(Minisign, VerifiesBothFormsMadeByTheTool) {
  for (bool legacy : {false, true}) {
    ms::Signature sig = signature(legacy);
    EXPECT_EQ(sig.algorithm, legacy ? ms::SignatureAlgorithm::kLegacy : ms::SignatureAlgorithm::kPrehashed);
    // The trusted comment comes from the signing helper, and both forms must carry it unchanged.
    EXPECT_EQ(sig.trusted_comment, "test package");
    EXPECT_TRUE(ms::verify(*message_, key(*keys_), sig).ok()) << "legacy=" << legacy;
  }
}

TEST_F(Minisign, RefusesTamperedMessagesCommentsAndOtherKeys) {
  for (bool legacy : {false, true}) {
    ms::Signature sig = signature(legacy);
    std::string changed = *message_;
    // Flipping the low bit of byte 3 keeps the length; appending "x" below changes it. Both must
    // be refused.
    changed[3] ^= 1;
    EXPECT_FALSE(ms::verify(changed, key(*keys_), sig).ok());
    EXPECT_FALSE(ms::verify(*message_ + "x", key(*keys_), sig).ok());

    ms::Signature comment = sig;
    comment.trusted_comment += " (edited)";
    EXPECT_FALSE(ms::verify(*message_, key(*keys_), comment).ok());

    ms::Signature flipped = sig;
    // The top bit of signature byte 10 is flipped, so only the signature bytes differ from a valid
    // file.
    flipped.signature[10] ^= 0x80;
    EXPECT_FALSE(ms::verify(*message_, key(*keys_), flipped).ok());

    // The form is part of what was signed: a pre-hashed signature read as legacy fails, and back.
    ms::Signature other_form = sig;
    other_form.algorithm = legacy ? ms::SignatureAlgorithm::kPrehashed : ms::SignatureAlgorithm::kLegacy;
    EXPECT_FALSE(ms::verify(*message_, key(*keys_), other_form).ok());

    // Another key: the key ids differ.
    auto refused = ms::verify(*message_, key(*other_keys_), sig);
    ASSERT_FALSE(refused.ok());
    // The error must name "another key", so a key-id mismatch is reported before any signature
    // check runs.
    EXPECT_NE(refused.error().message.find("another key"), std::string::npos);
    // Same key id, other key bytes: the signature check itself fails.
    ms::PublicKey forged = key(*other_keys_);
    // The signing key's id is copied onto the other key's bytes, so the id check passes and only
    // the cryptographic check can refuse it.
    forged.key_id = key(*keys_).key_id;
    EXPECT_FALSE(ms::verify(*message_, forged, sig).ok());
  }
}

TEST_F(Minisign, ReadsWindowsLineEndings) {
  std::string text = test_support::minisign_sign(*keys_, *message_file_, false);
  std::string crlf;
  // Every "\n" becomes "\r\n", and the trusted comment must still come out without a trailing
  // '\r'.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto sig = ms::parse_signature_file(crlf);
  ASSERT_TRUE(sig.ok());
  EXPECT_EQ(sig->trusted_comment, "test package");
  EXPECT_TRUE(ms::verify(*message_, key(*keys_), *sig).ok());
}

TEST(MinisignText, RefusesMalformedKeys) {
  // A valid key payload is "Ed" followed by these 40 bytes, 42 in all. The cases below are one
  // byte short, one byte long, or have the wrong algorithm bytes.
  std::string id_and_key(40, '\x11');
  const std::string cases[] = {
      "",
      "untrusted comment: only one line\n",
      "untrusted comment: x\nnot base64!\n",
      "untrusted comment: x\n" + base::base64_encode("Ed" + id_and_key.substr(1)) + "\n",  // 41 bytes
      "untrusted comment: x\n" + base::base64_encode("ED" + id_and_key) + "\n",            // wrong algorithm
      "untrusted comment: x\n" + base::base64_encode("Ed" + id_and_key + "x") + "\n",      // 43 bytes
  };
  for (const auto& text : cases) EXPECT_FALSE(ms::parse_public_key_file(text).ok()) << text;
  // The closing newline is optional: the same payload without it is accepted.
  EXPECT_TRUE(ms::parse_public_key_file("untrusted comment: x\n" + base::base64_encode("Ed" + id_and_key)).ok());
}

TEST(MinisignText, RefusesMalformedSignatures) {
  // A valid signature line decodes to "ED" plus 72 bytes, and the global signature line decodes to
  // 64 bytes. Each case below breaks exactly one of these or the line layout.
  const std::string sig_line = base::base64_encode("ED" + std::string(72, '\x22'));
  const std::string global = base::base64_encode(std::string(64, '\x33'));
  auto file = [](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    return a + "\n" + b + "\n" + c + "\n" + d + "\n";
  };
  // This valid baseline is checked first, so each failure below comes from its single change: a
  // missing fourth line, a missing colon, the wrong third-line label, a non-base64 character,
  // wrong algorithm bytes, 71 or 63 bytes, or extra padding.
  ASSERT_TRUE(ms::parse_signature_file(file("untrusted comment: x", sig_line, "trusted comment: t", global)).ok());
  const std::string cases[] = {
      "",
      "untrusted comment: x\n" + sig_line + "\ntrusted comment: t\n",
      file("untrusted comment: x", sig_line, "trusted comment t", global),
      file("untrusted comment: x", sig_line, "untrusted comment: t", global),
      file("untrusted comment: x", "*" + sig_line, "trusted comment: t", global),
      file("untrusted comment: x", base::base64_encode("Ex" + std::string(72, '\x22')), "trusted comment: t", global),
      file("untrusted comment: x", base::base64_encode("ED" + std::string(71, '\x22')), "trusted comment: t", global),
      file("untrusted comment: x", sig_line, "trusted comment: t", base::base64_encode(std::string(63, '\x33'))),
      file("untrusted comment: x", sig_line, "trusted comment: t", global + "="),
  };
  for (const auto& text : cases) EXPECT_FALSE(ms::parse_signature_file(text).ok()) << text;
}

}  // namespace
