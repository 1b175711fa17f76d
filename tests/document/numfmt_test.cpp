/*
 * Tests the number helpers that read and write text with "." whatever the process locale is. It
 * covers fixed five-decimal coordinates, the general and decimal forms of long doubles, whole-text
 * parsing into floating and integer types, round-half-even, and ASCII-only trimming and lowering.
 * One test switches to a German locale and restores the old one afterwards.
 */
#include "document/numfmt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "document/geoxml.h"

TEST(NumFmt, FormatCoordHasFiveDecimalsAndPoint) {
  struct Case { long double v; const char* text; };
  const Case cases[] = {
      {0, "0.00000"}, {-0.5, "-0.50000"}, {12.3456789, "12.34568"},
      {-34.603722, "-34.60372"}, {179.999999, "180.00000"}, {-0.000001, "0.00000"},
  };
  // 179.999999 rounds up to "180.00000", and -0.000001 rounds to a zero written without a minus
  // sign.
  for (const Case& c : cases) EXPECT_EQ(FormatCoord(c.v), c.text) << static_cast<double>(c.v);
}

TEST(NumFmt, NumbersIgnoreTheProcessLocale) {
  // A German numeric locale uses "," as decimal separator; our text must not follow it.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the buffer that the returned pointer
  // refers to.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  EXPECT_EQ(FormatCoord(12.3456789L), "12.34568");
  EXPECT_EQ(FormatCoord(-0.5L), "-0.50000");
  EXPECT_EQ(FormatGeneral(1.5L), "1.5");
  double d = 0;
  EXPECT_TRUE(TryStrToFloat("4.90123", d));
  EXPECT_DOUBLE_EQ(d, 4.90123);
  // The comma is refused even while the German locale is active.
  EXPECT_FALSE(TryStrToFloat("4,90123", d));
  std::setlocale(LC_ALL, saved.c_str());
}

// The general form keeps at most 15 significant digits and switches to "E" below 0.0001 and from
// 1E15 on: 999999999999999 has 15 digits and stays plain. The decimal form writes the same digits
// out in full.
TEST(NumFmt, GeneralAndDecimalForms) {
  // The decimal form has the general form's digits, never an exponent.
  struct Case { long double v; std::string general, decimal; };
  const Case cases[] = {
      {0, "0", "0"}, {1, "1", "1"}, {-1.5L, "-1.5", "-1.5"}, {0.00001L, "1E-5", "0.00001"},
      {0.0001L, "0.0001", "0.0001"}, {1e15L, "1E15", "1000000000000000"},
      {999999999999999.0L, "999999999999999", "999999999999999"}, {123.4L, "123.4", "123.4"},
      {-2.5e20L, "-2.5E20", "-250000000000000000000"}, {0.1L, "0.1", "0.1"},
      {1.0L / 3, "0.333333333333333", "0.333333333333333"},
      {static_cast<long double>(123.4f), "123.400001525879", "123.400001525879"},
      {52.37021L, "52.37021", "52.37021"}, {1234567.0L, "1234567", "1234567"},
      {0.000123L, "0.000123", "0.000123"},
      {-2.99999992421363e-5L, "-2.99999992421363E-5", "-0.0000299999992421363"},
      {1.23456789012345678e-7L, "1.23456789012346E-7", "0.000000123456789012346"},
      {1e300L, "1E300", "1" + std::string(300, '0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatGeneral(c.v), c.general) << static_cast<double>(c.v);
    EXPECT_EQ(FormatDecimal(c.v), c.decimal) << static_cast<double>(c.v);
  }
}

// Underflow such as "1e-999" counts as finite, while overflow counts as not finite; 300 nines fit
// in a double but 400 nines exceed its largest value.
TEST(NumFmt, FiniteNumberTexts) {
  struct Case { std::string text; bool finite; };
  const Case cases[] = {
      {"5", true},    {"-0.5", true},  {"+5.", true},         {".5", true},    {"1E-5", true},
      {" 5", true},   {"1e-999", true}, {std::string(300, '9'), true},
      {"", false},    {"-", false},    {".", false},          {"2M6", false},  {"12a", false},
      {"nan", false}, {"-INF", false}, {"1e999", false},      {"1,5", false},
      {std::string(400, '9'), false},  // too large for a double
  };
  for (const Case& c : cases) EXPECT_EQ(IsFiniteNumberText(c.text), c.finite) << c.text;
}

TEST(NumFmt, ParsesWholeTextsOnly) {
  struct Case { const char* text; bool ok; double value; };
  const Case cases[] = {
      {"1.5", true, 1.5}, {" -2.25 ", true, -2.25}, {"+3", true, 3}, {".5", true, 0.5},
      {"5.", true, 5}, {"1E-5", true, 1e-5}, {"2e3", true, 2000}, {"", false, 0},
      {"-", false, 0}, {"1.2.3", false, 0}, {"12a", false, 0}, {"nan", false, 0},
      {"inf", false, 0}, {"1e", false, 0}, {"1e999", false, 0}, {"1e-999", true, 0},
      {"0x10", false, 0}, {"--1", false, 0},
  };
  for (const Case& c : cases) {
    // Preset to a value that no successful case produces.
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  int64_t i = 0;
  EXPECT_TRUE(TryStrToInt(" -42 ", i));
  EXPECT_EQ(i, -42);
  EXPECT_FALSE(TryStrToInt("4.2", i));
  EXPECT_FALSE(TryStrToInt("", i));
  int32_t i32 = 0;
  // 3000000000 exceeds 2147483647, the largest int32_t, so the narrow overload fails.
  EXPECT_FALSE(TryStrToInt("3000000000", i32));
}

TEST(NumFmt, SingleChainRoundsThroughTheWideType) {
  float f = 0;
  ASSERT_TRUE(TryStrToFloat("123.4", f));
  // The float's nearest value to 123.4 is widened to long double before formatting, so its error
  // shows, as in the 123.4f case above.
  EXPECT_EQ(FormatGeneral(f), "123.400001525879");
}

TEST(NumFmt, RoundHalfEven) {
  const std::pair<long double, int64_t> cases[] = {
      {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {2.4999L, 2}, {2.5001L, 3},
      {17912344.5L, 17912344}, {-7.5L, -8}};
  // Exact halves go to the even neighbour: 2.5 gives 2 and -7.5 gives -8. 17912344.5 is a large
  // half that can be held exactly.
  for (auto [v, r] : cases) EXPECT_EQ(RoundHalfEven(v), r) << static_cast<double>(v);
}

TEST(NumFmt, TrimTakesControlBytesButNotUtf8) {
  // Blanks, tabs, CR and LF are stripped from both ends.
  EXPECT_EQ(Trim(" \t\r\nab c\r\n"), "ab c");
  // The high bytes of a UTF-8 sequence are kept.
  EXPECT_EQ(Trim("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(LowerAscii("ÄbC"), "Äbc");
}
