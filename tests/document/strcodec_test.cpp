/*
 * Tests EncodeStr and DecodeStr, a base64-like codec that turns each three bytes into four
 * characters from its own 64-character alphabet, with "=" padding. The cases cover round trips of
 * every byte, padding by length, truncated input, an embedded zero, foreign characters, and the
 * literals in literals.h decoding to printable text that encodes back to the same string.
 */
#include "document/strcodec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document/literals.h"

namespace {

std::string Encode(const std::string& s) {
  std::string r;
  EncodeStr(s, r);
  return r;
}

TEST(StrCodec, EveryByteValueRoundTrips) {
  std::string all;
  // Starts at 1 because a zero character in encoded input ends decoding.
  for (int b = 1; b <= 255; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(DecodeStr(Encode(one)), one) << "byte " << b;
    all += one;
  }
  // Every alignment of every byte within a group of three.
  for (size_t shift = 0; shift < 3; ++shift) {
    const std::string s = all.substr(shift);
    EXPECT_EQ(DecodeStr(Encode(s)), s);
  }
}

TEST(StrCodec, PaddingByLength) {
  EXPECT_EQ(Encode(""), "");
  EXPECT_EQ(DecodeStr(""), "");
  // One byte is padded with "==", two bytes with one "=", three with none; nine bytes give 12
  // characters.
  const std::string one = Encode("T"), two = Encode("Tr"), three = Encode("Tra");
  ASSERT_EQ(one.size(), 4u);
  ASSERT_EQ(two.size(), 4u);
  ASSERT_EQ(three.size(), 4u);
  EXPECT_EQ(one.substr(2), "==");
  EXPECT_EQ(two[3], '=');
  EXPECT_NE(two[2], '=');
  EXPECT_EQ(three.find('='), std::string::npos);
  EXPECT_EQ(Encode("Trackmill").size(), 12u);
}

TEST(StrCodec, AlphabetIsAPrivatePermutation) {
  // The 64 distinct characters of every 6-bit value come out of the 3-byte groups below.
  std::set<char> seen;
  for (int v = 0; v < 64; ++v) {
    // The first output character depends only on the top six bits of the first byte, which are v
    // here.
    const std::string group = {static_cast<char>(v << 2 | 1), 1, 1};
    seen.insert(Encode(group)[0]);
  }
  EXPECT_EQ(seen.size(), 64u);
  for (char c : seen) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/');
  // Not the standard base64 order ("Man" would be "TWFu").
  EXPECT_NE(Encode("Man"), "TWFu");
}

TEST(StrCodec, IncompleteTrailingGroupIsIgnored) {
  // 10 bytes make three full groups and one partial group, which gives 16 characters.
  const std::string enc = Encode("Trackmill!");  // 16 characters
  for (size_t extra = 1; extra <= 3; ++extra)
    EXPECT_EQ(DecodeStr(enc.substr(0, 4 + extra)), DecodeStr(enc.substr(0, 4)));
  EXPECT_EQ(DecodeStr(Encode("abcd").substr(0, 5)), "abc");
}

TEST(StrCodec, ZeroCharacterEndsTheInput) {
  EXPECT_EQ(DecodeStr(Encode(std::string("ab\0cd", 5))), "ab");
  std::string enc = Encode("abcdef");
  // A raw zero inserted after the first group stops decoding at its 3 bytes.
  enc.insert(4, 1, '\0');
  EXPECT_EQ(DecodeStr(enc), "abc");
}

TEST(StrCodec, ForeignCharactersStayInBounds) {
  // Characters outside the alphabet (high bytes, "=", blanks) must not read past the table.
  std::string junk;
  // The 255 non-zero bytes are padded with "!" to 256, a multiple of 4.
  for (int c = 1; c < 256; ++c) junk += static_cast<char>(c);
  while (junk.size() % 4) junk += '!';
  std::string out;
  DecodeStr(junk, out);
  // Each four characters decode to at most three bytes.
  EXPECT_LE(out.size(), junk.size() / 4 * 3);
  EXPECT_EQ(DecodeStr("!!!!").size(), 3u);
  EXPECT_EQ(DecodeStr("!!=!").size(), 1u);  // "=" third: one byte whatever follows
}

TEST(StrCodec, HiddenLiteralsDecodeToTheirTexts) {
  EXPECT_EQ(DecodeStr(kLitProductName), "Trackmill");
  const char* literals[] = {kLitProductName, kLitGpxCreator, kLitGpxLinkHref, kLitGpxLinkText,
                            kLitUserAgent, kLitSender, kLitHomeLink, kLitCommentsLink,
                            kLitDevelopLink, kLitFamilyLink, kLitAboutLine1, kLitAboutLine2,
                            kLitMapPageUrl, kLitUpdateUrl, kLitProductId};
  for (const char* lit : literals) {
    const std::string enc = lit;
    // Each literal must be a whole number of groups, decode to non-empty text with no control
    // bytes and encode back to exactly the same characters.
    EXPECT_EQ(enc.size() % 4, 0u) << enc;
    const std::string plain = DecodeStr(enc);
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(Encode(plain), enc) << plain;
    for (char c : plain) EXPECT_GE(static_cast<unsigned char>(c), 32u) << plain;
  }
}

}  // namespace
