#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "formats/frame.h"

TEST(Charset, DecodesByTheNamedSet) {
  struct Case {
    const char* charset;
    std::string bytes;
    const char* utf8;
  } cases[] = {
      {"windows-1251", "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},
      {"KOI8-R", "\xED\xCF\xD3\xCB\xD7\xC1", "Москва"},
      {"ISO-8859-5", "\xBC\xDE\xE1\xDA\xD2\xD0", "Москва"},
      {"windows-1250", "\xA3\xF3\x64\x9F", "Łódź"},
      // Latin-1 names are read as Windows-1252, and UTF-8 bytes under them are not UTF-8.
      {"ISO-8859-1", "Caf\xC3\xA9 \x80", "CafÃ© €"},
      {"us-ascii", "plain", "plain"},
      {"UTF-8", "Caf\xC3\xA9", "Café"},
  };
  for (const Case& c : cases) {
    TCharsetDecoder d(c.charset);
    ASSERT_TRUE(d.Valid()) << c.charset;
    std::string out;
    EXPECT_TRUE(d.Decode(c.bytes, out)) << c.charset;
    EXPECT_EQ(out, c.utf8) << c.charset;
  }
}

TEST(Charset, RefusesUnknownSetsAndBytesOutsideTheSet) {
  for (const char* name : {"x-no-such-charset", "", "UTF-8//TRANSLIT", "../../tmp/x", "1252"})
    EXPECT_FALSE(TCharsetDecoder(name).Valid()) << name;
  std::string out = "old";
  EXPECT_FALSE(TCharsetDecoder("UTF-8").Decode("\xC3", out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(TCharsetDecoder("windows-1251").Decode("a\x98z", out));  // 0x98 is undefined there
  EXPECT_FALSE(TCharsetDecoder("x-no-such-charset").Decode("a", out));
}

TEST(Charset, CodePagesOfBinaryFilesAreLenient) {
  EXPECT_EQ(TCharsetDecoder::ForCodePage(1251).DecodeLenient("a\x98\xC0"), "a\xEF\xBF\xBD\xD0\x90");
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
