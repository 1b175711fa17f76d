/*
 * Pins down HtmlToText, which turns HTML text into plain text, and the character-reference helpers
 * beside it. IsXmlCharRef checks only the form of "&#...;". XmlCharRefToInt and XmlCharRefToStr
 * give a reference's value or its UTF-16 text, and throw EConvertError on overflow or on a value
 * that is no XML character. IsXmlChar tells which code points pass that test. Each table row runs
 * as its own parameterised test, named by its first field, so a failure names the row.
 */
#include "formats/htmlconvert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table row: the name that becomes the test's suffix, so it may hold only letters, digits and
// underscores, then the HTML given and the text expected.
struct TextCase {
  const char* name;
  std::string html;
  std::string text;
};

class HtmlToTextCases : public testing::TestWithParam<TextCase> {};

// Compares the whole converted string, so stray blanks or line ends left behind fail as well.
TEST_P(HtmlToTextCases, GivesPlainText) {
  EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text);
}

// The lambda at the end names each instance after TextCase::name. BlankTabBlank shows the order of
// the passes: in "a \t b" the single blanks have nothing to collapse, then the tab becomes a
// blank, which leaves three blanks in a row.
INSTANTIATE_TEST_SUITE_P(
    HtmlConvert, HtmlToTextCases,
    testing::Values(
        // line ends
        TextCase{"CrLf", "Line one\r\nLine two", "Line one Line two"},
        TextCase{"LoneLf", "a\nb", "a b"},
        TextCase{"LoneCrStays", "a\rb", "a\rb"},
        // tags
        TextCase{"Tags", "<b>bold</b> and <i>italic</i>", "bold and italic"},
        TextCase{"LessThanAlone", "x < y", "x < y"},
        TextCase{"StrayLessThanKept", "x < y <b>z</b>", "x < y z"},
        TextCase{"NestedTags", "a<b<c>d>e", "ae"},
        TextCase{"UnclosedTagEndsPass", "a<b<c>d<e", "a<bd<e"},
        TextCase{"TagAcrossLines", "<a\r\nhref='x'>link</a>", "link"},
        // blank and tab runs: blanks collapse before tabs become blanks
        TextCase{"BlankRun", "a   b", "a b"},
        TextCase{"TabRun", "a\t\tb", "a b"},
        TextCase{"BlankTabBlank", "a \t b", "a   b"},
        TextCase{"LeadingTrailingKept", "  a  ", " a "},
        // named entities
        TextCase{"NbspAfterBlankPass", "a&nbsp;&nbsp;b", "a  b"},
        TextCase{"Bullet", "&bull; item", "* item"},
        TextCase{"Minus", "&minus;5", "-5"},
        TextCase{"Latin1", "caf&eacute; &Uuml;ber &yuml;", "caf\u00e9 \u00dcber \u00ff"},
        TextCase{"Special", "&euro;&hellip;&trade;&mdash;", "\u20ac\u2026\u2122\u2014"},
        TextCase{"CircTilde", "&circ;&tilde;", "\u02c6\u02dc"},
        TextCase{"UnknownAndCaseStay", "&alpha; &AMP;", "&alpha; &AMP;"},
        TextCase{"AmpersandWithoutSemicolon", "Fish & Chips", "Fish & Chips"},
        TextCase{"OneLevelOnly", "&amp;lt;", "&lt;"},
        TextCase{"DecodedAmpersandStartsReference", "&amp;#65;", "A"},
        // numeric references
        TextCase{"Decimal", "&#65;", "A"},
        TextCase{"Hex", "&#x41;", "A"},
        TextCase{"Euro", "&#8364;", "\u20ac"},
        TextCase{"Windows1252Range", "&#128;&#136;&#152;&#153;", "\u20ac\u02c6\u02dc\u2122"},
        TextCase{"Windows1252Hole", "&#129;", "\u0081"},
        TextCase{"Astral", "&#x1F600;", "\U0001F600"},
        TextCase{"TooLongStays", "&#x0000041; &#66;", "&#x0000041; B"},
        TextCase{"UnclosedAtEnd", "&#66; &#", "B &#"},
        TextCase{"DecodedHashCompletesReference", "&&#35;65;", "A"},
        TextCase{"DecodedSemicolonNoReference", "x&#59;y", "x;y"},
        TextCase{"NonAsciiKept", "\u00fcber &#65; \u20ac", "\u00fcber A \u20ac"},
        // A character beyond U+FFFF written as the references of its UTF-16 surrogates, as web
        // pages do, is that one character; also when the references come out of "&amp;".
        TextCase{"SurrogatePair", "a &#55357;&#56832; b", "a \U0001F600 b"},
        TextCase{"SurrogatePairHex", "&#xD83D;&#xde00;", "\U0001F600"},
        TextCase{"SurrogatePairFromAmpersands", "&amp;#55357;&amp;#56832;", "\U0001F600"},
        TextCase{"FirstSurrogatePair", "&#xD800;&#xDC00;", "\U00010000"},
        TextCase{"LastSurrogatePair", "&#56319;&#57343;", "\U0010FFFF"},
        // A reference that names no character XML allows stays as it was written.
        TextCase{"LoneHighSurrogateStays", "&#55357; x &#55357;&#65;", "&#55357; x &#55357;A"},
        TextCase{"LoneLowSurrogateStays", "&#56832;&#xD83D;", "&#56832;&#xD83D;"},
        TextCase{"HighSurrogateTwiceStays", "&#xD83D;&#xD83D;&#xDE00;", "&#xD83D;\U0001F600"},
        TextCase{"NoCharacterStays", "&#0; &#31; &#xFFFE; &#1114112; &#99999999;",
                 "&#0; &#31; &#xFFFE; &#1114112; &#99999999;"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A "&#...;" without the form of a reference stays as written, also one that a decoded
// reference closes.
TEST(HtmlConvert, MalformedReferencesStay) {
  // Each malformed form is followed by a valid "&#65;", so every case also shows that the pass
  // goes on after the bad form and still decodes the reference that follows.
  for (const char* bad : {"&#12a;", "&#X41;", "&#-5;", "&#x;"})
    EXPECT_EQ(HtmlToText(std::string("before ") + bad + " &#65;"), std::string("before ") + bad + " A") << bad;
  // "&#12345" has no semicolon of its own and stays. "&#65;" then decodes to A, and the text
  // "&#12345A;" that results is not taken as a new reference.
  EXPECT_EQ(HtmlToText("&#12345&#65;;"), "&#12345A;");
}

TEST(HtmlConvert, ManyReferencesStayLinear) {
  std::string html;
  // Each repetition "&#65;&amp;<b>x</b>  y " becomes "A&x y ": two references decoded, the tags
  // dropped and the two blanks collapsed, 6 characters. 200000 of them give the 1,200,000 that the
  // size check expects.
  for (int i = 0; i < 200000; ++i) html += "&#65;&amp;<b>x</b>  y ";
  std::string text = HtmlToText(html);
  ASSERT_EQ(text.size(), 200000u * 6);
  EXPECT_EQ(text.substr(0, 12), "A&x y A&x y ");
}

TEST(HtmlConvert, IsXmlCharRefChecksTheFormOnly) {
  // "&#0;" passes although U+0000 is no XML character, because only the form is checked. An
  // upper-case X, a missing semicolon, a letter in a decimal reference, a missing "#" and the
  // empty string all fail.
  for (const char* s : {"&#;", "&#x;", "&#65", "&#X41;", "&#6a;", "&65;", ""})
    EXPECT_FALSE(IsXmlCharRef(s)) << s;
  for (const char* s : {"&#0;", "&#65;", "&#x41;", "&#xaF;"}) EXPECT_TRUE(IsXmlCharRef(s)) << s;
}

TEST(HtmlConvert, XmlCharRefValues) {
  EXPECT_EQ(XmlCharRefToInt("&#65;"), 65);
  EXPECT_EQ(XmlCharRefToInt("&#x10FFFF;"), 0x10FFFF);
  EXPECT_EQ(XmlCharRefToInt("&#9;"), 9);
  // A value beyond U+FFFF comes out as its two UTF-16 surrogates, and one at or below it as a
  // single unit.
  EXPECT_EQ(XmlCharRefToStr("&#x1F600;"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(XmlCharRefToStr("&#x41;"), std::u16string(u"A"));
  // Too many digits for 32 bits, and values that would wrap, are errors, not other characters.
  EXPECT_THROW(XmlCharRefToInt("&#99999999999;"), EConvertError);
  // Nine hex digits: cut to 32 bits, 0x100000041 would become 0x41, the letter A. The call must
  // throw rather than wrap to that value.
  EXPECT_THROW(XmlCharRefToInt("&#x100000041;"), EConvertError);
  // 0xDFFF is a surrogate and 31 a control character. Both are well-formed references with values
  // XML forbids, so the value functions throw where IsXmlCharRef would accept the text.
  EXPECT_THROW(XmlCharRefToInt("&#xDFFF;"), EConvertError);
  EXPECT_THROW(XmlCharRefToInt("&#31;"), EConvertError);
  // U+FFFF is refused, while U+FFFD just below it is allowed.
  EXPECT_FALSE(IsXmlChar(0xFFFF));
  EXPECT_TRUE(IsXmlChar(0xFFFD));
}

}  // namespace
