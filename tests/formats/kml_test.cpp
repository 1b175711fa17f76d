/*
 * Tests reading and writing KML and KMZ. ReadKmlFile returns 1 on success and 0 or a negative code
 * otherwise; results are checked through the input tree's outline, its records and the
 * file-information lines, and a failing read must leave the tree as it was. KMZ archives are made
 * with the zip tool, with Python's zipfile or by patching ZIP header bytes, and the program's
 * temporary folder is compared before and after so that no leftover file goes unseen. Writing
 * fills the output trees, saves with WriteKmlFile, and then parses the result through TWritten or
 * reads it back for round trips.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "document/iso8601.h"
#include "document/thsrvc.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"
#include "formats/htmlconvert.h"
#include "formats/sup_ge.h"
#include "formats/unzip08.h"
#include "declaredencodings.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

class KmlTest : public FormatFixture {};

// Wraps Body in a UTF-8 declaration and a kml root in the KML 2.2 namespace, so each case gives
// only what sits inside the root.
std::string Kml(const std::string& Body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">" + Body +
         "</kml>\n";
}

// Formats a time back to ISO 8601 text, so times compare as the text the reader kept, offset
// included.
std::string Iso(const TIsoDateTime& t) {
  std::string s;
  IsoDateTimeToStr(t, s);
  return s;
}

// Encodes UTF-8 text as UTF-16 little-endian without a byte order mark. Each UTF-16 unit goes out
// low byte first, so a character beyond U+FFFF gives its two surrogates, four bytes.
std::string Utf16Le(const std::string& Utf8) {
  QString q = QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
  std::string r;
  for (QChar c : q) {
    r += static_cast<char>(c.unicode() & 0xFF);
    r += static_cast<char>(c.unicode() >> 8);
  }
  return r;
}

// True when the shell command exits with 0. The archive tests build their inputs with zip, unzip
// and python3 through it.
bool Shell(const std::string& Command) { return std::system(Command.c_str()) == 0; }

// Wraps the text in single quotes so the shell takes a path as one word.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Entries of the program's private temporary folder (a leftover would show here).
std::vector<std::string> TempEntries() {
  std::vector<std::string> r;
  // Gives an empty list when the folder cannot be made, so comparisons then see two empty lists.
  if (!InitTempDir()) return r;
  std::error_code ec;
  // With the error_code overload, a folder that cannot be opened gives an empty listing instead of
  // throwing.
  for (const auto& e : fs::directory_iterator(TempDir, ec)) r.push_back(e.path().filename().string());
  return r;
}

// Reads four bytes at `at` as a little-endian 32-bit value, the byte order of ZIP header fields.
uint32_t GetU32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// Writes v back the same way, lowest byte first, over four existing bytes of b.
void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A document with one named placemark at a point with altitude. Cases use it wherever a small
// valid body is needed.
const char* kPointDoc =
    "<Document><name>Doc</name><Placemark><name>A</name><Point><coordinates>8.5,47.3,420</coordinates>"
    "</Point></Placemark></Document>";

}  // namespace

// ---- reading --------------------------------------------------------------------------------

TEST_F(KmlTest, ByteOrderMarksGiveTheirCodesAndLabels) {
  // Every accepted case must give this document name as these UTF-8 bytes, whichever encoding the
  // file stored it in.
  const std::string doc = Kml("<Document><name>Z\xC3\xBCrich</name><Placemark><name>A</name></Placemark></Document>");
  // Declares UTF-16 and is encoded with Utf16Le below, once with a mark and once without.
  const std::string utf16Decl =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><kml><Document><name>Z\xC3\xBCrich</name>"
      "<Placemark><name>A</name></Placemark></Document></kml>";
  // Each case gives the file bytes, ReadKmlFile's expected result and, on success, the expected
  // encoding label. Marks for UTF-16BE and for both UTF-32 orders are refused, each with its own
  // code, as is a UTF-16LE mark with nothing after it.
  struct {
    const char* label;
    std::string bytes;
    int rc;
    const char* type;
  } cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" + doc, 1, "XML UTF-8"},
      {"UTF-8 mark wins over a declared code page",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><kml><Document><name>Z\xC3\xBCrich</name>"
       "<Placemark/></Document></kml>",
       1, "XML UTF-8"},
      {"UTF-16BE mark", "\xFE\xFF" + doc, -41, nullptr},
      {"UTF-32LE mark", std::string("\xFF\xFE\0\0", 4) + doc, -46, nullptr},
      {"UTF-32BE mark", std::string("\0\0\xFE\xFF", 4) + doc, -44, nullptr},
      {"UTF-16LE mark, nothing after", "\xFF\xFE", -43, nullptr},
      {"UTF-16LE mark", "\xFF\xFE" + Utf16Le(utf16Decl), 1, "XML UTF-16LE"},
      {"UTF-16LE without mark", Utf16Le(utf16Decl), 1, "XML UTF-16LE"},
      {"no mark, UTF-8", doc, 1, "XML ANSI"},
      {"no mark, code page bytes, nothing declared",
       "<kml><Document><name>Z\xFCrich</name><Placemark/></Document></kml>", -2, nullptr},
      {"no mark, declared Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><kml><Document><name>Z\xFCrich</name><Placemark/>"
       "</Document></kml>",
       1, "XML ANSI"},
      {"empty file", "", 0, nullptr},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.file("t.kml");
    WriteFileBytes(path, c.bytes);
    // The tree is cleared before every case, so the count check after a refused read sees only
    // what that read left.
    TGeoXmlMod::ClearInputTree();
    ASSERT_EQ(ReadKmlFile(path), c.rc);
    if (c.rc != 1) {
      EXPECT_TRUE(host.Input.Items.Count() == 0);
      continue;
    }
    // The label must match the internal type shown in the file information. A file without a mark
    // is labelled ANSI even when its bytes are UTF-8.
    EXPECT_EQ(KmlEncodingLabel(), c.type);
    EXPECT_EQ(FileInfoLine("Internal type: "), std::string("Internal type: ") + c.type);
    EXPECT_EQ(FileInfoLine("Format: "), "Format: Keyhole Markup Language");
    ASSERT_FALSE(Outline().empty());
    EXPECT_EQ(Outline()[0], "Z\xC3\xBCrich [10]");
  }
}

TEST_F(KmlTest, DeclaredEncodingsDecideHowTextWithoutAMarkReads) {
  const auto doc = [](const std::string& decl, const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"" + decl + "\"?><kml><Document><name>" + name +
           "</name><Placemark/></Document></kml>";
  };
  ScratchDir dir;
  TGeoXmlMod::ClearInputTree();
  // DeclaredTexts gives, for each encoding name, a name's bytes in that encoding and its UTF-8
  // form. Encodings without a UTF-8 form must be refused with -49.
  for (const TDeclaredText& c : DeclaredTexts()) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir.file("t.kml"), doc(c.charset, c.bytes));
    WriteFileBytes(dir.file("doc.kml"), doc(c.charset, c.bytes));
    // zip updates an archive that already exists. Removing it first makes each case's archive hold
    // only this case's doc.kml.
    std::remove(dir.file("t.kmz").c_str());
    ASSERT_TRUE(Shell("cd " + Quote(dir.path()) + " && zip -q t.kmz doc.kml"));
    for (const char* file : {"t.kml", "t.kmz"}) {
      SCOPED_TRACE(file);
      // The plain file and the same text inside a KMZ must give the same result, so the archive
      // path decodes the declared encoding as the file path does.
      ASSERT_EQ(ReadKmlFile(dir.file(file)), c.utf8 ? 1 : -49);
      if (!c.utf8) continue;
      EXPECT_EQ(KmlEncodingLabel(), "XML ANSI");
      ASSERT_FALSE(Outline().empty());
      EXPECT_EQ(Outline()[0], std::string(c.utf8) + " [10]");
      TGeoXmlMod::ClearInputTree();
    }
    // Refused reads add nothing and accepted ones are cleared above, so after every case the tree
    // is empty.
    EXPECT_EQ(host.Input.Items.Count(), 0);
  }
}

TEST_F(KmlTest, CharactersXmlCannotCarryMakeTheFileInvalid) {
  // Cases build on this opening, so the faulty character lands in a placemark name unless the case
  // puts it in a description.
  const std::string place = "<Document><Placemark><name>";
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"code page byte, UTF-8 declared", Kml(place + "Z\xFCrich</name></Placemark></Document>")},
      {"surrogate reference", Kml(place + "&#xD800;</name></Placemark></Document>")},
      {"control reference in a description",
       Kml(place + "A</name><description>x&#x7;</description></Placemark></Document>")},
      {"raw control character", Kml(place + "A\x7F\x10</name></Placemark></Document>")},
      {"U+FFFF reference after a UTF-8 mark", "\xEF\xBB\xBF" + Kml(place + "&#xFFFF;</name></Placemark></Document>")},
      {"surrogate reference in UTF-16", "\xFF\xFE" + Utf16Le(Kml(place + "&#xDBFF;</name></Placemark></Document>"))},
      // A lone surrogate is no UTF-16 text, as in GPX.
      {"lone surrogate in UTF-16", "\xFF\xFE" + Utf16Le(Kml(place)) + std::string("\x00\xD8", 2) +
                                       Utf16Le("</name></Placemark></Document></kml>")},
      {"lone low surrogate in UTF-16 without mark",
       Utf16Le(Kml(place)) + std::string("\x00\xDC", 2) + Utf16Le("</name></Placemark></Document></kml>")},
      {"UTF-16 ending in half a pair", "\xFF\xFE" + Utf16Le(Kml(kPointDoc)) + std::string("\x3D\xD8", 2)},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.file("t.kml");
    WriteFileBytes(path, c.bytes);
    // Each case is refused with -2, the code that XML which is not well-formed also gets below,
    // and adds no record.
    EXPECT_EQ(ReadKmlFile(path), -2) << c.what;
    EXPECT_EQ(host.Input.Items.Count(), 0) << c.what;
  }
}

TEST_F(KmlTest, FoldersPlacemarksAndNestedDocumentsKeepTheirStructure) {
  ScratchDir dir;
  WriteFileBytes(dir.file("s.kml"), Kml(R"(<Document><name>Doc</name>
  <Style id="x"><IconStyle><scale>1</scale></IconStyle></Style>
  <Folder><name>F1</name>
    <Placemark><name>P1</name><Point><coordinates>8.5,47.3,420</coordinates></Point></Placemark>
    <Placemark><name>L1</name><LineString><coordinates>8.5,47.3 8.6,47.4</coordinates></LineString></Placemark>
  </Folder>
  <Folder><name>F2</name>
    <Placemark><name>Poly</name><Polygon><outerBoundaryIs><LinearRing>
      <coordinates>1,2 3,4 5,6 1,2</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
    <Document><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></Document>
    <Placemark><name>After</name></Placemark>
    <GroundOverlay><name>G</name><Icon><href>x.png</href></Icon></GroundOverlay>
    <ScreenOverlay><visibility>0</visibility></ScreenOverlay>
  </Folder>
  <Folder></Folder>
  <Placemark/>
</Document>)"));
  ASSERT_EQ(ReadKmlFile(dir.file("s.kml")), 1);
  // The Style and the unnamed empty Folder and Placemark give no line. The LineString placemark
  // becomes a route with numbered points, and the nested unnamed Document shows as "KML document"
  // with its unnamed placemark as noname. The polygon, both overlays and the named placemark
  // without geometry are kept without coordinates.
  const std::vector<std::string> expected = {
      "Doc [10]",
      "  F1 [0]",
      "    P1 [1]",
      "    L1 (2 points) [2]",
      "      Point 1 [4]",
      "      Point 2 [4]",
      "  F2 [0]",
      "    Poly [6]",
      "    KML document [10]",
      "      noname [1]",
      "    After [6]",
      "    G [6]",
      "    noname [6]",
  };
  EXPECT_EQ(Outline(), expected);
  PGeoItem l1 = InputItem("L1");
  ASSERT_TRUE(l1 && l1->Children);
  EXPECT_EQ(l1->Kind, kContainer);
  EXPECT_EQ(l1->SubKind, skRoute);
  ASSERT_EQ(l1->Children->size(), 2u);
  EXPECT_EQ((*l1->Children)[1]->Coord.Lon, "8.6");
  EXPECT_EQ((*l1->Children)[1]->SubKind, skRoutePoint);
  // The polygon keeps no geometry at all: its record has no member list, not even an empty one.
  PGeoItem poly = InputItem("Poly");
  ASSERT_TRUE(poly);
  EXPECT_EQ(poly->Kind, kNoGeometry);
  EXPECT_FALSE(poly->Children.has_value());
}

TEST_F(KmlTest, PlacemarkWithoutDocumentNamesTheRoot) {
  ScratchDir dir;
  WriteFileBytes(dir.file("p.kml"), Kml(R"(
    <Placemark><name>P</name><description>Here</description>
      <TimeStamp><when>2011-05-18T14:03:07Z</when></TimeStamp>
      <Point><coordinates>8.5,47.3</coordinates></Point></Placemark>
    <Placemark><name>Q</name><Point><coordinates>8.6,47.4</coordinates></Point></Placemark>)"));
  ASSERT_EQ(ReadKmlFile(dir.file("p.kml")), 1);
  // With no Document, the first placemark's name names the root. The root also takes that
  // placemark's description and time, as recs[0] shows, and the placemark itself is still listed.
  EXPECT_EQ(Outline(), (std::vector<std::string>{"P [10]", "  P [1]", "  Q [1]"}));
  std::vector<PGeoItem> recs = InputItems();
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(recs[0]->Description, "Here");
  EXPECT_EQ(Iso(recs[0]->Time), "2011-05-18T14:03:07Z");
  EXPECT_EQ(recs[0]->Kind, kContainer);
  EXPECT_EQ(recs[0]->SubKind, skFolder);
  EXPECT_EQ(Iso(recs[1]->Time), "2011-05-18T14:03:07Z");
  // Coordinates without altitude give the elevation "0".
  EXPECT_EQ(recs[1]->Coord.Ele, "0");

  // A folder first gives the root its name and the folder below it.
  WriteFileBytes(dir.file("f.kml"), Kml("<Folder><name>F</name><Placemark><name>X</name></Placemark></Folder>"));
  ASSERT_EQ(ReadKmlFile(dir.file("f.kml")), 1);
  EXPECT_EQ(Outline(), (std::vector<std::string>{"F [10]", "  F [0]", "    X [6]"}));
}

TEST_F(KmlTest, DescriptionIsHtmlTextFollowedBySnippet) {
  // The XML placed inside placemark A, and the description expected from it.
  struct {
    const char* xml;
    const char* description;
  } cases[] = {
      {"<description><![CDATA[<b>Shop</b>]]></description><Snippet>Open</Snippet>", "Shop\r\nOpen"},
      {"<description>&lt;i&gt;Shop&lt;/i&gt; &amp;amp; more</description>", "Shop & more"},
      {"<Snippet maxLines=\"2\"> Open </Snippet>", "Open"},
      {"<description><![CDATA[<p></p>]]></description>", ""},
      {"<description><b>not text only</b></description>", ""},
      {"", ""},
  };
  ScratchDir dir;
  // HTML in CDATA loses its tags, and the Snippet follows after CRLF. Escaped HTML is decoded
  // twice, once as XML and once as HTML, so "&amp;amp;" ends as "&". A lone Snippet is trimmed. A
  // description holding elements instead of text gives an empty description.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    WriteFileBytes(dir.file("d.kml"), Kml(std::string("<Document><Placemark><name>A</name>") + c.xml +
                                          "</Placemark></Document>"));
    ASSERT_EQ(ReadKmlFile(dir.file("d.kml")), 1);
    PGeoItem a = InputItem("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Description, c.description);
  }
}

TEST_F(KmlTest, PointAltitudeFollowsTheAltitudeMode) {
  // The content placed inside the Point, and the longitude, latitude and elevation expected.
  struct {
    const char* inner;
    const char* lon;
    const char* lat;
    const char* ele;
  } cases[] = {
      {"<coordinates>8.5,47.3,420</coordinates>", "8.5", "47.3", "420"},
      {"<altitudeMode>absolute</altitudeMode><coordinates>8.5,47.3,420</coordinates>", "8.5", "47.3", "420"},
      {"<altitudeMode>clampToGround</altitudeMode><coordinates>8.5,47.3,420</coordinates>", "8.5", "47.3", "0"},
      {"<altitudeMode>relativeToGround</altitudeMode><coordinates>8.5,47.3,420</coordinates>", "8.5", "47.3", "0"},
      {"<altitudeMode>Absolute</altitudeMode><coordinates>8.5,47.3,420</coordinates>", "8.5", "47.3", "0"},
      {"<coordinates>8.5,47.3</coordinates>", "8.5", "47.3", "0"},
      {"<coordinates>\n  8.5, 47.3, 420\n</coordinates>", "8.5", "47.3", "420"},
      {"<coordinates>-8.50000,+47.3,1,2</coordinates>", "-8.50000", "+47.3", "12"},
  };
  ScratchDir dir;
  // The altitude is kept with no altitudeMode or with exactly "absolute". The other modes, and
  // "Absolute" with a capital, give "0". Numbers stay as written, so "-8.50000" and "+47.3" keep
  // their form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    WriteFileBytes(dir.file("a.kml"),
                   Kml(std::string("<Placemark><name>A</name><Point>") + c.inner + "</Point></Placemark>"));
    ASSERT_EQ(ReadKmlFile(dir.file("a.kml")), 1);
    std::vector<PGeoItem> recs = InputItems();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1]->Kind, kPoint);
    EXPECT_EQ(recs[1]->Coord.Lon, c.lon);
    EXPECT_EQ(recs[1]->Coord.Lat, c.lat);
    EXPECT_EQ(recs[1]->Coord.Ele, c.ele);
  }
}

TEST_F(KmlTest, LineStringTuplesSplitAsWritten) {
  struct {
    const char* text;
    std::vector<std::vector<std::string>> coords;  // lon, lat, ele
  } cases[] = {
      {"8.5,47.3,420\n\t\t8.6,47.4,430\n", {{"8.5", "47.3", "420"}, {"8.6", "47.4", "430"}}},
      {"8.5,47.3 8.6,47.4", {{"8.5", "47.3", "0"}, {"8.6", "47.4", "0"}}},
      {"8.5, 47.3, 420", {{"8.5", "47.3", "420"}}},
      {"8.5 , 47.3 ,420   8.6,47.4,0", {{"8.5", "47.3", "420"}, {"8.6", "47.4", "0"}}},
      // A number written without its leading zero or with a plus sign keeps its first character.
      {"1,2 .5,47", {{"1", "2", "0"}, {".5", "47", "0"}}},
      {"1,2,3 +5,-47,.5", {{"1", "2", "3"}, {"+5", "-47", ".5"}}},
      // Exponent forms stay whole numbers.
      {"179.99999,1E-5,8848 1.5e+3,2E4", {{"179.99999", "1E-5", "8848"}, {"1.5e+3", "2E4", "0"}}},
      {"1,2E 3,4", {{"1", "2", "0"}, {"3", "4", "0"}}},
      // Anything between a blank and the next number is dropped.
      {"1,2 x 3,4", {{"1", "2", "0"}, {"3", "4", "0"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // ParseKmlCoordinates is called directly. Tuples are split at whitespace after a number,
    // blanks next to commas are allowed, and a missing altitude gives "0".
    std::vector<TCoord> got = ParseKmlCoordinates(c.text);
    ASSERT_EQ(got.size(), c.coords.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Lon, c.coords[i][0]);
      EXPECT_EQ(got[i].Lat, c.coords[i][1]);
      EXPECT_EQ(got[i].Ele, c.coords[i][2]);
    }
  }
  // Texts that end where a number is expected still end the scan.
  for (const char* odd : {"5", "1,", "1,2,", "abc", ",,,", "- - -", "1,2 x", "+", "1 2 3 4 5"}) {
    // These texts only have to finish the scan. Five is the most tuples that "1 2 3 4 5" could
    // give, so the bound holds for every one of them.
    SCOPED_TRACE(odd);
    std::vector<TCoord> got = ParseKmlCoordinates(odd);
    EXPECT_LE(got.size(), 5u);
  }
}

TEST_F(KmlTest, CoordinatesThatNameNoPlaceGiveNoPoint) {
  // A Point without a place leaves its placemark without geometry; a tuple without one gives
  // no point of the line, whose other points are numbered on.
  ScratchDir dir;
  // Each placemark tries one way a coordinate can name no place: NaN, a latitude past 90, a number
  // too large for a double, or a Point without coordinates.
  WriteFileBytes(dir.file("p.kml"), Kml(R"(<Document><name>D</name>
    <Placemark><name>NaN</name><Point><coordinates>nan,47.3,420</coordinates></Point></Placemark>
    <Placemark><name>North</name><Point><coordinates>8.5,90.5</coordinates></Point></Placemark>
    <Placemark><name>Huge</name><Point><coordinates>1e400,1</coordinates></Point></Placemark>
    <Placemark><name>Empty</name><Point><altitudeMode>absolute</altitudeMode></Point></Placemark>
    <Placemark><name>Second</name><MultiGeometry><Point><coordinates>181,1</coordinates></Point>
      <Point><coordinates>8.5,47.3,420</coordinates></Point></MultiGeometry></Placemark>
    <Placemark><name>Line</name><LineString><coordinates>
      8.1,47.1,1 1e999,47.2,2 8.3,-91,3 8.4,47.4,4 8.5,95,5 -180,-90
    </coordinates></LineString></Placemark>
    <Placemark><name>NoLine</name><LineString><coordinates>nan,nan</coordinates></LineString></Placemark>
  </Document>)"));
  ASSERT_EQ(ReadKmlFile(dir.file("p.kml")), 1);
  // Line keeps 8.1, 8.4 and -180,-90 as Points 1 to 3, because the tuples with 1e999, -91 and 95
  // are skipped; the extremes -180 and -90 are still places. In Second, the first Point, at
  // longitude 181, is skipped and the second gives the placemark its place. NoLine stays a route,
  // with no points and no count.
  EXPECT_EQ(Outline(), (std::vector<std::string>{"D [10]", "  NaN [6]", "  North [6]", "  Huge [6]",
                                                 "  Empty [6]", "  Second [1]", "  Line (3 points) [2]",
                                                 "    Point 1 [4]", "    Point 2 [4]", "    Point 3 [4]",
                                                 "  NoLine [2]"}));
  PGeoItem second = InputItem("Second");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Coord.Lon, "8.5");
  EXPECT_EQ(second->Coord.Ele, "420");
  PGeoItem line = InputItem("Line");
  ASSERT_TRUE(line && line->Children && line->Children->size() == 3);
  EXPECT_EQ((*line->Children)[1]->Coord.Lon, "8.4");
  EXPECT_EQ((*line->Children)[1]->Coord.Ele, "4");
  EXPECT_EQ((*line->Children)[2]->Coord.Lat, "-90");
  // A placemark whose Point is refused keeps empty coordinates rather than zeros.
  EXPECT_TRUE(InputItem("NaN")->Coord.Lat.empty());
}

TEST_F(KmlTest, MultiGeometryLinesNumberTheirPointsOn) {
  ScratchDir dir;
  WriteFileBytes(dir.file("m.kml"), Kml(R"(<Document><Placemark><name>M</name><MultiGeometry>
      <LineString><coordinates>1,2 3,4</coordinates></LineString>
      <LineString><coordinates>5,6,7</coordinates></LineString>
    </MultiGeometry></Placemark></Document>)"));
  ASSERT_EQ(ReadKmlFile(dir.file("m.kml")), 1);
  // Both LineStrings feed one route under the placemark: points 1 and 2 come from the first and
  // point 3 from the second. The unnamed Document shows as "KML document".
  EXPECT_EQ(Outline(), (std::vector<std::string>{"KML document [10]", "  M (3 points) [2]", "    Point 1 [4]",
                                                 "    Point 2 [4]", "    Point 3 [4]"}));
  PGeoItem m = InputItem("M");
  ASSERT_TRUE(m && m->Children && m->Children->size() == 3);
  EXPECT_EQ((*m->Children)[2]->Coord.Ele, "7");
}

TEST_F(KmlTest, PlacemarksTakeTheStampAndFoldersTheSpan) {
  ScratchDir dir;
  WriteFileBytes(dir.file("t.kml"), Kml(R"(<Document><name>D</name>
    <TimeStamp><when>2001-01-01T00:00:00Z</when></TimeStamp>
    <TimeSpan><begin>2002-02-02T00:00:00Z</begin></TimeSpan>
    <Folder><name>F</name>
      <TimeStamp><when>2011-05-18T10:00:00Z</when></TimeStamp>
      <TimeSpan><begin>2011-05-18T08:00:00+02:00</begin><end>2011-05-19T08:00:00Z</end></TimeSpan>
      <Placemark><name>Both</name>
        <TimeStamp><when>2011-05-18T14:03:07Z</when></TimeStamp>
        <TimeSpan><begin>2011-05-18T12:00:00Z</begin></TimeSpan></Placemark>
      <Placemark><name>Span</name><TimeSpan><begin>2011-05-18T12:00:00Z</begin></TimeSpan></Placemark>
      <Placemark><name>Bad</name><TimeStamp><when>yesterday</when></TimeStamp></Placemark>
    </Folder>
    <Folder><name>G</name><TimeStamp><when>2011-05-18T10:00:00Z</when></TimeStamp>
      <Placemark><name>X</name></Placemark></Folder></Document>)"));
  ASSERT_EQ(ReadKmlFile(dir.file("t.kml")), 1);
  // D has both a stamp (2001) and a span (2002) and keeps the stamp. F has both and keeps its
  // span's begin, with the +02:00 offset. G has only a stamp and uses it. A placemark with both
  // keeps its stamp, one with only a span takes its begin, an unreadable stamp leaves the time
  // invalid, and X takes nothing from its folder.
  EXPECT_EQ(Iso(InputItem("D")->Time), "2001-01-01T00:00:00Z");
  EXPECT_EQ(Iso(InputItem("F")->Time), "2011-05-18T08:00:00+02:00");
  EXPECT_EQ(Iso(InputItem("G")->Time), "2011-05-18T10:00:00Z");
  EXPECT_EQ(Iso(InputItem("Both")->Time), "2011-05-18T14:03:07Z");
  EXPECT_EQ(Iso(InputItem("Span")->Time), "2011-05-18T12:00:00Z");
  EXPECT_FALSE(InputItem("Bad")->Time.Valid);
  EXPECT_FALSE(InputItem("X")->Time.Valid);
}

TEST_F(KmlTest, ResultCodesOfFilesThatAreNotUsableKml) {
  ScratchDir dir;
  // Something in the input tree that a failed or empty read must leave alone.
  WriteFileBytes(dir.file("keep.kml"), Kml(kPointDoc));
  ASSERT_EQ(ReadKmlFile(dir.file("keep.kml")), 1);
  const std::vector<std::string> before = Outline();
  // The file name, its bytes, and the result expected. In every case the outline must stay as it
  // was before.
  struct {
    const char* name;
    std::string bytes;
    int rc;
  } cases[] = {
      {"x.xml", Kml(kPointDoc), 0},
      {"broken.kml", "<kml><Document></kml>", -2},
      {"blank.kml", "\r\n", -2},
      {"gpx.kml", "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>", -3},
      {"empty-root.kml", "<kml/>", 1},
      {"empty-root2.kml", "<?xml version=\"1.0\"?>\n<kml>\n</kml>", 1},
      {"no-features.kml", Kml("<Document/><Style id=\"s\"><LineStyle><width>4</width></LineStyle></Style>"), 1},
      {"garbage.kmz", "not an archive", -21},
      {"empty.kmz", "", -21},
  };
  // x.xml holds valid KML yet returns 0, so the extension decides. A GPX root gives -3. Valid KML
  // without features returns 1 and still leaves the tree as it was. An unreadable archive, an
  // empty one included, gives -21.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.file(c.name), c.bytes);
    EXPECT_EQ(ReadKmlFile(dir.file(c.name)), c.rc);
    EXPECT_EQ(Outline(), before);
  }
  // A missing file and an empty name both give -1 and change nothing.
  EXPECT_EQ(ReadKmlFile(dir.file("missing.kml")), -1);
  EXPECT_EQ(ReadKmlFile(""), -1);
  EXPECT_EQ(Outline(), before);
  // The extension is compared without case.
  WriteFileBytes(dir.file("upper.KML"), Kml("<Document><name>Upper</name><Placemark/><Folder><name>F</name></Folder></Document>"));
  // The unnamed placemark without geometry gives no line, but the named empty folder does.
  ASSERT_EQ(ReadKmlFile(dir.file("upper.KML")), 1);
  EXPECT_EQ(Outline(), (std::vector<std::string>{"Upper [10]", "  F [0]"}));
  // The file information keeps the name with its capitals.
  EXPECT_EQ(FileInfoLine("Name: "), "Name: upper.KML");
}

// A reference in a description that is none ("&#12a;") stays as written; the file loads,
// from a KML file and from inside a KMZ archive alike.
TEST_F(KmlTest, AMalformedCharacterReferenceInADescriptionStaysAsText) {
  ScratchDir dir;
  // The same text is both the plain file and the doc.kml inside bad.kmz, so both read paths meet
  // the malformed reference.
  const std::string bad = Kml(
      "<Document><name>D</name><Folder><name>F</name><Placemark><name>A</name>"
      "<description><![CDATA[Price &#12a; each &#65;]]></description>"
      "<LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark></Folder></Document>");
  WriteFileBytes(dir.file("bad.kml"), bad);
  WriteFileBytes(dir.file("doc.kml"), bad);
  ASSERT_TRUE(Shell("cd " + Quote(dir.path()) + " && zip -q bad.kmz doc.kml"));
  for (const char* name : {"bad.kml", "bad.kmz"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ReadKmlFile(dir.file(name)), 1);
    PGeoItem a = InputItem("A");
    ASSERT_TRUE(a);
    // Only the valid reference is decoded. "&#12a;" stays as text, and the description is not
    // refused as a whole.
    EXPECT_EQ(a->Description, "Price &#12a; each A");
  }
}

TEST_F(KmlTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  ScratchDir dir;
  // Builds a kml file that puts depth copies of open around one placemark and closes them in
  // reverse.
  auto nested = [](int depth, const char* open, const char* close) {
    std::string s = "<kml><Document>";
    for (int i = 0; i < depth; ++i) s += open;
    s += "<Placemark><name>deep</name></Placemark>";
    for (int i = 0; i < depth; ++i) s += close;
    return s + "</Document></kml>";
  };
  // 100000 levels of folders, of an unknown element and of MultiGeometry are each refused with -2
  // instead of being followed down, and none of them adds a record.
  WriteFileBytes(dir.file("deep.kml"), nested(100000, "<Folder><name>f</name>", "</Folder>"));
  EXPECT_EQ(ReadKmlFile(dir.file("deep.kml")), -2);
  WriteFileBytes(dir.file("wrap.kml"), nested(100000, "<a>", "</a>"));
  EXPECT_EQ(ReadKmlFile(dir.file("wrap.kml")), -2);
  std::string geo = "<kml><Placemark><name>g</name>";
  for (int i = 0; i < 100000; ++i) geo += "<MultiGeometry>";
  for (int i = 0; i < 100000; ++i) geo += "</MultiGeometry>";
  WriteFileBytes(dir.file("geo.kml"), geo + "</Placemark></kml>");
  EXPECT_EQ(ReadKmlFile(dir.file("geo.kml")), -2);
  EXPECT_EQ(host.Input.Items.Count(), 0);
  // Nesting as deep as real files get is read.
  WriteFileBytes(dir.file("ok.kml"), nested(200, "<Folder><name>f</name>", "</Folder>"));
  ASSERT_EQ(ReadKmlFile(dir.file("ok.kml")), 1);
  EXPECT_TRUE(InputItem("deep"));
}

TEST_F(KmlTest, SampleFilesOpenAsKmlAndAsKmz) {
  SAMPLE_OR_SKIP(samples, "");
  struct {
    const char* file;
    const char* first;
    // The sample file, the first outline line expected (not checked when null), and the fewest
    // records the file must give.
    size_t minRecords;
  } cases[] = {
      {"kml-points.kml", nullptr, 5},
      {"earth-gc.kml", "GPS device [10]", 4},
      {"segmented_tracks.kml", "GPS device [10]", 10},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string kml = samples + c.file;
    ASSERT_EQ(ReadKmlFile(kml), 1);
    EXPECT_EQ(KmlEncodingLabel(), "XML ANSI");
    const std::vector<std::string> lines = Outline();
    ASSERT_FALSE(lines.empty());
    if (c.first) EXPECT_EQ(lines[0], c.first);
    EXPECT_GE(InputItems().size(), c.minRecords);
    const std::string kmz = dir.file(std::string(c.file) + ".kmz");
    // -j stores the sample under its own name, not as doc.kml, so an archive whose only KML entry
    // has another name must give the same outline.
    ASSERT_TRUE(Shell("zip -q -j " + Quote(kmz) + " " + Quote(kml)));
    ASSERT_EQ(ReadKmlFile(kmz), 1);
    EXPECT_EQ(Outline(), lines);
    EXPECT_EQ(FileInfoLine("Name: "), "Name: " + std::string(c.file) + ".kmz");
  }
  // The points sample: coordinates and HTML descriptions come through as text.
  ASSERT_EQ(ReadKmlFile(samples + "kml-points.kml"), 1);
  size_t points = 0;
  // Descriptions are read as HTML, so no '<' may be left in any point's description.
  for (PGeoItem r : InputItems()) {
    if (r->Kind != kPoint) continue;
    ++points;
    EXPECT_FALSE(r->Coord.Lat.empty());
    EXPECT_FALSE(r->Coord.Lon.empty());
    EXPECT_EQ(r->Description.find('<'), std::string::npos) << r->Description;
  }
  EXPECT_GT(points, 0u);
}

TEST_F(KmlTest, KmzArchivesFromOtherToolsAndTheirFaults) {
  ScratchDir dir;
  const std::string doc = Kml(kPointDoc);
  WriteFileBytes(dir.file("doc.kml"), doc);
  fs::create_directories(dir.file("sub"));
  WriteFileBytes(dir.file("sub/inner.kml"), doc);
  WriteFileBytes(dir.file("readme.txt"), "hello");
  const std::string cd = "cd " + Quote(dir.path()) + " && ";
  // good.kmz holds a text file and a KML in a subfolder before doc.kml. subonly.kmz has only the
  // subfolder KML and must be refused with -22.
  ASSERT_TRUE(Shell(cd + "zip -q good.kmz readme.txt sub/inner.kml doc.kml"));
  ASSERT_TRUE(Shell(cd + "zip -q subonly.kmz readme.txt sub/inner.kml"));
  // -0 stores the entry without compression, which is expected to give -23.
  ASSERT_TRUE(Shell(cd + "zip -q -0 stored.kmz doc.kml"));
  ASSERT_TRUE(Shell(cd + "zip -q plain.kmz doc.kml"));
  // Python's zipfile writing to a stream it cannot seek puts the sizes in data descriptors.
  ASSERT_TRUE(Shell("python3 -c \"\nimport zipfile,sys\nclass W:\n  def __init__(s,f): s.f=f\n"
                  "  def write(s,b): return s.f.write(b)\n  def flush(s): s.f.flush()\n"
                  "raw=open(sys.argv[2],'wb')\nz=zipfile.ZipFile(W(raw),'w',zipfile.ZIP_DEFLATED)\n"
                  "e=z.open('doc.kml','w')\ne.write(open(sys.argv[1],'rb').read())\ne.close()\nz.close()\nraw.close()\n\" " +
                  Quote(dir.file("doc.kml")) + " " + Quote(dir.file("stream.kmz"))));
  const std::string streamBytes = ReadFileBytes(dir.file("stream.kmz"));
  ASSERT_GE(streamBytes.size(), 8u);
  // Bit 3 of the general purpose flags, at offset 6 of the first local header, means the sizes
  // follow the data instead of sitting in the header. Without that bit the stream case would test
  // nothing new.
  ASSERT_NE(streamBytes[6] & 0x08, 0) << "expected a data descriptor";

  const std::string plain = ReadFileBytes(dir.file("plain.kmz"));
  const size_t nameLen = 7;
  // A local file header is 30 bytes, followed by the name and the extra field. The name is
  // doc.kml, 7 bytes, and the extra field's length is at offset 28. With a 24-byte extra field,
  // for example, the data would start at byte 61.
  const size_t data = 30 + nameLen + (static_cast<unsigned char>(plain[28]) | static_cast<unsigned char>(plain[29]) << 8);
  const size_t central = plain.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  std::string badCrc = plain;
  // The CRC-32 sits at offset 14 of the local header and at offset 16 of the central entry.
  // Flipping its lowest bit in both keeps the two headers agreeing, so only the check of the
  // inflated data can catch it, with -27.
  PutU32(badCrc, 14, GetU32(plain, 14) ^ 1);
  PutU32(badCrc, central + 16, GetU32(plain, central + 16) ^ 1);
  std::string badData = plain;
  badData[data] = static_cast<char>(0xFF);  // a reserved block type
  std::string tooLong = plain;  // the walk meets the end of the file where data should be
  // The compressed size sits at offset 18, and at offset 20 of the central entry. 0x00FFFFFF is
  // 16,777,215 bytes, far past the end of this small file.
  PutU32(tooLong, 18, 0x00FFFFFF);
  PutU32(tooLong, central + 20, 0x00FFFFFF);
  std::string streamTooLong = streamBytes;  // sizes from the central directory run past the end
  const size_t streamCentral = streamBytes.find("PK\x01\x02");
  ASSERT_NE(streamCentral, std::string::npos);
  PutU32(streamTooLong, streamCentral + 20, 0x00FFFFFF);
  std::string bigger = plain;  // inflates to more than the headers admit
  // The uncompressed size, at offset 22 and at central offset 24, is set to 10. The document is
  // longer than that, so inflating gives more than claimed, which is expected to give -26.
  PutU32(bigger, 22, 10);
  PutU32(bigger, central + 24, 10);
  // The archive is cut off where its central directory would begin.
  std::string cut = plain.substr(0, central);
  std::string claimsHuge = plain;  // a claimed size allocates nothing and is no reason to refuse
  PutU32(claimsHuge, 22, 0xFFFFFFFF);
  PutU32(claimsHuge, central + 24, 0xFFFFFFFF);
  WriteFileBytes(dir.file("claimshuge.kmz"), claimsHuge);
  WriteFileBytes(dir.file("badcrc.kmz"), badCrc);
  WriteFileBytes(dir.file("baddata.kmz"), badData);
  WriteFileBytes(dir.file("toolong.kmz"), tooLong);
  WriteFileBytes(dir.file("bigger.kmz"), bigger);
  WriteFileBytes(dir.file("cut.kmz"), cut);
  WriteFileBytes(dir.file("streamlong.kmz"), streamTooLong);

  struct {
    const char* name;
    int rc;
  } cases[] = {
      {"good.kmz", 1},     {"plain.kmz", 1},     {"stream.kmz", 1},    {"subonly.kmz", -22},
      {"stored.kmz", -23}, {"badcrc.kmz", -27},  {"baddata.kmz", -26}, {"toolong.kmz", -21},
      {"bigger.kmz", -26}, {"cut.kmz", -21},   {"streamlong.kmz", -21}, {"claimshuge.kmz", 1},
  };
  // Every read below, accepted or refused, must leave the temporary folder as it was.
  const std::vector<std::string> tempBefore = TempEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGeoXmlMod::ClearInputTree();
    EXPECT_EQ(ReadKmlFile(dir.file(c.name)), c.rc);
    if (c.rc == 1) {
      // Every accepted archive holds kPointDoc, so each gives the same two-line outline.
      EXPECT_EQ(Outline(), (std::vector<std::string>{"Doc [10]", "  A [1]"}));
      EXPECT_EQ(KmlEncodingLabel(), "XML ANSI");
    } else {
      EXPECT_EQ(host.Input.Items.Count(), 0);
    }
    EXPECT_EQ(TempEntries(), tempBefore);
  }

  // Whatever the header claims, an entry that inflates beyond the cap is refused; the cap
  // is lowered here so the test does not have to produce a gigabyte.
  std::string kml;
  // doc.size() - 1 is one byte below the entry's real size, so the call gives -6 and no text. A
  // cap equal to the size passes and gives the text unchanged.
  EXPECT_EQ(ExtractKmlFromKmz(dir.file("claimshuge.kmz"), kml, doc.size() - 1), -6);
  EXPECT_TRUE(kml.empty());
  EXPECT_EQ(ExtractKmlFromKmz(dir.file("claimshuge.kmz"), kml, doc.size()), 1);
  EXPECT_EQ(kml, doc);
}

// ---- writing --------------------------------------------------------------------------------

namespace {

// The written KML parsed again, for looking at its elements.
struct TWritten {
  TXMLDocument doc;
  // Parses the file's bytes as XML when the object is made, so a file that cannot be parsed shows
  // up before any element is looked at.
  explicit TWritten(const std::string& Path) {
    doc.SetXML(ReadFileBytes(Path));
    doc.SetActive(true);
  }
  // The Document element directly under the kml root.
  XMLNode Document() const { return doc.DocumentElement().FindNode("Document"); }
};

// Element names of n's children in order. Text and other nodes are skipped, so layout whitespace
// never counts.
std::vector<std::string> ChildNames(const XMLNode& n) {
  std::vector<std::string> r;
  for (XMLNode c = n.FirstChild(); c; c = c.NextSibling())
    if (c.IsElement()) r.push_back(c.NodeName());
  return r;
}

// The children of n that have this element name, in order.
std::vector<XMLNode> Children(const XMLNode& n, const std::string& Name) {
  std::vector<XMLNode> r;
  for (XMLNode c = n.FirstChild(); c; c = c.NextSibling())
    if (c.IsElement() && c.NodeName() == Name) r.push_back(c);
  return r;
}

// The first Folder child whose name element holds Name, or an empty node, which tests as false,
// when there is none.
XMLNode FolderNamed(const XMLNode& Parent, const std::string& Name) {
  for (XMLNode f : Children(Parent, "Folder"))
    if (f.FindNode("name").Text() == Name) return f;
  return {};
}

// Parses an ISO 8601 time and fails the test when it is not valid, so a mistyped time cannot
// quietly leave a record without a time.
TIsoDateTime At(const std::string& Text) {
  TIsoDateTime t;
  IsoStrToDateTime(Text, t);
  EXPECT_TRUE(t.Valid) << Text;
  return t;
}

}  // namespace

TEST_F(KmlTest, WaypointsOnlyGiveStylesAndTheWaypointsFolder) {
  PGeoItem plain = OutWaypoint({"Plain", "47.12345", "8.54321"});
  PGeoItem full = OutWaypoint({"", "47.1", "8.5", "420"});
  full->Time = At("2011-05-18T14:03:07+02:00");
  full->Description = "Fish & <Chips>";
  (void)plain;
  ScratchDir dir;
  ASSERT_EQ(Save(dir.file("w.kml"), WriteKmlFile), 1);
  const std::string text = ReadFileBytes(dir.file("w.kml"));
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>", 0), 0u);
  TWritten w(dir.file("w.kml"));
  XMLNode kml = w.doc.DocumentElement();
  EXPECT_EQ(kml.NodeName(), "kml");
  EXPECT_EQ(kml.Attribute("xmlns").value_or(""), "http://earth.google.com/kml/2.1");
  XMLNode doc = w.Document();
  // With waypoints only, the document holds name, open and Snippet, the style elements, and one
  // Folder. No Routes or Tracks folder is written.
  EXPECT_EQ(ChildNames(doc),
            (std::vector<std::string>{"name", "open", "Snippet", "Style", "Style", "StyleMap", "Style", "Style",
                                      "StyleMap", "Style", "Style", "Folder"}));
  EXPECT_EQ(doc.FindNode("name").Text(), "GPS device");
  EXPECT_EQ(doc.FindNode("Snippet").Attribute("maxLines").value_or(""), "1");
  EXPECT_EQ(doc.FindNode("Snippet").Text().rfind("Created ", 0), 0u);
  std::vector<std::string> ids;
  for (XMLNode c = doc.FirstChild(); c; c = c.NextSibling())
    if (auto id = c.Attribute("id")) ids.push_back(*id);
  // The ids come as three groups of normal style, highlight style and the StyleMap joining them,
  // followed by the track and route line styles, in this order.
  EXPECT_EQ(ids, (std::vector<std::string>{"sn_ylw-pushpin", "sh_ylw-pushpin", "msn_ylw-pushpin", "sn_icon60",
                                           "sh_icon52", "msn_icon60", "TrackLineStyle", "RouteLineStyle"}));
  XMLNode sh = Children(doc, "Style")[1].FindNode("IconStyle");
  EXPECT_EQ(ChildNames(sh), (std::vector<std::string>{"scale", "Icon", "hotSpot"}));
  EXPECT_EQ(sh.FindNode("scale").Text(), "1.18182");
  EXPECT_EQ(sh.FindNode("hotSpot").Attribute("xunits").value_or(""), "pixels");
  XMLNode pairs = Children(doc, "StyleMap")[1];
  EXPECT_EQ(Children(pairs, "Pair")[1].FindNode("styleUrl").Text(), "#sh_icon52");
  XMLNode route = Children(doc, "Style")[5].FindNode("LineStyle");
  EXPECT_EQ(route.FindNode("color").Text(), "6417eeee");
  EXPECT_EQ(route.FindNode("width").Text(), "4");

  XMLNode folder = doc.FindNode("Folder");
  // The waypoint folder holds one Placemark per waypoint, in tree order.
  EXPECT_EQ(ChildNames(folder), (std::vector<std::string>{"name", "open", "visibility", "Placemark", "Placemark"}));
  std::vector<XMLNode> pms = Children(folder, "Placemark");
  // A placemark without time or description has only name, styleUrl and Point. Coordinates go out
  // as longitude, latitude, elevation.
  EXPECT_EQ(ChildNames(pms[0]), (std::vector<std::string>{"name", "styleUrl", "Point"}));
  EXPECT_EQ(pms[0].FindNode("styleUrl").Text(), "#msn_ylw-pushpin");
  EXPECT_EQ(pms[0].FindNode("Point").FindNode("coordinates").Text(), "8.54321,47.12345,0");
  // The unnamed waypoint still gets an empty name element. Its time keeps the +02:00 offset. The
  // "&" and "<" in its description are escaped on writing and come back as written.
  EXPECT_EQ(ChildNames(pms[1]), (std::vector<std::string>{"name", "TimeStamp", "description", "styleUrl", "Point"}));
  EXPECT_EQ(pms[1].FindNode("name").Text(), "");
  EXPECT_EQ(pms[1].FindNode("TimeStamp").FindNode("when").Text(), "2011-05-18T14:03:07+02:00");
  EXPECT_EQ(pms[1].FindNode("description").Text(), "Fish & <Chips>");
}

TEST_F(KmlTest, RoutesGetPointPlacemarksLegsAndATimeSpanOverValidTimes) {
  TTreeNode* r1 = OutRoute("R1");
  OutRoutePoint(r1, {"a", "47.1", "8.1", "1"})->Time = At("2011-05-18T10:00:00Z");
  OutRoutePoint(r1, {"b", "47.2", "8.2", "2"});
  OutRoutePoint(r1, {"c", "47.3", "8.3", "3"})->Time = At("2011-05-18T09:00:00Z");
  TTreeNode* r2 = OutRoute("R2");
  OutRoutePoint(r2, {"x", "1", "2"});
  OutRoutePoint(r2, {"y", "3", "4"})->Time = At("2011-05-18T12:00:00+02:00");
  OutRoutePoint(r2, {"z", "5", "6"});
  TTreeNode* r3 = OutRoute("R3");
  OutRoutePoint(r3, {"p", "1", "2"});
  // Clock times and instants in opposite order: 13:00+05:00 is the earliest instant,
  // 10:00Z the latest, 06:30-03:00 (09:30 UTC) neither.
  TTreeNode* r4 = OutRoute("R4");
  OutRoutePoint(r4, {"m", "1", "2"})->Time = At("2011-05-18T10:00:00Z");
  OutRoutePoint(r4, {"n", "1", "2"})->Time = At("2011-05-18T13:00:00+05:00");
  OutRoutePoint(r4, {"o", "1", "2"})->Time = At("2011-05-18T06:30:00-03:00");
  ScratchDir dir;
  ASSERT_EQ(Save(dir.file("r.kml"), WriteKmlFile), 1);
  TWritten w(dir.file("r.kml"));
  XMLNode routes = FolderNamed(w.Document(), "Routes");
  ASSERT_TRUE(routes);
  EXPECT_FALSE(FolderNamed(w.Document(), "Waypoints"));
  EXPECT_FALSE(FolderNamed(w.Document(), "Tracks"));
  XMLNode f1 = FolderNamed(routes, "R1");
  // Each route is a folder holding name, open, a TimeSpan when any point has a valid time, one
  // placemark per route point, and then a single "route legs" line through all the points.
  EXPECT_EQ(ChildNames(f1), (std::vector<std::string>{"name", "open", "TimeSpan", "Placemark", "Placemark",
                                                      "Placemark", "Placemark"}));
  // R1's times are 10:00 and 09:00, and b has none. Begin is the earlier time and end the later,
  // whatever the order of the points.
  EXPECT_EQ(f1.FindNode("TimeSpan").FindNode("begin").Text(), "2011-05-18T09:00:00Z");
  EXPECT_EQ(f1.FindNode("TimeSpan").FindNode("end").Text(), "2011-05-18T10:00:00Z");
  std::vector<XMLNode> pms = Children(f1, "Placemark");
  EXPECT_EQ(ChildNames(pms[0]), (std::vector<std::string>{"name", "styleUrl", "Point"}));
  EXPECT_EQ(pms[0].FindNode("styleUrl").Text(), "#msn_icon60");
  EXPECT_EQ(pms[3].FindNode("name").Text(), "route legs");
  EXPECT_EQ(pms[3].FindNode("styleUrl").Text(), "#RouteLineStyle");
  EXPECT_EQ(pms[3].FindNode("LineString").FindNode("tessellate").Text(), "1");
  // Every tuple is followed by a blank, the last one too.
  EXPECT_EQ(pms[3].FindNode("LineString").FindNode("coordinates").Text(), "8.1,47.1,1 8.2,47.2,2 8.3,47.3,3 ");
  XMLNode f2 = FolderNamed(routes, "R2");
  // R2 has one timed point, so begin and end are the same time.
  EXPECT_EQ(f2.FindNode("TimeSpan").FindNode("begin").Text(), "2011-05-18T12:00:00+02:00");
  EXPECT_EQ(f2.FindNode("TimeSpan").FindNode("end").Text(), "2011-05-18T12:00:00+02:00");
  // R3 has no valid time at all and gets no TimeSpan.
  EXPECT_FALSE(FolderNamed(routes, "R3").FindNode("TimeSpan"));
  XMLNode f4 = FolderNamed(routes, "R4");
  EXPECT_EQ(f4.FindNode("TimeSpan").FindNode("begin").Text(), "2011-05-18T13:00:00+05:00");
  EXPECT_EQ(f4.FindNode("TimeSpan").FindNode("end").Text(), "2011-05-18T10:00:00Z");
}

TEST_F(KmlTest, TracksGiveOneNumberedLinePerSegment) {
  TTreeNode* t = OutTrack("T");
  TTreeNode* s1 = OutSegment(t, "first");
  OutTrackPoint(s1, {"p1", "47.1", "8.1", "10"})->Time = At("2011-05-18T10:00:00Z");
  OutTrackPoint(s1, {"p2", "47.2", "8.2", "11"})->Time = At("2011-05-18T11:00:00Z");
  TTreeNode* s2 = OutSegment(t, "second");
  OutTrackPoint(s2, {"p3", "47.3", "8.3", "12"})->Time = At("2011-05-18T08:00:00Z");
  OutTrackPoint(s2, {"p4", "47.4", "8.4", "13"})->Time = At("2011-05-18T14:00:00+02:00");
  OutTrackPoint(s2, {"p5", "47.5", "8.5", "14"});
  ScratchDir dir;
  ASSERT_EQ(Save(dir.file("t.kml"), WriteKmlFile), 1);
  TWritten w(dir.file("t.kml"));
  XMLNode tracks = FolderNamed(w.Document(), "Tracks");
  XMLNode tf = FolderNamed(tracks, "T");
  // There is one folder per track, with a TimeSpan over all its segments and one line placemark
  // per segment.
  EXPECT_EQ(ChildNames(tf), (std::vector<std::string>{"name", "open", "TimeSpan", "Placemark", "Placemark"}));
  // Compared as instants: 14:00+02:00 is 12:00 UTC, later than 11:00Z.
  EXPECT_EQ(tf.FindNode("TimeSpan").FindNode("begin").Text(), "2011-05-18T08:00:00Z");
  EXPECT_EQ(tf.FindNode("TimeSpan").FindNode("end").Text(), "2011-05-18T14:00:00+02:00");
  std::vector<XMLNode> pms = Children(tf, "Placemark");
  // Segment placemarks are named Segment1, Segment2 and so on by position. The segments' own names
  // are not used.
  EXPECT_EQ(pms[0].FindNode("name").Text(), "Segment1");
  EXPECT_EQ(pms[1].FindNode("name").Text(), "Segment2");
  EXPECT_EQ(pms[1].FindNode("styleUrl").Text(), "#TrackLineStyle");
  // The untimed p5 still has its tuple in the line.
  EXPECT_EQ(pms[1].FindNode("LineString").FindNode("coordinates").Text(),
            "8.3,47.3,12 8.4,47.4,13 8.5,47.5,14 ");
}

TEST_F(KmlTest, WrittenFilesAreWellFormedWhateverTheRecordsHold) {
  // Records from binary formats or old files may hold bytes that are not UTF-8 or characters
  // XML cannot carry; strict XML readers must still accept the file.
  PGeoItem w = OutWaypoint({"Z\xFCrich \x01", "47.1", "8.5\x02", "420"});
  w->Description = "bad \xED\xA0\x80 \xEF\xBF\xBE";
  TTreeNode* r = OutRoute("R\x1B");
  OutRoutePoint(r, {"\xC3", "1", "2"});
  // Coordinates that reach the route's line: a control character, and bytes that are not UTF-8.
  OutRoutePoint(r, {"c", "3\x02", "4"});
  OutRoutePoint(OutRoute("S"), {"d", "5\xE9", "6\x03"});
  ScratchDir dir;
  const std::string path = dir.file("bad.kml");
  ASSERT_EQ(Save(path, WriteKmlFile), 1);
  // Each external check runs only when its tool is installed. The read back below always runs.
  if (Shell("command -v xmllint > /dev/null 2>&1"))
    EXPECT_TRUE(Shell("xmllint --noout " + Quote(path))) << ReadFileBytes(path);
  if (Shell("command -v python3 > /dev/null 2>&1"))
    EXPECT_TRUE(Shell("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " + Quote(path)));
  ASSERT_EQ(ReadKmlFile(path), 1);
  EXPECT_TRUE(InputItem("Z\xC3\xBCrich"));  // names are read trimmed
}

TEST_F(KmlTest, WritingThroughTheDescriptorGivesTheBytesMadeInMemory) {
  // The snippet holds the clock's time; the two writes may read it a second apart.
  const auto withoutClock = [](std::string s) {
    const size_t from = s.find("Created "), to = s.find("</Snippet>", from);
    if (from != std::string::npos && to != std::string::npos) s.erase(from, to - from);
    return s;
  };
  ScratchDir dir;
  // Saves the output trees to tree.kml, writes Output() into fd.kml through
  // WriteThroughDescriptor, and requires the two texts to match apart from the Snippet's clock
  // text.
  const auto compare = [&](const std::string& what) {
    ASSERT_EQ(Save(dir.file("tree.kml"), WriteKmlFile), 1) << what;
    const std::string streamed = WriteThroughDescriptor(dir.file("fd.kml"), Output(), WriteKmlFile);
    EXPECT_EQ(withoutClock(streamed), withoutClock(ReadFileBytes(dir.file("tree.kml")))) << what;
    // The archive's entry is compressed as it is written: the same text comes out of it.
    ASSERT_EQ(Save(dir.file("tree.kmz"), WriteKmlFile), 1) << what;
    std::string packed, entry;
    uint32_t crc = 0;
    uint32_t size = 0;
    // UnzipEntryToStream gives doc.kml's compressed bytes together with the CRC and size from the
    // archive. InflateStream and CheckStreamCrc then show that the entry holds exactly the
    // streamed text.
    ASSERT_EQ(UnzipEntryToStream(dir.file("tree.kmz"), "doc.kml", packed, crc, &size), uzOk) << what;
    ASSERT_EQ(InflateStream(packed, entry, size), 0) << what;
    EXPECT_TRUE(CheckStreamCrc(entry, crc)) << what;
    EXPECT_EQ(withoutClock(entry), withoutClock(streamed)) << what;
  };

  // Empty output trees are a case of their own.
  compare("nothing to write");
  // The hand-made case uses characters to escape, an empty name and elevation, bytes that are not
  // UTF-8, an empty route and segment, a track without segments, and a point with exponent and
  // negative-zero coordinates.
  PGeoItem w = OutWaypoint({"Caf\xC3\xA9 & <Bar>", "47.1", "8.5", "420"});
  w->Time = At("2011-05-18T14:03:07+02:00");
  w->Description = "Fish \"&\" Chips\r\nline\ttab";
  OutWaypoint({"", "1", "2", ""});
  OutWaypoint({"Z\xFCrich \x01", "1", "2"})->Description = "\xEF\xBF\xBF";
  TTreeNode* r1 = OutRoute("R1");
  OutRoutePoint(r1, {"a", "47.1", "8.1", "1"})->Time = At("2011-05-18T10:00:00Z");
  OutRoutePoint(r1, {"b", "47.2", "8.2", "2"});
  OutRoute("empty");
  TTreeNode* t = OutTrack("T <1>");
  TTreeNode* s1 = OutSegment(t, "first");
  OutTrackPoint(s1, {"p1", "47.1", "8.1", "10"})->Time = At("2011-05-18T10:00:00Z");
  OutTrackPoint(s1, {"p2", "47.2", "8.2", "11"});
  OutSegment(t, "empty");
  TTreeNode* s3 = OutSegment(t, "third");
  OutTrackPoint(s3, {"p3", "1E-5", "-0", ""});
  OutTrack("no segments");
  compare("hand-made output");
  // Enough text for the compressor to take it in several pieces.
  TTreeNode* big = OutSegment(t, "big");
  // 20000 track points and a 300000-character description make the text long enough.
  for (int i = 0; i < 20000; ++i)
    OutTrackPoint(big, {"p", SixDecimals(47 + i * 1e-5), SixDecimals(8 + i * 1e-5), std::to_string(i)});
  OutWaypoint({"last", "1", "2"})->Description = std::string(300000, 'd');
  compare("large output");
  // The line written in pieces reads back whole.
  ASSERT_EQ(ReadKmlFile(dir.file("tree.kml")), 1);
  size_t longest = 0;
  for (PGeoItem r : InputItems())
    if (r->Children) longest = std::max(longest, r->Children->size());
  EXPECT_EQ(longest, 20000u);

  // Records as the reader makes them from the samples.
  for (const char* file : {"kml-points.kml", "earth-gc.kml", "segmented_tracks.kml"}) {
    SAMPLE_OR_SKIP(samples, "");
    // Fresh trees for each sample, so each comparison covers only the records copied from that
    // sample.
    TearDown();
    SetUp();
    ASSERT_EQ(ReadKmlFile(samples + file), 1) << file;
    for (PGeoItem r : InputItems()) {
      if (r->Kind == kPoint && r->SubKind == skWaypoint) {
        PGeoItem c = OutWaypoint({r->Name, r->Coord.Lat, r->Coord.Lon, r->Coord.Ele});
        c->Description = r->Description;
        c->Time = r->Time;
      } else if (r->Kind == kContainer && r->SubKind == skRoute && r->Children) {
        // Each route record the reader makes is copied twice: as an output route whose points take
        // the route's time, and as a track with one segment. That way both the route and the track
        // writing paths meet the sample's coordinates.
        TTreeNode* rt = OutRoute(r->Name);
        TTreeNode* tk = OutTrack(r->Name);
        TTreeNode* seg = OutSegment(tk, "Segment 1");
        for (PGeoItem p : *r->Children) {
          OutRoutePoint(rt, {p->Name, p->Coord.Lat, p->Coord.Lon, p->Coord.Ele})->Time = r->Time;
          OutTrackPoint(seg, {p->Name, p->Coord.Lat, p->Coord.Lon, p->Coord.Ele});
        }
      }
    }
    compare(file);
  }
}

TEST_F(KmlTest, KmzHoldsOneDocKmlAndNoTemporaryFileStays) {
  OutWaypoint({"W", "47.1", "8.5"});
  ScratchDir dir;
  const std::vector<std::string> tempBefore = TempEntries();
  // The upper-case extension still gives a KMZ.
  ASSERT_EQ(Save(dir.file("out.KMZ"), WriteKmlFile), 1);
  EXPECT_EQ(TempEntries(), tempBefore);
  TZipFileList list;
  ASSERT_EQ(ListZipEntries(dir.file("out.KMZ"), list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].FileName, "doc.kml");
  // The archive's top folder is reported as a single backslash, so doc.kml is in no subfolder.
  EXPECT_EQ(list[0].Path, "\\");
  // unzip -t tests every entry of the archive, CRC included.
  ASSERT_TRUE(Shell("unzip -tq " + Quote(dir.file("out.KMZ")) + " > /dev/null"));

  ASSERT_EQ(Save(dir.file("out.kml"), WriteKmlFile), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("out.kml")).rfind("<?xml", 0), 0u);
  EXPECT_EQ(TempEntries(), tempBefore);

  // Without a name, or without an output document, nothing is written.
  EXPECT_EQ(Save("", WriteKmlFile), 0);
  // A default TOutDocument is not valid, so WriteKmlFile returns 0 and the file is never made.
  TOutFile none(dir.file("none.kmz"));
  EXPECT_EQ(WriteKmlFile(TOutDocument{}, none), 0);
  EXPECT_FALSE(none.Made());
  EXPECT_EQ(TempEntries(), tempBefore);
}

TEST_F(KmlTest, RoundTripThroughKmzKeepsNamesDescriptionsTimesAndCoordinates) {
  PGeoItem w = OutWaypoint({"Caf\xC3\xA9 & Bar", "47.12345", "8.54321", "420.5"});
  w->Description = "Open late, \"best\" coffee";
  w->Time = At("2011-05-18T14:03:07-03:00");
  TTreeNode* r = OutRoute("Route A");
  OutRoutePoint(r, {"R1", "-33.5", "151.25", "0"})->Time = At("2011-05-18T10:00:00Z");
  OutRoutePoint(r, {"R2", "-33.6", "151.26", "3"});
  TTreeNode* t = OutTrack("Track A");
  TTreeNode* s = OutSegment(t, "S");
  OutTrackPoint(s, {"T1", "0.00001", "-0.5", "-10"})->Time = At("2011-05-18T07:00:00Z");
  OutTrackPoint(s, {"T2", "1E-5", "179.99999", "8848"})->Time = At("2011-05-18T08:00:00Z");
  ScratchDir dir;
  ASSERT_EQ(Save(dir.file("a.kmz"), WriteKmlFile), 1);

  ASSERT_EQ(ReadKmlFile(dir.file("a.kmz")), 1);
  // The reader turns the written folders into containers. Each route folder gives its point
  // placemarks plus its legs line, which becomes a route of two points. Each track segment becomes
  // one line named Segment1.
  const std::vector<std::string> outline = {
      "GPS device [10]",       "  Waypoints [0]",      "    Caf\xC3\xA9 & Bar [1]",
      "  Routes [0]",          "    Route A [0]",      "      R1 [1]",
      "      R2 [1]",          "      route legs (2 points) [2]", "        Point 1 [4]",
      "        Point 2 [4]",   "  Tracks [0]",         "    Track A [0]",
      "      Segment1 (2 points) [2]", "        Point 1 [4]", "        Point 2 [4]",
  };
  EXPECT_EQ(Outline(), outline);
  auto check = [&] {
    PGeoItem cw = InputItem("Caf\xC3\xA9 & Bar");
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->Description, "Open late, \"best\" coffee");
    EXPECT_EQ(Iso(cw->Time), "2011-05-18T14:03:07-03:00");
    EXPECT_EQ(cw->Coord.Lat, "47.12345");
    EXPECT_EQ(cw->Coord.Lon, "8.54321");
    EXPECT_EQ(cw->Coord.Ele, "420.5");
    // Route A and Track A take their TimeSpan begin, which is the earliest point time: 10:00Z and
    // 07:00Z.
    EXPECT_EQ(Iso(InputItem("Route A")->Time), "2011-05-18T10:00:00Z");
    EXPECT_EQ(Iso(InputItem("Track A")->Time), "2011-05-18T07:00:00Z");
    PGeoItem seg = InputItem("Segment1");
    ASSERT_TRUE(seg && seg->Children && seg->Children->size() == 2);
    EXPECT_EQ((*seg->Children)[0]->Coord.Lon, "-0.5");
    EXPECT_EQ((*seg->Children)[0]->Coord.Lat, "0.00001");
    EXPECT_EQ((*seg->Children)[0]->Coord.Ele, "-10");
    // Coordinates come back as they were written, "1E-5" included.
    EXPECT_EQ((*seg->Children)[1]->Coord.Lat, "1E-5");
    EXPECT_EQ((*seg->Children)[1]->Coord.Ele, "8848");
    PGeoItem r2 = InputItem("R2");
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->Coord.Lat, "-33.6");
    EXPECT_EQ(r2->Coord.Ele, "3");
  };
  check();

  // Read back, copy the waypoint into fresh output trees and write plain KML.
  PGeoItem cw = InputItem("Caf\xC3\xA9 & Bar");
  // The output trees still hold the route and the track, so b.kml contains them too and the same
  // checks hold. The copied waypoint is a second one with the same name and the same values.
  PGeoItem copy = OutWaypoint({cw->Name, cw->Coord.Lat, cw->Coord.Lon, cw->Coord.Ele});
  copy->Description = cw->Description;
  copy->Time = cw->Time;
  ASSERT_EQ(Save(dir.file("b.kml"), WriteKmlFile), 1);
  ASSERT_EQ(ReadKmlFile(dir.file("b.kml")), 1);
  check();
  // Plain KML written here is read without a mark and carries the ANSI label.
  EXPECT_EQ(KmlEncodingLabel(), "XML ANSI");
}

TEST_F(KmlTest, GpxPointsWithoutElevationReopenAsTheSamePoints) {
  // "<ele/>" leaves an empty elevation; a tuple then ends after its latitude, where a trailing
  // comma would make the reader take the next tuple's longitude for this one's altitude.
  ScratchDir dir;
  WriteFileBytes(dir.file("in.gpx"),
                 "<gpx><wpt lat=\"47.5\" lon=\"8.5\"><ele/><name>W</name></wpt>"
                 "<trk><name>T</name><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"><ele/></trkpt>"
                 "<trkpt lat=\"47.2\" lon=\"8.2\"><ele/></trkpt>"
                 "<trkpt lat=\"47.3\" lon=\"8.3\"><ele></ele></trkpt></trkseg></trk></gpx>");
  ASSERT_EQ(ReadGpxFile(dir.file("in.gpx")), 1);
  // Puts the GPX waypoint and track into the output trees the same way the copy commands do.
  CopyInputToOutput();
  for (const char* out : {"out.kml", "out.kmz"}) {
    SCOPED_TRACE(out);
    ASSERT_EQ(Save(dir.file(out), WriteKmlFile), 1);
    // Only the plain file's text is searched, because the KMZ entry is compressed.
    if (std::string(out) == "out.kml") {
      const std::string text = ReadFileBytes(dir.file(out));
      EXPECT_NE(text.find("<coordinates>8.1,47.1 8.2,47.2 8.3,47.3 </coordinates>"), std::string::npos)
          << text;
      EXPECT_NE(text.find("<coordinates>8.5,47.5</coordinates>"), std::string::npos) << text;
    }
    ASSERT_EQ(ReadKmlFile(dir.file(out)), 1);
    PGeoItem seg = InputItem("Segment1");
    ASSERT_TRUE(seg && seg->Children);
    std::vector<std::string> points;
    for (PGeoItem p : *seg->Children)
      points.push_back(p->Coord.Lon + "," + p->Coord.Lat + "," + p->Coord.Ele);
    // The empty elevation comes back as "0", the reader's value for a tuple without altitude.
    EXPECT_EQ(points, (std::vector<std::string>{"8.1,47.1,0", "8.2,47.2,0", "8.3,47.3,0"}));
    PGeoItem w = InputItem("W");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Coord.Lon + "," + w->Coord.Lat + "," + w->Coord.Ele, "8.5,47.5,0");
  }
}

TEST_F(KmlTest, NoNonFiniteNumberIsWritten) {
  // A point whose position reads as NaN or an infinity is left out; an altitude that does is.
  OutWaypoint({"lat N", "nan", "8"});
  OutWaypoint({"ele N", "47", "8", "NaN"});
  TTreeNode* r = OutRoute("R");
  OutRoutePoint(r, {"a", "47.1", "8.1", "1"});
  OutRoutePoint(r, {"b", "47.2", "-Infinity", "2"});
  OutRoutePoint(r, {"c", "47.3", "8.3", "1e999"});
  TTreeNode* t = OutTrack("T");
  TTreeNode* s = OutSegment(t, "S");
  OutTrackPoint(s, {"p", "INF", "8.1", "1"});
  OutTrackPoint(s, {"q", "47.2", "8.2", "nan"});
  OutTrackPoint(s, {"u", "47.3", "8.3", "3"});
  ScratchDir dir;
  ASSERT_EQ(Save(dir.file("n.kml"), WriteKmlFile), 1);
  const std::string text = ReadFileBytes(dir.file("n.kml"));
  std::string lower = text;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The search runs on lower case, so "NaN", "INF" and "-Infinity" are all caught.
  for (const char* word : {"nan", "inf", "e999"}) EXPECT_EQ(lower.find(word), std::string::npos) << word;
  TWritten w(dir.file("n.kml"));
  XMLNode waypoints = FolderNamed(w.Document(), "Waypoints");
  std::vector<XMLNode> wpms = Children(waypoints, "Placemark");
  ASSERT_EQ(wpms.size(), 1u);
  // The "lat N" waypoint is dropped. "ele N" keeps its place but loses its altitude.
  EXPECT_EQ(wpms[0].FindNode("Point").FindNode("coordinates").Text(), "8,47");
  XMLNode route = FolderNamed(FolderNamed(w.Document(), "Routes"), "R");
  std::vector<XMLNode> rpms = Children(route, "Placemark");
  // The placemarks are a, c and the legs line. b is dropped, and c keeps its place while its 1e999
  // altitude is left out.
  ASSERT_EQ(rpms.size(), 3u);
  EXPECT_EQ(rpms[1].FindNode("Point").FindNode("coordinates").Text(), "8.3,47.3");
  EXPECT_EQ(rpms[2].FindNode("LineString").FindNode("coordinates").Text(), "8.1,47.1,1 8.3,47.3 ");
  XMLNode track = FolderNamed(FolderNamed(w.Document(), "Tracks"), "T");
  // p, with latitude INF, is dropped. q is written without altitude, and u is written in full.
  EXPECT_EQ(Children(track, "Placemark")[0].FindNode("LineString").FindNode("coordinates").Text(),
            "8.2,47.2 8.3,47.3,3 ");
}

TEST_F(KmlTest, ReferenceTextOfAnEmojiInAGpxDescriptionSurvivesKmz) {
  // Web pages write a character beyond U+FFFF as the references of its two UTF-16 halves;
  // GPX keeps that as text, KML reads descriptions as HTML.
  ScratchDir dir;
  WriteFileBytes(dir.file("in.gpx"),
                 "<gpx><wpt lat=\"47.5\" lon=\"8.5\"><name>Smile</name>"
                 "<desc>&amp;#55357;&amp;#56832; and &amp;#55357; alone</desc></wpt></gpx>");
  ASSERT_EQ(ReadGpxFile(dir.file("in.gpx")), 1);
  // GPX decodes "&amp;" once, so the description holds the reference text itself.
  ASSERT_EQ(InputItem("Smile")->Description, "&#55357;&#56832; and &#55357; alone");
  CopyInputToOutput();
  ASSERT_EQ(Save(dir.file("out.kmz"), WriteKmlFile), 1);
  ASSERT_EQ(ReadKmlFile(dir.file("out.kmz")), 1);
  PGeoItem w = InputItem("Smile");
  ASSERT_TRUE(w);
  // KML reads descriptions as HTML. The pair becomes the four UTF-8 bytes of the one character it
  // encodes, and the lone first half stays as written.
  EXPECT_EQ(w->Description, "\xF0\x9F\x98\x80 and &#55357; alone");
}

TEST_F(KmlTest, GpsbabelReadsTheWrittenKml) {
  if (!Shell("command -v gpsbabel > /dev/null 2>&1")) GTEST_SKIP() << "gpsbabel is not installed";
  PGeoItem w = OutWaypoint({"W & <1>", "47.1", "8.5", "400"});
  w->Description = "desc";
  w->Time = At("2011-05-18T14:03:07Z");
  TTreeNode* r = OutRoute("R");
  OutRoutePoint(r, {"a", "47.1", "8.1"});
  OutRoutePoint(r, {"b", "47.2", "8.2"});
  TTreeNode* t = OutTrack("T");
  TTreeNode* s = OutSegment(t, "S");
  OutTrackPoint(s, {"p", "47.3", "8.3", "5"})->Time = At("2011-05-18T10:00:00Z");
  OutTrackPoint(s, {"q", "47.4", "8.4", "6"});
  ScratchDir dir;
  ASSERT_EQ(Save(dir.file("out.kml"), WriteKmlFile), 1);
  // gpsbabel's own output goes to log.txt, which is shown if the conversion fails.
  const std::string cmd = "gpsbabel -i kml -f " + Quote(dir.file("out.kml")) + " -o gpx -F " +
                          Quote(dir.file("x.gpx")) + " > " + Quote(dir.file("log.txt")) + " 2>&1";
  ASSERT_TRUE(Shell(cmd)) << ReadFileBytes(dir.file("log.txt"));
  const std::string gpx = ReadFileBytes(dir.file("x.gpx"));
  // The name reaches the GPX with its ampersand and angle brackets escaped, and q's latitude
  // appears even though q has no time.
  EXPECT_NE(gpx.find("W &amp; &lt;1&gt;"), std::string::npos) << gpx;
  EXPECT_NE(gpx.find("lat=\"47.400000000\""), std::string::npos) << gpx;
}
