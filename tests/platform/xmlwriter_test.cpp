/*
 * Checks that the streaming TXmlWriter gives byte for byte the text TXMLDocument produces for the
 * same tree, whether it writes into a std::string or a std::ostream. A Tree value is fed to both
 * sides: AddToDom builds DOM nodes, and AddToWriter walks the tree as Open, Attribute, Text,
 * children, Close calls. ByDom, ByWriter and ByStream each return the whole output for one
 * declaration and indent. Fixed cases, seeded random trees, a large tree and text given in pieces
 * are compared, FindXmlCharFault confirms the DOM output is well-formed, and the last test checks
 * that misuse and failed streams throw XmlError.
 */
#include "platform/xmlwriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/xmlchars.h"
#include "platform/xmldom.h"

namespace {

// A small tree given to both the DOM and the streaming writer.
struct Tree {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;
  // Unset means no text call at all, which the "empty text" case tells apart from an empty string.
  std::optional<std::string> Text;
  std::vector<Tree> Children;
};

// The cases pass empty fields here to check that both writers give the same bytes for a partial or
// absent declaration.
struct Declaration {
  std::string Version, Encoding, StandAlone;
};

void AddToDom(XMLNode e, const Tree& t) {
  for (const auto& [n, v] : t.Attributes) e.SetAttribute(n, v);
  if (t.Text) e.SetText(*t.Text);
  for (const Tree& c : t.Children) AddToDom(e.AddChild(c.Name), c);
}

std::string ByDom(const Tree& Root, const Declaration& D, const std::string& Indent) {
  TXMLDocument doc;
  doc.SetActive(true);
  doc.SetVersion(D.Version);
  doc.SetEncoding(D.Encoding);
  doc.SetStandAlone(D.StandAlone);
  doc.SetNodeIndentStr(Indent);
  doc.SetDocumentElement(doc.CreateElement(Root.Name));
  AddToDom(doc.DocumentElement(), Root);
  return doc.XML();
}

void AddToWriter(TXmlWriter& W, const Tree& t) {
  W.Open(t.Name);
  // Attributes go right after Open and before any Text, since the misuse test shows Attribute
  // after Text throws.
  for (const auto& [n, v] : t.Attributes) W.Attribute(n, v);
  if (t.Text) W.Text(*t.Text);
  // No tree here sets both Text and Children, because the writer refuses mixed content.
  for (const Tree& c : t.Children) AddToWriter(W, c);
  W.Close();
}

std::string ByWriter(const Tree& Root, const Declaration& D, const std::string& Indent) {
  std::string out;
  TXmlWriter w(out, Indent);
  w.Declaration(D.Version, D.Encoding, D.StandAlone);
  AddToWriter(w, Root);
  // Finish is where a failed stream shows, as the last test checks, so the output is read only
  // after it.
  w.Finish();
  return out;
}

std::string ByStream(const Tree& Root, const Declaration& D, const std::string& Indent) {
  std::ostringstream os;
  TXmlWriter w(os, Indent);
  w.Declaration(D.Version, D.Encoding, D.StandAlone);
  AddToWriter(w, Root);
  w.Finish();
  return os.str();
}

const Declaration kFull{"1.0", "UTF-8", "no"};

}  // namespace

TEST(XmlWriter, GivesTheBytesTheDomSaves) {
  // The NUL is appended as a char because inside the literal it would end the string early.
  const std::string specials = "a & b < c > d \"q\" 'a' \t tab \n lf \r cr ]]> end";
  const std::string unsafe = std::string("ctl \x01\x1F nul ") + '\0' + " ffff \xEF\xBF\xBF fffe \xEF\xBF\xBE";
  struct Case {
    const char* what;
    Tree root;
    Declaration decl = kFull;
    std::string indent = "  ";
  };
  const Case cases[] = {
      {"empty root", {"gpx", {}, {}, {}}},
      {"root with attributes", {"gpx", {{"xmlns", "http://x/1"}, {"version", "1.1"}}, {}, {}}},
      {"empty text", {"a", {}, std::string(), {}}},
      {"text with attribute", {"Snippet", {{"maxLines", "1"}}, "Created 1.2.2011", {}}},
      {"nested levels",
       {"a",
        {},
        {},
        {{"b", {{"x", "1"}}, {}, {{"c", {}, "t", {}}, {"d", {}, {}, {}}, {"e", {}, {}, {{"f", {}, "deep", {}}}}}},
         {"g", {}, "last", {}}}}},
      {"escaping in text", {"a", {}, {}, {{"t", {}, specials, {}}}}},
      {"escaping in attributes", {"a", {{"v", specials}, {"w", "<>&\"'"}}, {}, {}}},
      {"characters XML forbids", {"a", {{"v", unsafe}}, unsafe, {}}},
      {"not UTF-8", {"a", {{"v", "Z\xFCrich \xC3"}}, {}, {{"t", {}, "\xED\xA0\x80 \x80", {}}}}},
      {"UTF-8 of every length", {"a", {{"v", "\xC3\xA9\xE6\x9D\xB1"}}, "\xF0\x9F\x98\x80 \xC2\x85", {}}},
      {"tab indent", {"a", {}, {}, {{"b", {}, {}, {{"c", {}, "x", {}}}}}}, kFull, "\t"},
      {"no indent", {"a", {}, {}, {{"b", {}, {}, {{"c", {}, "x", {}}}}}}, kFull, ""},
      {"version only", {"a", {}, "x", {}}, {"1.0", "", ""}},
      {"no declaration", {"a", {}, "x", {}}, {"", "", ""}},
  };
  // Each case is checked through both writer targets against the DOM bytes, and the DOM bytes are
  // checked for characters XML cannot carry.
  for (const Case& c : cases) {
    const std::string dom = ByDom(c.root, c.decl, c.indent);
    EXPECT_EQ(ByWriter(c.root, c.decl, c.indent), dom) << c.what;
    EXPECT_EQ(ByStream(c.root, c.decl, c.indent), dom) << c.what;
    EXPECT_EQ(FindXmlCharFault(dom), std::string::npos) << c.what;
  }
}

TEST(XmlWriter, RandomTreesGiveTheSameBytesAsTheDom) {
  // Texts drawn from bytes that escaping, blanking and the code page treat specially.
  const std::vector<std::string> pieces = {"a",  "Z",  " ",  "&",  "<",  ">",   "\"",   "'",   "\t",   "\n",
                                           "\r", "\x01", "\x7F", "\xC3\xA9", "\xFC", "\xEF\xBF\xBF", "\xED\xA0\x80",
                                           "\xF0\x9F\x98\x80", "]]>", "&#1;"};
  // A fixed seed makes every run draw the same 300 trees, so a reported tree index can be
  // reproduced.
  std::mt19937 rng(20261212);
  const auto text = [&] {
    std::string s;
    // rng() % 6 gives 0 to 5 pieces, so a text may also be empty.
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) s += pieces[rng() % pieces.size()];
    return s;
  };
  std::function<Tree(int)> make = [&](int depth) {
    Tree t{"e" + std::to_string(rng() % 3), {}, {}, {}};
    // n counts down from at most 2, so the attribute names a2 and a1 never repeat within one
    // element.
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) t.Attributes.emplace_back("a" + std::to_string(n), text());
    // Past depth 3 every node is a leaf, so a tree has at most five levels and at most three
    // children per node.
    if (depth > 3 || rng() % 3 == 0) {
      if (rng() % 2) t.Text = text();
    } else {
      for (int n = static_cast<int>(rng() % 4); n > 0; --n) t.Children.push_back(make(depth + 1));
    }
    return t;
  };
  for (int i = 0; i < 300; ++i) {
    const Tree root = make(0);
    const std::string dom = ByDom(root, kFull, "  ");
    // ASSERT stops at the first differing tree, and the message names its index.
    ASSERT_EQ(ByWriter(root, kFull, "  "), dom) << "tree " << i;
    ASSERT_EQ(FindXmlCharFault(dom), std::string::npos) << "tree " << i;
  }
}

TEST(XmlWriter, LargeOutputReachesTheStreamWhole) {
  Tree root{"trkseg", {}, {}, {}};
  // Each of the 20000 points has an attribute and a child, which builds a long output; anything
  // lost on its way to the stream shows as a mismatch.
  for (int i = 0; i < 20000; ++i) root.Children.push_back({"trkpt", {{"lat", std::to_string(i)}}, {}, {{"ele", {}, "1", {}}}});
  EXPECT_EQ(ByStream(root, kFull, "  "), ByDom(root, kFull, "  "));
}

TEST(XmlWriter, TextInPiecesGivesTheBytesOfOneText) {
  // Escapes, characters XML forbids, and enough to pass through the stream in pieces.
  const std::vector<std::string> pieces = {"", "a & b <c> ", "\x01 \xEF\xBF\xBF ", std::string(100000, 'x') + " ",
                                           "\xC3\xA9 end"};
  std::string whole;
  for (const std::string& p : pieces) whole += p;
  std::string one;
  TXmlWriter w1(one);
  w1.Leaf("t", whole);
  w1.Finish();
  std::ostringstream streamed;
  TXmlWriter w2(streamed);
  w2.Open("t");
  w2.Text(pieces[0]);
  for (size_t i = 1; i < pieces.size(); ++i) w2.MoreText(pieces[i]);
  w2.Close();
  w2.Finish();
  EXPECT_EQ(streamed.str(), one);
}

TEST(XmlWriter, MisuseAndFailedStreamsThrow) {
  std::string out;
  TXmlWriter w(out);
  // With no element open, both Close and Attribute throw.
  EXPECT_THROW(w.Close(), XmlError);
  EXPECT_THROW(w.Attribute("a", "b"), XmlError);
  w.Open("a");
  EXPECT_THROW(w.MoreText("t"), XmlError);  // more text only after the text
  w.Text("t");
  EXPECT_THROW(w.Open("b"), XmlError);  // no mixed content
  EXPECT_THROW(w.Attribute("a", "b"), XmlError);
  // The thrown calls left nothing behind: the output is exactly one element followed by a newline.
  w.Close();
  w.Finish();
  EXPECT_EQ(out, "<a>t</a>\n");

  std::ostringstream bad;
  // The stream fails before anything is written, yet Open does not throw and the error only
  // surfaces at Finish.
  bad.setstate(std::ios::badbit);
  TXmlWriter s(bad);
  s.Open("a");
  EXPECT_THROW(s.Finish(), XmlError);
}
