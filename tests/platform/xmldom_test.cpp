#include "platform/xmldom.h"
#include "platform/xmlchars.h"

#include <gtest/gtest.h>

#include "declaredencodings.h"
#include "failingreads.h"
#include "testutil.h"

namespace {

// Text parses, and its root element holds Value.
void ExpectReadsAs(const std::string& What, const std::string& Text, const std::string& Value) {
  TXMLDocument d;
  d.SetXML(Text);
  try {
    d.SetActive(true);
  } catch (const XmlError& e) {
    ADD_FAILURE() << What << ": " << e.what();
    return;
  }
  EXPECT_EQ(d.DocumentElement().Text(), Value) << What;
}

}  // namespace

TEST(XmlDom, ParsesTextDropsWhitespaceAndReadsCdataAsText) {
  TXMLDocument d;
  d.SetXML("<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\">hi</b>\n  <c><![CDATA[<p>raw</p>]]></c>\n</a>");
  d.SetActive(true);
  XMLNode a = d.DocumentElement();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.NodeName(), "a");
  XMLNodeList kids = a.ChildNodes();
  ASSERT_EQ(kids.Count(), 2);  // no whitespace text nodes
  EXPECT_EQ(kids[0].Text(), "hi");
  EXPECT_EQ(kids[0].Attribute("x").value_or(""), "1");
  EXPECT_FALSE(kids[0].Attribute("y").has_value());
  EXPECT_EQ(kids[1].Text(), "<p>raw</p>");
  EXPECT_EQ(a.Text(), "");  // holds elements
  EXPECT_TRUE(a.FindNode("c"));
  EXPECT_FALSE(a.FindNode("C"));  // case-sensitive
}

TEST(XmlDom, MalformedTextThrows) {
  TXMLDocument d;
  d.SetXML("<a><b></a>");
  EXPECT_THROW(d.SetActive(true), XmlError);
  EXPECT_FALSE(d.Active());
}

TEST(XmlDom, EmptyTextGivesEmptyDocument) {
  TXMLDocument d;
  d.SetActive(true);
  EXPECT_TRUE(d.Active());
  EXPECT_FALSE(d.DocumentElement());
}

TEST(XmlDom, NoExternalEntityIsLoaded) {
  ScratchDir dir;
  WriteFileBytes(dir.file("secret.txt"), "TOPSECRET");
  TXMLDocument d;
  d.SetXML("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + dir.file("secret.txt") +
           "\">]><a>&x;</a>");
  try {
    d.SetActive(true);
    EXPECT_EQ(d.XML().find("TOPSECRET"), std::string::npos);
  } catch (const XmlError&) {
    SUCCEED();  // refusing the file is just as safe
  }
}

TEST(XmlDom, DeclarationIndentNullAttributesAndSave) {
  TXMLDocument d;
  d.SetActive(true);
  d.SetVersion("1.0");
  d.SetEncoding("UTF-8");
  d.SetStandAlone("no");
  EXPECT_EQ(d.XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  d.CreateElement("gpx", "http://www.topografix.com/GPX/1/1");
  XMLNode root = d.DocumentElement();
  XMLNode w = root.AddChild("wpt");
  w.SetAttribute("lat", std::string("1.5"));
  w.AddChild("name").SetText("A & B");
  w.SetAttribute("id", std::string("7"));
  w.SetAttribute("id", std::nullopt);
  EXPECT_FALSE(w.HasAttribute("id"));
  std::string text = d.XML();
  EXPECT_NE(text.find("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n  <wpt lat=\"1.5\">\n    <name>A &amp; B</name>"),
            std::string::npos)
      << text;
  ScratchDir dir;
  d.SaveToFile(dir.file("x.gpx"));
  EXPECT_EQ(ReadFileBytes(dir.file("x.gpx")), text);
}

TEST(XmlDom, ReadsDeclaredLatin1AndUtf8Bom) {
  ScratchDir dir;
  WriteFileBytes(dir.file("l.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xE9</a>");
  WriteFileBytes(dir.file("u.xml"), "\xEF\xBB\xBF<a>Caf\xC3\xA9</a>");
  for (const char* f : {"l.xml", "u.xml"}) {
    TXMLDocument d;
    d.SetFileName(dir.file(f));
    d.SetActive(true);
    EXPECT_EQ(d.DocumentElement().Text(), "Caf\xC3\xA9") << f;
  }
}

TEST(XmlDom, TheDeclaredEncodingDecidesHowTheBytesRead) {
  const auto doc = [](const std::string& decl, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"" + decl + "\"?><a>" + text + "</a>";
  };
  for (const TDeclaredText& c : DeclaredTexts()) {
    if (c.utf8) {
      ExpectReadsAs(c.what, doc(c.charset, c.bytes), c.utf8);
      continue;
    }
    TXMLDocument d;
    d.SetXML(doc(c.charset, c.bytes));
    EXPECT_THROW(d.SetActive(true), XmlEncodingError) << c.what;
    EXPECT_FALSE(d.Active()) << c.what;
  }
  // 8-bit text that names a UTF-16 encoding was converted and kept its old declaration.
  for (const char* name : {"UTF-16", "utf16", "UTF-16LE", "ucs-2", "unicodeFFFE"})
    ExpectReadsAs(name, doc(name, "Caf\xC3\xA9"), "Caf\xC3\xA9");
}

// A read that fails after some of the file has come is no end of the file, even where what
// came is a document of its own.
TEST(XmlDom, AReadThatFailsPartWayThrows) {
  ScratchDir dir;
  const std::string whole = "<a>kept</a>";
  WriteFileBytes(dir.file("a.xml"), whole + "<!-- what the failing read never gives -->");
  TXMLDocument d;
  d.SetFileName(dir.file("a.xml"));
  {
    FailingReads reads(whole.size());
    EXPECT_THROW(d.SetActive(true), XmlError);
    EXPECT_FALSE(d.Active());
  }
  d.SetActive(true);
  EXPECT_EQ(d.DocumentElement().Text(), "kept");
}

TEST(XmlDom, DeepNestingDoesNotOverflowTheStack) {
  std::string s;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  TXMLDocument d;
  d.SetXML(s);
  d.SetActive(true);
  EXPECT_TRUE(d.DocumentElement());
}

TEST(XmlDom, ControlCharactersAreWrittenAsBlanks) {
  // Names from binary formats can hold bytes XML cannot carry; the written file must stay
  // well-formed for every reader.
  TXMLDocument d;
  d.SetActive(true);
  d.CreateElement("a");
  XMLNode a = d.DocumentElement();
  a.AddChild("n").SetText(std::string("x\x01y\x0Bz\tq\xEF\xBF\xBEw", 11));
  a.SetAttribute("v", std::string("1\x02" "2"));
  TXMLDocument back;
  back.SetXML(d.XML());
  back.SetActive(true);
  EXPECT_EQ(back.DocumentElement().FindNode("n").Text(), "x y z\tq w");
  EXPECT_EQ(back.DocumentElement().Attribute("v").value_or(""), "1 2");
  EXPECT_EQ(d.XML().find("&#"), std::string::npos);
}

TEST(XmlDom, CharactersXmlCannotCarryMakeTheTextMalformed) {
  // Each text is refused as not well-formed, like other programs refuse it; the parser
  // alone would take every one of them.
  struct {
    const char* what;
    std::string text;
  } refused[] = {
      {"Latin-1 byte, nothing declared", "<a>Caf\xE9</a>"},
      {"Latin-1 byte, UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Caf\xE9</a>"},
      {"cut sequence at the end", "<a/>\xC3"},
      {"overlong form", "<a>\xC0\xAF</a>"},
      {"encoded surrogate", "<a>\xED\xA0\x80</a>"},
      {"past U+10FFFF", "<a>\xF4\x90\x80\x80</a>"},
      {"raw control character", "<a>x\x01y</a>"},
      {"raw NUL", std::string("<a>x\0y</a>", 10)},
      {"raw U+FFFE", "<a>\xEF\xBF\xBE</a>"},
      {"raw U+FFFF in an attribute", "<a v=\"\xEF\xBF\xBF\"/>"},
      {"control character in a comment", "<a><!-- \x02 --></a>"},
      {"surrogate reference", "<a>&#xD800;</a>"},
      {"control reference", "<a>&#x1;</a>"},
      {"NUL reference", "<a>&#0;</a>"},
      {"U+FFFE reference, decimal", "<a>&#65534;</a>"},
      {"U+FFFF reference, upper-case hex", "<a>&#xFFFF;</a>"},
      {"reference past U+10FFFF", "<a>&#x110000;</a>"},
      {"reference that wraps 32 bits", "<a>&#x100000041;</a>"},
      {"reference in an attribute", "<a v=\"&#27;\"/>"},
      {"lone surrogate in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18)},
  };
  for (const auto& c : refused) {
    TXMLDocument d;
    d.SetXML(c.text);
    EXPECT_THROW(d.SetActive(true), XmlError) << c.what;
    EXPECT_FALSE(d.Active()) << c.what;
  }

  // What XML allows stays readable, references included.
  struct {
    const char* what;
    std::string text;
    std::string value;
  } taken[] = {
      {"UTF-8 of every length", "<a>\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80</a>", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80"},
      {"allowed references", "<a>&#9;&#x20AC;&#x1F600;&#xFFFD;</a>", "\t\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"C1 control (allowed by XML 1.0)", "<a>\xC2\x85</a>", "\xC2\x85"},
      {"reference text inside CDATA", "<a><![CDATA[&#1; &#xD800;]]></a>", "&#1; &#xD800;"},
      {"reference text inside a comment", "<a>x<!-- &#1; --></a>", "x"},
      {"reference text inside an instruction", "<a>x<?pi &#1;?></a>", "x"},
      {"escaped ampersand before #", "<a>&amp;#1;</a>", "&#1;"},
      {"malformed reference kept as text", "<a>&#x1G;</a>", "&#x1G;"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "\xC3\xA9"},
      {"declared windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80 \xE9</a>",
       "\xE2\x82\xAC \xC3\xA9"},
      {"UTF-16LE with mark", std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18), "\xC3\xA9"},
      {"UTF-16BE with mark", std::string("\xFE\xFF\0<\0a\0>\xD8\x3D\xDE\x00\0<\0/\0a\0>", 20),
       "\xF0\x9F\x98\x80"},
      {"UTF-16LE without mark", std::string("<\0a\0>\0\xE9\0<\0/\0a\0>\0", 16), "\xC3\xA9"},
  };
  for (const auto& c : taken) ExpectReadsAs(c.what, c.text, c.value);
}

TEST(XmlDom, TextThatIsNotUtf8IsWrittenAsTheCodePage) {
  // Records should hold UTF-8, but nothing else may reach a file: text that is not UTF-8 is
  // taken as Windows-1252 like the 8-bit text of other formats.
  TXMLDocument d;
  d.SetActive(true);
  d.CreateElement("a");
  XMLNode a = d.DocumentElement();
  a.AddChild("n").SetText("Z\xFCrich \x80\x01");
  a.SetAttribute("v", std::string("\xE9\xC3"));
  a.AddChild("u").SetText("\xC3\xBC ok");
  const std::string text = d.XML();
  EXPECT_EQ(FindXmlCharFault(text), std::string::npos) << text;
  TXMLDocument back;
  back.SetXML(text);
  back.SetActive(true);
  EXPECT_EQ(back.DocumentElement().FindNode("n").Text(), "Z\xC3\xBCrich \xE2\x82\xAC ");
  EXPECT_EQ(back.DocumentElement().Attribute("v").value_or(""), "\xC3\xA9\xC3\x83");
  EXPECT_EQ(back.DocumentElement().FindNode("u").Text(), "\xC3\xBC ok");
}

TEST(XmlDom, ParsedTextStaysValidAfterTheSourceIsReplaced) {
  // The DOM points into the text it parsed; a new text or a reload must not leave it
  // pointing at freed memory (the sanitizer build checks this).
  TXMLDocument d;
  d.SetXML("<a x=\"1\"><b>first</b></a>");
  d.SetActive(true);
  const std::string first = d.XML();
  d.SetActive(false);
  EXPECT_EQ(d.XML(), first);
  d.SetActive(true);
  EXPECT_EQ(d.DocumentElement().FindNode("b").Text(), "first");
  d.SetXML("<c>second</c>");
  d.SetActive(true);
  EXPECT_EQ(d.DocumentElement().Text(), "second");
  d.DocumentElement().SetText("third");
  EXPECT_NE(d.XML().find("<c>third</c>"), std::string::npos);
}

TEST(XmlDom, CharacterFaultsAreFoundWhereverTheyStand) {
  // The check reads long plain stretches in blocks; a fault must be found at every offset
  // within and after a block, and plain text around it must not be taken for one.
  const char* faults[] = {"\x01", "\xFC", "\xC3", "\xED\xA0\x80", "\xEF\xBF\xBE", "&#1;", "&#xD800;"};
  for (size_t pad = 0; pad < 40; ++pad) {
    const std::string fill(pad, 'x');
    EXPECT_EQ(FindXmlCharFault("<a>" + fill + "\t\r\n!?& <!-- &#1; -->" + fill + "</a>"), std::string::npos) << pad;
    for (const char* f : faults) {
      const std::string text = "<a>" + fill + f + fill + "</a>";
      EXPECT_EQ(FindXmlCharFault(text), 3 + pad) << pad << " " << f;
    }
  }
}
