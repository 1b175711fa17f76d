#include "platform/xmldom.h"

#include <gtest/gtest.h>

#include "testutil.h"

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
