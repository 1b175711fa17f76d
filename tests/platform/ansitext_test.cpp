#include "platform/ansitext.h"

#include <gtest/gtest.h>

TEST(AnsiText, DecodesCodePageUnlessTextIsUtf8) {
  EXPECT_EQ(AnsiToUtf8("Caf\xE9"), "Caf\xC3\xA9");                // Latin-1 byte
  EXPECT_EQ(AnsiToUtf8("\x80 \x8C \x9F"), "\xE2\x82\xAC \xC5\x92 \xC5\xB8");
  EXPECT_EQ(AnsiToUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");            // already UTF-8
  EXPECT_EQ(AnsiToUtf8("plain"), "plain");
}

TEST(AnsiText, EncodesToCodePageWithQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // a CJK character
  // Every byte 1..255 survives the round trip.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(AnsiText, PrefixNeverSplitsACharacter) {
  std::string s = "ab\xC3\xA9";  // 4 bytes, the last character takes two
  EXPECT_EQ(Utf8Prefix(s, 3), "ab");
  EXPECT_EQ(Utf8Prefix(s, 4), s);
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
}
