#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "declaredencodings.h"
#include "formats/frame.h"

TEST(Charset, DecodesByTheNamedSet) {
  for (const TDeclaredText& c : DeclaredTexts()) {
    SCOPED_TRACE(c.what);
    TCharsetDecoder d(c.charset);
    std::string out = "old";
    if (!c.utf8) {
      EXPECT_FALSE(d.Decode(c.bytes, out));
      EXPECT_EQ(out, "") << "a refused text leaves nothing";
      continue;
    }
    ASSERT_TRUE(d.Valid());
    EXPECT_TRUE(d.Decode(c.bytes, out));
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(Charset, NamesAreMatchedAsBrowsersMatchThem) {
  struct {
    const char* name;
    const char* standard;
  } cases[] = {
      {"Latin-1", "windows-1252"}, {"ISO8859_1", "windows-1252"}, {"ANSI_X3.4-1968", "windows-1252"},
      {"x-mac-roman", "macintosh"},  {"UTF8", "UTF-8"},            {"ucs-2", "UTF-16LE"},
      {"GB2312", "GBK"},             {"CP-437", ""},                {"x-no-such-charset", ""},
      {"UTF.8", "UTF-8"},            {"ANSI_X34-1968", "windows-1252"},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardCharset(c.name), c.standard) << c.name;
}

// Text longer than one round of iconv's buffer comes out whole.
TEST(Charset, LongTextIsDecodedWhole) {
  std::string bytes, expected;
  for (int i = 0; i < 10000; ++i) {  // three UTF-8 bytes for two, well over 16 KiB
    bytes += "\x82\xA0";
    expected += "\xE3\x81\x82";
  }
  std::string out;
  TCharsetDecoder d("Shift_JIS");
  ASSERT_TRUE(d.Decode(bytes + "z", out));
  EXPECT_EQ(out, expected + "z");
  EXPECT_EQ(d.DecodeLenient(bytes), expected);
}

// One decoder serves many texts: a text that breaks off in another shift state leaves the
// next one reading from the initial state.
TEST(Charset, EveryTextStartsInTheInitialShiftState) {
  TCharsetDecoder jis("ISO-2022-JP");
  std::string out;
  EXPECT_FALSE(jis.Decode("\x1B$B\x24", out));  // into JIS X 0208, then a cut character
  ASSERT_TRUE(jis.Decode("AB", out));
  EXPECT_EQ(out, "AB");
  EXPECT_EQ(jis.DecodeLenient("\x1B$B\x24"), "\xEF\xBF\xBD");
  EXPECT_EQ(jis.DecodeLenient("AB"), "AB");
  ASSERT_TRUE(jis.Decode("\x1B$B\x24\x22\x1B(BA", out));
  EXPECT_EQ(out, "\xE3\x81\x82" "A");
}

TEST(Charset, CodePagesOfBinaryFilesAreLenient) {
  EXPECT_EQ(TCharsetDecoder::ForCodePage(1253).DecodeLenient("a\xAA\xC1"), "a\xEF\xBF\xBD\xCE\x91");
  EXPECT_EQ(TCharsetDecoder::ForCodePage(1252).DecodeLenient("\x80"), "€");
  EXPECT_EQ(TCharsetDecoder::ForCodePage(65001).DecodeLenient("Caf\xC3\xA9"), "Café");
  EXPECT_EQ(TCharsetDecoder::ForCodePage(65001).DecodeLenient("Caf\xE9"), "Café");  // not UTF-8 after all
  for (unsigned cp : {1250u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u})
    EXPECT_TRUE(TCharsetDecoder::ForCodePage(cp).Valid()) << cp;
  for (unsigned cp : {0u, 437u, 1249u, 1259u, 65000u})
    EXPECT_FALSE(TCharsetDecoder::ForCodePage(cp).Valid()) << cp;
  // One decoder serves many texts: a cut sequence in one leaves nothing behind for the next.
  TCharsetDecoder sj("SHIFT_JIS");
  EXPECT_EQ(sj.DecodeLenient("\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(sj.DecodeLenient("\x82\xA0"), "あ");
}

TEST(Charset, WideText) {
  const auto le32 = [](std::initializer_list<uint32_t> units) {
    std::string b;
    for (uint32_t u : units)
      for (int k = 0; k < 4; ++k) b += static_cast<char>(u >> (8 * k));
    return b;
  };
  std::string out;
  ASSERT_TRUE(WideToUtf8(le32({0x41, 0x10FFFF}), 4, false, out));
  EXPECT_EQ(out, "A\xF4\x8F\xBF\xBF");
  ASSERT_TRUE(WideToUtf8(std::string("\xD8\x3D\xDE\x00", 4), 2, true, out));
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  struct {
    const char* what;
    std::string bytes;
    size_t unit;
  } refused[] = {
      {"UTF-32 past U+10FFFF", le32({0x41, 0x110000}), 4},
      {"UTF-32 with the top bit set", le32({0xFFFFFFFF}), 4},
      {"UTF-32 surrogate", le32({0xD800}), 4},
      {"UTF-16 lone high surrogate", std::string("\x3D\xD8" "A\0", 4), 2},
      {"UTF-16 lone low surrogate", std::string("\x00\xDC", 2), 2},
      {"cut code unit", std::string("A\0\0", 3), 4},
  };
  for (const auto& c : refused) EXPECT_FALSE(WideToUtf8(c.bytes, c.unit, false, out)) << c.what;
}

TEST(Position, FiniteAndWithinTheGlobe) {
  struct Case {
    const char* lat;
    const char* lon;
    bool valid;
  } cases[] = {
      {"51.5", "-0.12", true}, {"90", "180", true},   {"-90", "-180", true}, {"90.000001", "0", false},
      {"0", "-180.5", false},  {"-105", "12", false}, {"12", "541", false},  {"nan", "0", false},
      {"0", "inf", false},     {"1e400", "0", false}, {"", "0", false},      {"x", "0", false},
  };
  for (const Case& c : cases) {
    TCoord p;
    p.Lat = c.lat;
    p.Lon = c.lon;
    EXPECT_EQ(HasValidPosition(p), c.valid) << c.lat << "," << c.lon;
  }
  EXPECT_FALSE(IsValidPosition(std::numeric_limits<double>::quiet_NaN(), 0));
  EXPECT_FALSE(IsValidPosition(0, std::numeric_limits<double>::infinity()));
}
