/*
 * Tests the GPX reader and writer through the FormatFixture harness. Read tests write text to a
 * file in the fixture's temporary directory, open it with ReadGpxFile, and inspect the input tree
 * through InputDocument, FileInfo and the host's tree nodes. Write tests place records in the
 * host's output trees, save them with WriteGpxFile and examine the produced text, sometimes by
 * reading it back or parsing it with pugixml. Round-trip tests chain the two: read,
 * CopyInputToOutput, save, read again, and compare each field. The two round-trip loops call
 * TearDown and SetUp between cases because several cases share one test body.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "document/iso8601.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/formatfixture.h"
#include "declaredencodings.h"
#include "testutil.h"

namespace {

// Wraps a body in a UTF-8 declaration and a GPX 1.1 root with version, creator and default
// namespace, so each case spells out only the child elements; Gpx("") gives a root with no
// children.
std::string Gpx(const std::string& Body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         Body + "</gpx>";
}

// Formats through IsoDateTimeToStr so tests compare the text form, offset suffix included, instead
// of raw day counts.
std::string IsoText(const TIsoDateTime& T) {
  std::string s;
  IsoDateTimeToStr(T, s);
  return s;
}

// XML reading turns every CR LF of a text into LF.
std::string Lf(std::string s) {
  // Erasing one character at p drops the CR and keeps the LF; the search restarts each time, so
  // "a\r\nb\r\n" becomes "a\nb\n" while a lone CR is left alone.
  for (size_t p; (p = s.find("\r\n")) != std::string::npos;) s.erase(p, 1);
  return s;
}

// Fixture whose helpers always go through real files in the temporary directory, so the reader's
// file handling is part of every read test.
class GpxTest : public FormatFixture {
 protected:
  // Writes the bytes under Name and returns the reader's result code; with the default name each
  // call overwrites the same t.gpx, while a distinct Name shows up afterwards in FileInfo.Name.
  int ReadText(const std::string& Bytes, const char* Name = "t.gpx") {
    const std::string path = dir.file(Name);
    WriteFileBytes(path, Bytes);
    return ReadGpxFile(path);
  }
  // Reads one waypoint from its GPX text.
  PGeoItem ReadWaypoint(const std::string& Wpt) {
    // EXPECT rather than ASSERT because the helper returns a value: on a failed read or an empty
    // list the caller gets null and stops at its own ASSERT_TRUE, and with several waypoints it
    // gets the first.
    EXPECT_EQ(ReadText(Gpx(Wpt)), rrOk) << Wpt;
    TOutDocument in = InputDocument();
    EXPECT_EQ(in.Waypoints.size(), 1u) << Wpt;
    return in.Waypoints.empty() ? nullptr : in.Waypoints[0];
  }
  // Writes what the output trees hold; the file's text.
  std::string WriteOutput(bool* Result = nullptr) {
    // Saves to a fixed out.gpx and returns its bytes even when Save reports failure, so a test can
    // check both the result, through Result, and the text; each call overwrites the previous file.
    const std::string path = dir.file("out.gpx");
    bool ok = Save(path, WriteGpxFile);
    if (Result) *Result = ok;
    return ReadFileBytes(path);
  }
  // Places a waypoint with the given name at latitude 1.5 and longitude 2.5, the values the
  // writing tests look for in the expected text.
  PGeoItem OutWaypoint(const std::string& Name) { return FormatFixture::OutWaypoint({Name, "1.5", "2.5"}); }
};

}  // namespace

// ---- reading --------------------------------------------------------------------------------

TEST_F(GpxTest, ResultCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    int rc;
  };
  // Malformed, empty or binary input gives rrInvalidFile; a well-formed document whose root
  // element is not gpx gives rrUnknownFormat. The root is matched by its literal name in any case,
  // so a prefix or extra letters fail while GPX is accepted, and neither a namespace nor a version
  // is required, which lets GPX 1.0 open.
  const Case cases[] = {
      {"not well-formed", "<gpx><wpt></gpx>", rrInvalidFile},
      {"empty file", "", rrInvalidFile},
      {"blanks only", " \r\n ", rrInvalidFile},
      {"declaration without root", "<?xml version=\"1.0\"?>\n", rrInvalidFile},
      {"binary garbage", std::string("\x00\x01\xff\xfe<", 5), rrInvalidFile},
      {"foreign root", "<kml><wpt lat=\"1\" lon=\"2\"/></kml>", rrUnknownFormat},
      {"prefixed root", "<gpx:gpx xmlns:gpx=\"http://www.topografix.com/GPX/1/1\"/>", rrUnknownFormat},
      {"root name longer", "<gpxx/>", rrUnknownFormat},
      {"upper-case root", "<GPX/>", rrOk},
      {"no namespace, no version", "<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>", rrOk},
      {"GPX 1.0", "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"/>", rrOk},
  };
  // Each case overwrites the same t.gpx, so no case can see another's file.
  for (const Case& c : cases) EXPECT_EQ(ReadText(c.bytes), c.rc) << c.what;
}

TEST_F(GpxTest, CharactersXmlCannotCarryMakeTheFileInvalid) {
  // Other programs refuse these files; opened here they would end up in files we write.
  const std::string wpt = "<wpt lat=\"1\" lon=\"2\"><name>";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Raw bytes that are not valid UTF-8 and character references to code points XML forbids are
  // refused alike, in text or in an attribute, with or without a declared encoding.
  const Case cases[] = {
      {"Latin-1 byte, nothing declared", "<gpx>" + wpt + "Z\xFCrich</name></wpt></gpx>"},
      {"Latin-1 byte, UTF-8 declared", Gpx(wpt + "Z\xFCrich</name></wpt>")},
      {"Latin-1 byte in an attribute", Gpx("<wpt lat=\"1\xB0\" lon=\"2\"/>")},
      {"surrogate reference", Gpx(wpt + "&#xD800;</name></wpt>")},
      {"control reference", Gpx(wpt + "&#x1;</name></wpt>")},
      {"U+FFFE reference", Gpx(wpt + "&#xFFFE;</name></wpt>")},
      {"raw control character", Gpx(wpt + "a\x1B[0m</name></wpt>")},
      {"encoded surrogate", Gpx(wpt + "\xED\xB0\x80</name></wpt>")},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadText(c.bytes), rrInvalidFile) << c.what;
  // Every case was refused, so nothing was ever added to the input tree.
  EXPECT_EQ(host.Input.Items.Count(), 0);
}

TEST_F(GpxTest, DeclaredEncodingsAreRead) {
  // Builds a document with the given declared encoding and name text; the root has no namespace,
  // so only the declaration decides decoding.
  const auto wpt = [](const std::string& decl, const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"" + decl + "\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>" + name +
           "</name></wpt></gpx>";
  };
  // A null expected name means the bytes must be refused; otherwise exactly one waypoint must come
  // back with that UTF-8 name.
  const auto check = [&](const std::string& what, const std::string& bytes, const char* name) {
    SCOPED_TRACE(what);
    if (!name) {
      EXPECT_EQ(ReadText(bytes), rrInvalidFile);
      return;
    }
    ASSERT_EQ(ReadText(bytes), rrOk);
    TOutDocument in = InputDocument();
    ASSERT_EQ(in.Waypoints.size(), 1u);
    EXPECT_EQ(in.Waypoints[0]->Name, name);
  };
  // Each entry supplies a label, a charset name, text in that charset and the UTF-8 it must read
  // as, or null where the read must fail.
  for (const TDeclaredText& c : DeclaredTexts()) check(c.what, wpt(c.charset, c.bytes), c.utf8);
  const char* zurich = "Z\xC3\xBCrich \xC2\xB0";
  // A byte-order mark before the declaration is consumed and does not end up in the name.
  check("UTF-8 with a mark", "\xEF\xBB\xBF" + wpt("UTF-8", "Z\xC3\xBCrich \xC2\xB0"), zurich);
  // Hexadecimal and decimal references give the same UTF-8 as the raw bytes in the previous case.
  check("references", wpt("UTF-8", "Z&#xFC;rich &#176;"), zurich);
}

TEST_F(GpxTest, MissingFileChangesNothing) {
  // A sentinel name shows whether a failed open touched the file information.
  FileInfo.Name = "before.gpx";
  EXPECT_EQ(ReadGpxFile(dir.file("absent.gpx")), rrFileNotFound);
  // An empty path is reported as not found rather than as an invalid file.
  EXPECT_EQ(ReadGpxFile(""), rrFileNotFound);
  EXPECT_EQ(FileInfo.Name, "before.gpx");
}

TEST_F(GpxTest, FailedReadKeepsThePreviousTree) {
  ASSERT_EQ(ReadText(Gpx("<wpt lat=\"1\" lon=\"2\"><name>kept</name></wpt>"), "a.gpx"), rrOk);
  EXPECT_EQ(FileInfo.Format, "GPS exchange format");
  EXPECT_EQ(FileInfo.InternalType, "");
  // Node count after the good read, compared after the two failed reads below.
  const int nodes = host.Input.Items.Count();
  EXPECT_EQ(ReadText(Gpx("<wpt lat=\"1\" lon=\"2\">"), "broken.gpx"), rrInvalidFile);
  EXPECT_EQ(ReadText("<kml/>", "foreign.gpx"), rrUnknownFormat);
  EXPECT_EQ(host.Input.Items.Count(), nodes);
  ASSERT_EQ(InputDocument().Waypoints.size(), 1u);
  EXPECT_EQ(InputDocument().Waypoints[0]->Name, "kept");
  // The tree is kept but FileInfo.Name follows the last file that existed, even though its content
  // was refused; a file that does not exist leaves the name as it was, as
  // MissingFileChangesNothing shows.
  EXPECT_EQ(FileInfo.Name, "foreign.gpx");
}

TEST_F(GpxTest, WaypointFields) {
  struct Case {
    const char* wpt;
    const char* name;
    const char* desc;
    const char* lat;
    const char* lon;
    const char* ele;
  };
  // Expected name, description, latitude, longitude and elevation. A missing name element gives
  // noname, but an empty one gives an empty name; cmt and desc are joined with CR LF when both are
  // non-empty and differ; a missing ele reads as 0, an empty one as empty.
  const Case cases[] = {
      {"<wpt lat=\"1.5\" lon=\"-2.25\"/>", "noname", "", "1.5", "-2.25", "0"},
      {"<wpt lat=\"1\" lon=\"2\"><cmt>a</cmt><desc>b</desc></wpt>", "noname", "a\r\nb", "1", "2", "0"},
      {"<wpt lat=\"1\" lon=\"2\"><desc>b</desc></wpt>", "noname", "b", "1", "2", "0"},
      {"<wpt lat=\"1\" lon=\"2\"><cmt>a</cmt></wpt>", "noname", "a", "1", "2", "0"},
      {"<wpt lat=\"1\" lon=\"2\"><cmt></cmt><desc>b</desc></wpt>", "noname", "b", "1", "2", "0"},
      // What this program (and others) write: the same text in both fields, taken once.
      {"<wpt lat=\"1\" lon=\"2\"><cmt>same</cmt><desc>same</desc></wpt>", "noname", "same", "1", "2", "0"},
      {"<wpt lat=\"1\" lon=\"2\"><name/></wpt>", "", "", "1", "2", "0"},
      // Coordinates are kept as written but for the blanks around them; an empty "ele" gives no
      // elevation.
      {"<wpt lat=\" 1.0 \" lon=\"+2e1\"><ele/></wpt>", "noname", "", "1.0", "+2e1", ""},
      {"<wpt lat=\"\t1&#10;\" lon=\"&#13; 2\"><ele>\n    310.5\r\n  </ele></wpt>", "noname", "", "1", "2", "310.5"},
      // A no-break space is no XML blank.
      {"<wpt lat=\"1\" lon=\"2\"><ele>310.5&#160;</ele></wpt>", "noname", "", "1", "2", "310.5\xC2\xA0"},
      // Field names are matched exactly.
      {"<wpt lat=\"1\" lon=\"2\"><Name>X</Name><ELE>9</ELE><ele>12.5</ele></wpt>", "noname", "", "1", "2", "12.5"},
      {"<wpt lat=\"1\" lon=\"2\"><name>A &amp; &lt;B&gt; &#233;</name><desc><![CDATA[<b>x</b>]]></desc></wpt>",
       "A & <B> \xC3\xA9", "<b>x</b>", "1", "2", "0"},
      {"<wpt lat=\"1\" lon=\"2\"><name>first</name><name>second</name><extensions><name>x</name></extensions></wpt>",
       "first", "", "1", "2", "0"},
  };
  // Each read replaces the previous input tree, which is why ReadWaypoint can expect exactly one
  // waypoint every time.
  for (const Case& c : cases) {
    PGeoItem w = ReadWaypoint(c.wpt);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Name, c.name) << c.wpt;
    EXPECT_EQ(w->Description, c.desc) << c.wpt;
    EXPECT_EQ(w->Coord.Lat, c.lat) << c.wpt;
    EXPECT_EQ(w->Coord.Lon, c.lon) << c.wpt;
    EXPECT_EQ(w->Coord.Ele, c.ele) << c.wpt;
    // No time element leaves the time invalid, and a waypoint is a point leaf whose child list is
    // absent, not merely empty.
    EXPECT_FALSE(w->Time.Valid) << c.wpt;
    EXPECT_EQ(w->Kind, kPoint);
    EXPECT_EQ(w->SubKind, skWaypoint);
    EXPECT_FALSE(w->Children.has_value());
  }
}

TEST_F(GpxTest, TimesKeepTheirOffset) {
  struct Case {
    const char* text;
    bool valid;
    int offset;
  };
  // Offsets are in minutes: +02:00 gives 2*60 = 120, -06:30 gives -(6*60+30) = -390; text that is
  // no ISO time leaves Time invalid.
  const Case cases[] = {
      {"2011-05-18T14:03:07Z", true, 0},
      {"2011-05-18T14:03:07+02:00", true, 120},
      {"2011-05-18T14:03:07-06:30", true, -390},
      {"yesterday", false, 0},
  };
  for (const Case& c : cases) {
    PGeoItem w = ReadWaypoint(std::string("<wpt lat=\"1\" lon=\"2\"><time>") + c.text + "</time></wpt>");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Time.Valid, c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(w->Time.Offset, c.offset) << c.text;
    // Clock time of the value's own zone, days since 1899-12-30.
    EXPECT_NEAR(w->Time.DateTime, 40681.585497685184, 1e-9) << c.text;
    // Formatting gives back exactly the input text, including Z for a zero offset.
    EXPECT_EQ(IsoText(w->Time), c.text);
  }
}

TEST_F(GpxTest, TopLevelNamesAnyCaseAndOthersIgnored) {
  // wpt, rte, rtept, trk, trkseg and trkpt are matched in any case. Metadata, comments, stray
  // text, extensions and a wpt inside a route are ignored, so the route keeps one point.
  ASSERT_EQ(ReadText(Gpx("<metadata><name>meta</name></metadata><!-- c -->text"
                         "<WPT lat=\"1\" lon=\"2\"/>"
                         "<Rte><name>R</name><RTEPT lat=\"3\" lon=\"4\"><name>P</name></RTEPT><wpt/></Rte>"
                         "<TRK><TrkSeg><TRKPT lat=\"5\" lon=\"6\"/></TrkSeg></TRK>"
                         "<extensions><wpt lat=\"9\" lon=\"9\"/></extensions>")),
            rrOk);
  TOutDocument in = InputDocument();
  ASSERT_EQ(in.Waypoints.size(), 1u);
  EXPECT_EQ(in.Waypoints[0]->Coord.Lat, "1");
  ASSERT_EQ(in.Routes.size(), 1u);
  EXPECT_EQ(in.Routes[0].Route->Name, "R");
  ASSERT_EQ(in.Routes[0].Points.size(), 1u);
  PGeoItem p = in.Routes[0].Points[0];
  EXPECT_EQ(p->Name, "P");
  EXPECT_EQ(p->SubKind, skRoutePoint);
  EXPECT_EQ(p->Coord.Lon, "4");
  // The route's Children hold the same item that Points gives, so the tree and the document share
  // one record.
  ASSERT_EQ(in.Routes[0].Route->Children->size(), 1u);
  EXPECT_EQ(in.Routes[0].Route->Children->at(0), p);
  ASSERT_EQ(in.Tracks.size(), 1u);
  ASSERT_EQ(in.Tracks[0].Segments.size(), 1u);
  EXPECT_EQ(in.Tracks[0].Segments[0].Points.size(), 1u);
  // The tree: "GPS device" over the three groups in file order, then the file information.
  TTreeNode* root = host.Input.Items.GetFirstNode();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Text(), "GPS device");
  std::vector<std::string> groups;
  for (TTreeNode* g = root->getFirstChild(); g; g = g->GetNextSibling()) groups.push_back(g->Text());
  EXPECT_EQ(groups, (std::vector<std::string>{"Waypoints", "Routes", "Tracks", "File information"}));
}

TEST_F(GpxTest, RoutesWithoutChildrenAndGroupsOnFirstUse) {
  // A route or track without children is still an entry. Groups are made only when a record of
  // their kind is read, so there is no Waypoints group here.
  ASSERT_EQ(ReadText(Gpx("<rte/><trk></trk><rte><name></name></rte>")), rrOk);
  TOutDocument in = InputDocument();
  EXPECT_TRUE(in.Waypoints.empty());
  ASSERT_EQ(in.Routes.size(), 2u);
  // As with waypoints, a missing name element gives noname, while an empty one keeps the empty
  // name.
  EXPECT_EQ(in.Routes[0].Route->Name, "noname");
  EXPECT_EQ(in.Routes[1].Route->Name, "");
  // Children exists but is empty, unlike a point's absent list.
  EXPECT_TRUE(in.Routes[0].Route->Children->empty());
  ASSERT_EQ(in.Tracks.size(), 1u);
  EXPECT_EQ(in.Tracks[0].Track->Name, "noname");
  EXPECT_TRUE(in.Tracks[0].Segments.empty());
  std::vector<std::string> groups;
  for (TTreeNode* g = host.Input.Items.GetFirstNode()->getFirstChild(); g; g = g->GetNextSibling())
    groups.push_back(g->Text());
  EXPECT_EQ(groups, (std::vector<std::string>{"Routes", "Tracks", "File information"}));
}

TEST_F(GpxTest, SegmentsAndPointsAreNumberedPerTrack) {
  // The names and comments on track points are dropped and replaced by generated names.
  const std::string pt = "<trkpt lat=\"1\" lon=\"2\"><name>ignored</name><cmt>ignored</cmt></trkpt>";
  ASSERT_EQ(ReadText(Gpx("<trk><name>T1</name><trkseg>" + pt + pt + pt + "</trkseg><trkseg>" + pt + pt +
                         "</trkseg></trk><trk><trkseg>" + pt + "</trkseg></trk>")),
            rrOk);
  TOutDocument in = InputDocument();
  ASSERT_EQ(in.Tracks.size(), 2u);
  const TOutTrack& t = in.Tracks[0];
  EXPECT_EQ(t.Track->Name, "T1");
  ASSERT_EQ(t.Segments.size(), 2u);
  EXPECT_EQ(t.Segments[0].Segment->Name, "Segment 1");
  EXPECT_EQ(t.Segments[1].Segment->Name, "Segment 2");
  std::vector<std::string> names;
  for (const TOutSegment& s : t.Segments)
    for (PGeoItem p : s.Points) names.push_back(p->Name);
  // Point numbering restarts in each segment and segment numbering in each track, as the second
  // track's Segment 1 / Point 1 confirms.
  EXPECT_EQ(names, (std::vector<std::string>{"Point 1", "Point 2", "Point 3", "Point 1", "Point 2"}));
  EXPECT_EQ(t.Track->Children->size(), 2u);
  EXPECT_EQ(t.Segments[0].Segment->Children->size(), 3u);
  PGeoItem p = t.Segments[0].Points[0];
  EXPECT_EQ(p->SubKind, skTrackPoint);
  EXPECT_EQ(p->Description, "");
  EXPECT_EQ(p->Coord.Ele, "0");
  EXPECT_EQ(in.Tracks[1].Segments[0].Segment->Name, "Segment 1");
  EXPECT_EQ(in.Tracks[1].Segments[0].Points[0]->Name, "Point 1");
  // The tree shows the counts.
  TTreeNode* trk = host.Input.Items.GetFirstNode()->getFirstChild()->getFirstChild();
  EXPECT_EQ(trk->Text(), "T1 (2 segments)");
  EXPECT_EQ(trk->getFirstChild()->Text(), "Segment 1 (3 points)");
}

TEST_F(GpxTest, TrackPointTimeAndElevation) {
  ASSERT_EQ(ReadText(Gpx("<trk><trkseg><trkpt lat=\"47.1\" lon=\"8.2\"><ele>412.25</ele>"
                         "<time>2011-05-18T14:03:07+02:00</time></trkpt>"
                         "<trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>")),
            rrOk);
  const TOutDocument in = InputDocument();
  const TOutSegment& s = in.Tracks.at(0).Segments.at(0);
  ASSERT_EQ(s.Points.size(), 2u);
  EXPECT_EQ(s.Points[0]->Coord.Lat, "47.1");
  EXPECT_EQ(s.Points[0]->Coord.Ele, "412.25");
  EXPECT_TRUE(s.Points[0]->Time.Valid);
  EXPECT_EQ(s.Points[0]->Time.Offset, 120);
  EXPECT_EQ(s.Points[1]->Coord.Lat, "1");
  // A track point without ele gets elevation 0 and, without time, an invalid time.
  EXPECT_EQ(s.Points[1]->Coord.Ele, "0");
  EXPECT_FALSE(s.Points[1]->Time.Valid);
}

TEST_F(GpxTest, PointsThatNameNoPlaceAreLeftOut) {
  // Each pair of attributes is put on a waypoint, a route point and a track point, between
  // good ones; the file's other points are read as usual.
  struct Case {
    const char* attributes;
  };
  // Missing, empty, non-numeric, non-finite and overflowing values, latitudes beyond plus or minus
  // 90, longitudes beyond plus or minus 180, and a decimal comma.
  const Case cases[] = {
      {""},
      {"lon=\"2\""},
      {"lat=\"1\""},
      {"lat=\"\" lon=\"2\""},
      {"lat=\"1\" lon=\"abc\""},
      {"lat=\"nan\" lon=\"2\""},
      {"lat=\"1\" lon=\"inf\""},
      {"lat=\"-Infinity\" lon=\"2\""},
      {"lat=\"1e400\" lon=\"2\""},
      {"lat=\"90.000001\" lon=\"2\""},
      {"lat=\"-105\" lon=\"2\""},
      {"lat=\"1\" lon=\"541\""},
      {"lat=\"1\" lon=\"-180.5\""},
      {"lat=\"1,5\" lon=\"2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string bad = c.attributes;
    // The bad point sits between good ones in a waypoint list, a route and a segment, to show it
    // is skipped without disturbing its neighbours or its container's child list.
    ASSERT_EQ(ReadText(Gpx("<wpt " + bad + "><name>bad</name></wpt>"
                           "<wpt lat=\"1\" lon=\"2\"><name>good</name></wpt>"
                           "<rte><rtept lat=\"1\" lon=\"2\"><name>a</name></rtept><rtept " + bad +
                           "><name>bad</name></rtept><rtept lat=\"3\" lon=\"4\"><name>b</name></rtept></rte>"
                           "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt " + bad +
                           "/><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>")),
              rrOk);
    const TOutDocument in = InputDocument();
    ASSERT_EQ(in.Waypoints.size(), 1u);
    EXPECT_EQ(in.Waypoints[0]->Name, "good");
    ASSERT_EQ(in.Routes.size(), 1u);
    ASSERT_EQ(in.Routes[0].Points.size(), 2u);
    EXPECT_EQ(in.Routes[0].Points[1]->Name, "b");
    EXPECT_EQ(in.Routes[0].Route->Children->size(), 2u);
    const TOutSegment& s = in.Tracks.at(0).Segments.at(0);
    ASSERT_EQ(s.Points.size(), 2u);
    // Track points are numbered as they are made.
    EXPECT_EQ(s.Points[1]->Name, "Point 2");
    EXPECT_EQ(s.Points[1]->Coord.Lat, "3");
    EXPECT_EQ(s.Segment->Children->size(), 2u);
  }
  // The edges of the globe are places; a file whose only waypoint is none has no waypoint group.
  ASSERT_EQ(ReadText(Gpx("<wpt lat=\"90\" lon=\"-180\"/><wpt lat=\"-90\" lon=\"180\"/>")), rrOk);
  EXPECT_EQ(InputDocument().Waypoints.size(), 2u);
  // The nan waypoint is dropped before any group is made for it, so the root holds only Tracks and
  // File information.
  ASSERT_EQ(ReadText(Gpx("<wpt lat=\"nan\" lon=\"nan\"/><trk><trkseg/></trk>")), rrOk);
  EXPECT_TRUE(InputDocument().Waypoints.empty());
  EXPECT_EQ(InputTexts(1), (std::vector<std::string>{"Tracks", "File information"}));
}

// Counted by hand in each file: waypoints, routes, route points, tracks, segments, track points.
TEST_F(GpxTest, SampleFilesOpen) {
  struct Case {
    const char* file;
    size_t wpts, rtes, rtepts, trks, segs, trkpts;
    const char* firstName;  // first waypoint, else first route point
    const char* firstDesc;
  };
  const Case cases[] = {
      {"basecamp.gpx", 2, 1, 2, 1, 1, 2, "Hwy 119", ""},
      {"expertgps.gpx", 86, 1, 46, 1, 1, 64, "5066", "5066"},
      {"tomtom.gpx", 54, 0, 0, 0, 0, 0, "Aebi Fr\xC3\xA8res, Bogis-Bossey", "Aebi Fr\xC3\xA8res, Bogis-Bossey"},
      {"nmn4-sample.gpx", 0, 1, 10, 0, 0, 0, "RPT001", "08523 Plauen, Jahnstrasse 28"},
  };
  for (const Case& c : cases) {
    SAMPLE_OR_SKIP(path, "");
    path += c.file;
    ASSERT_EQ(ReadGpxFile(path), rrOk) << c.file;
    EXPECT_EQ(FileInfo.Name, c.file);
    TOutDocument in = InputDocument();
    // Route points are summed over all routes and track points over all segments, so each case can
    // state totals.
    size_t rtepts = 0, segs = 0, trkpts = 0;
    for (const TOutRoute& r : in.Routes) rtepts += r.Points.size();
    for (const TOutTrack& t : in.Tracks) {
      segs += t.Segments.size();
      for (const TOutSegment& s : t.Segments) trkpts += s.Points.size();
    }
    EXPECT_EQ(in.Waypoints.size(), c.wpts) << c.file;
    EXPECT_EQ(in.Routes.size(), c.rtes) << c.file;
    EXPECT_EQ(rtepts, c.rtepts) << c.file;
    EXPECT_EQ(in.Tracks.size(), c.trks) << c.file;
    EXPECT_EQ(segs, c.segs) << c.file;
    EXPECT_EQ(trkpts, c.trkpts) << c.file;
    // A file without waypoints uses its first route point; at() throws rather than reading past
    // the end if that is absent too.
    PGeoItem first = !in.Waypoints.empty() ? in.Waypoints[0] : in.Routes.at(0).Points.at(0);
    EXPECT_EQ(first->Name, c.firstName) << c.file;
    EXPECT_EQ(first->Description, c.firstDesc) << c.file;
  }
}

TEST_F(GpxTest, SampleTimesAndElevations) {
  SAMPLE_OR_SKIP(path, "expertgps.gpx");
  ASSERT_EQ(ReadGpxFile(path), rrOk);
  TOutDocument in = InputDocument();
  PGeoItem w = in.Waypoints.at(0);
  // Coordinates and elevation keep the file's digits, trailing zeros included.
  EXPECT_EQ(w->Coord.Lat, "42.438878000");
  EXPECT_EQ(w->Coord.Lon, "-71.119277000");
  EXPECT_EQ(w->Coord.Ele, "44.586548");
  EXPECT_EQ(IsoText(w->Time), "2001-11-28T21:05:28Z");
  PGeoItem rp = in.Routes.at(0).Points.at(0);
  // This route point's cmt and desc differ, so they are joined with CR LF.
  EXPECT_EQ(rp->Description, "BELLEVUE\r\nBellevue Parking Lot");
  PGeoItem tp = in.Tracks.at(0).Segments.at(0).Points.at(0);
  EXPECT_EQ(tp->Coord.Ele, "1.000000");
  EXPECT_EQ(IsoText(tp->Time), "2002-05-25T17:06:21Z");
}

// ---- writing --------------------------------------------------------------------------------

TEST_F(GpxTest, HeaderAndEmptyOutput) {
  bool ok = false;
  std::string xml = WriteOutput(&ok);
  EXPECT_TRUE(ok);
  // rfind with start position 0 can only match at offset 0, so this tests that the text begins
  // with the fixed header up to the metadata time.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                      "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Trackmill\" version=\"1.1\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                      "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
                      "  <metadata>\n"
                      "    <link href=\"https://trackmill.example.org/\">\n"
                      "      <text>Trackmill GPS file converter</text>\n"
                      "    </link>\n"
                      "    <time>",
                      0),
            0u)
      << xml;
  // The current local time with the local offset ("Z" for none).
  std::smatch m;
  // With no records, the first time element is the metadata one.
  ASSERT_TRUE(std::regex_search(xml, m, std::regex("<time>([^<]*)</time>"))) << xml;
  EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << m[1];
  // The metadata is closed directly by the end of the root, with no record elements.
  EXPECT_NE(xml.find("  </metadata>\n</gpx>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<wpt"), std::string::npos);
  // What was written reads back as an empty GPX file.
  EXPECT_EQ(ReadGpxFile(dir.file("out.gpx")), rrOk);
}

TEST_F(GpxTest, WaypointElementsInOrder) {
  // An empty name is written as No name.
  OutWaypoint("");
  PGeoItem full = OutWaypoint("Full");
  // The elevation is empty here, so the expected block for this waypoint has no ele element.
  full->Coord = {"-33.8688", "151.2093", ""};
  full->Description = "a & b";
  // The same value as in TimesKeepTheirOffset with offset 120, written back as +02:00.
  full->Time = {40681.585497685184, 120, true};
  const std::string xml = WriteOutput();
  // Inside wpt the order is ele, time, name, cmt, desc, sym; the description goes into both cmt
  // and desc, escaped.
  EXPECT_NE(xml.find("  <wpt lat=\"1.5\" lon=\"2.5\">\n"
                     "    <ele>0</ele>\n"
                     "    <name>No name</name>\n"
                     "    <sym>Waypoint</sym>\n"
                     "  </wpt>\n"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("  <wpt lat=\"-33.8688\" lon=\"151.2093\">\n"
                     "    <time>2011-05-18T14:03:07+02:00</time>\n"
                     "    <name>Full</name>\n"
                     "    <cmt>a &amp; b</cmt>\n"
                     "    <desc>a &amp; b</desc>\n"
                     "    <sym>Waypoint</sym>\n"
                     "  </wpt>\n"),
            std::string::npos)
      << xml;
}

TEST_F(GpxTest, EmptyRoutesLeftOutEmptySegmentsKept) {
  // Makes a container whose child list is present but empty, as the reader makes them.
  auto container = [](uint8_t sub, const char* name) {
    auto* r = new TGeoItem;
    r->Kind = kContainer;
    r->SubKind = sub;
    r->Name = name;
    r->Children.emplace();
    return r;
  };
  // R0 gets no child nodes in the tree.
  host.Routes.Items.AddChild(nullptr, "R0")->Data = container(skRoute, "R0");
  TTreeNode* r1 = host.Routes.Items.AddChild(nullptr, "R1");
  // R1's empty name is written as an empty name element, not as No name.
  r1->Data = container(skRoute, "");
  auto* p = new TGeoItem;
  p->Kind = kPoint;
  p->SubKind = skRoutePoint;
  p->Name = "P";
  p->Coord = {"3", "4", "5"};
  host.Routes.Items.AddChild(r1, "P")->Data = p;
  TTreeNode* t = host.Tracks.Items.AddChild(nullptr, "T");
  t->Data = container(skTrack, "T");
  // A segment with no points.
  host.Tracks.Items.AddChild(t, "S")->Data = container(skSegment, "S");
  const std::string xml = WriteOutput();
  // R0, having no points, is not written at all.
  EXPECT_EQ(xml.find("R0"), std::string::npos) << xml;
  EXPECT_NE(xml.find("  <rte>\n    <name></name>\n    <rtept lat=\"3\" lon=\"4\">\n      <ele>5</ele>\n"
                     "      <name>P</name>\n      <sym>Waypoint</sym>\n    </rtept>\n  </rte>\n"),
            std::string::npos)
      << xml;
  // The empty segment still gets its trkseg element, though it has no trkpt.
  EXPECT_NE(xml.find("  <trk>\n    <name>T</name>\n    <trkseg"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("trkpt"), std::string::npos);
}

TEST_F(GpxTest, TrackPointsHoldOnlyCoordinatesElevationAndTime) {
  ASSERT_EQ(ReadText(Gpx("<trk><name>T</name><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>3</ele>"
                         "<time>2011-05-18T14:03:07Z</time></trkpt>"
                         "<trkpt lat=\"5\" lon=\"6\"><ele/><time>2011-05-18T14:03:08Z</time></trkpt>"
                         "</trkseg></trk>")),
            rrOk);
  CopyInputToOutput();
  // Track, then segment, then the first point.
  host.Tracks.Items.GetFirstNode()->getFirstChild()->getFirstChild()->Data->Description = "not written";
  const std::string xml = WriteOutput();
  EXPECT_NE(xml.find("      <trkpt lat=\"1\" lon=\"2\">\n        <ele>3</ele>\n"
                     "        <time>2011-05-18T14:03:07Z</time>\n      </trkpt>\n"),
            std::string::npos)
      << xml;
  // Neither the description nor the generated Point names are written for track points.
  EXPECT_EQ(xml.find("not written"), std::string::npos);
  EXPECT_EQ(xml.find("Point 1"), std::string::npos);
  // An empty elevation is left out: an empty "ele" is no decimal and breaks the schema.
  EXPECT_NE(xml.find("      <trkpt lat=\"5\" lon=\"6\">\n        <time>2011-05-18T14:03:08Z</time>\n"
                     "      </trkpt>\n"),
            std::string::npos)
      << xml;
}

TEST_F(GpxTest, WriterRefusals) {
  OutWaypoint("W");
  // An empty path makes Save return false.
  EXPECT_FALSE(Save("", WriteGpxFile));
  // A document that is not an output document: false, but the header is still made.
  TOutFile foreign(dir.file("foreign.gpx"));
  // An empty TOutDocument makes the writer return false, yet the file is created and holds the
  // header with metadata and no records.
  EXPECT_FALSE(WriteGpxFile(TOutDocument{}, foreign));
  ASSERT_TRUE(foreign.Made());
  const std::string& xml = foreign.Bytes();
  EXPECT_NE(xml.find("<metadata>"), std::string::npos);
  EXPECT_EQ(xml.find("<wpt"), std::string::npos);
}

TEST_F(GpxTest, WrittenFilesAreWellFormedWhateverTheRecordsHold) {
  // Records from binary formats or old files may hold bytes that are not UTF-8 or characters
  // XML cannot carry; the file must still be one that strict XML readers accept.
  PGeoItem w = OutWaypoint("Z\xFCrich \x01\x1B");
  // Name, description and elevation each carry control bytes or byte sequences that are not
  // characters XML can carry.
  w->Description = "bad \xED\xA0\x80 half \xC3 end \xEF\xBF\xBF";
  w->Coord.Ele = "1\x02";
  const std::string xml = WriteOutput();
  const std::string path = dir.file("out.gpx");
  // Each outside parser runs only if its command exists; a zero exit status means it parsed the
  // file.
  if (std::system("command -v xmllint > /dev/null 2>&1") == 0)
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << xml;
  if (std::system("command -v python3 > /dev/null 2>&1") == 0)
    EXPECT_EQ(std::system(("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" +
                           path + "'").c_str()),
              0)
        << xml;
  ASSERT_EQ(ReadGpxFile(path), rrOk) << xml;
  TOutDocument in = InputDocument();
  ASSERT_EQ(in.Waypoints.size(), 1u);
  // The lone 8-bit byte comes back as two UTF-8 bytes, and each of the two control bytes as a
  // space, so the name ends in the original space plus two more.
  EXPECT_EQ(in.Waypoints[0]->Name, "Z\xC3\xBCrich   ");
  // A control byte around a number is a blank to it; the number is written.
  EXPECT_EQ(in.Waypoints[0]->Coord.Ele, "1");
}

TEST_F(GpxTest, NoNonFiniteNumberIsWritten) {
  // Such values come from files (an "ele" of "nan", a double of a binary format); other
  // programs refuse a GPX file holding one. A point without a place is left out, an elevation
  // that is none is.
  FormatFixture::OutWaypoint({"lat N", "nan", "2"});
  FormatFixture::OutWaypoint({"lon I", "1", "-INF"});
  FormatFixture::OutWaypoint({"lon 2M6", "1", "2M6"});
  FormatFixture::OutWaypoint({"lat E", "1e400", "2"});
  FormatFixture::OutWaypoint({"ele N", "1", "2", "NAN"});
  FormatFixture::OutWaypoint({"ele I", "1", "2", " -Infinity "});
  FormatFixture::OutWaypoint({"ele E", "1", "2", "9e999"});
  FormatFixture::OutWaypoint({"ele tiny", "1", "2", "1e-999"});
  TTreeNode* r = OutRoute("R");
  OutRoutePoint(r, {"rp bad", "inf", "2"});
  OutRoutePoint(r, {"rp good", "3", "4", "nan"});
  // Track point p has an invalid longitude; q has a valid place but an infinite elevation.
  OutTrack("T", {{{"p", "5", "nan"}, {"q", "6", "7", "inf"}}});
  const std::string xml = WriteOutput();
  std::string lower = xml;
  // Lower-casing lets one search catch NaN, INF, nan and inf spellings.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"nan", "inf", "e400", "9e999", "2m6"})
    EXPECT_EQ(lower.find(word), std::string::npos) << word;
  // The file itself holds only the points with a place: the reader would drop the others
  // anyway, so reading it back cannot tell.
  pugi::xml_document written;
  // Parsed independently with pugixml to see what the file holds, apart from the reader's own
  // filtering.
  ASSERT_TRUE(written.load_string(xml.c_str())) << xml;
  std::vector<std::string> inFile;
  // The XPath union yields nodes in document order: waypoints, then route points, then track
  // points.
  for (const pugi::xpath_node& n : written.select_nodes("//wpt | //rtept | //trkpt"))
    inFile.push_back(n.node().child_value("name"));
  // The trailing empty string is track point q, because track points are written without a name.
  EXPECT_EQ(inFile, (std::vector<std::string>{"ele N", "ele I", "ele E", "ele tiny", "rp good", ""}));
  ASSERT_EQ(ReadGpxFile(dir.file("out.gpx")), rrOk) << xml;
  const TOutDocument in = InputDocument();
  std::vector<std::string> names, eles;
  for (PGeoItem w : in.Waypoints) {
    names.push_back(w->Name);
    eles.push_back(w->Coord.Ele);
  }
  // An elevation left out reads back as the reader's default; one too small for a double is
  // the zero it reads as.
  EXPECT_EQ(names, (std::vector<std::string>{"ele N", "ele I", "ele E", "ele tiny"}));
  // All four waypoint elevations read back as 0.
  EXPECT_EQ(eles, (std::vector<std::string>{"0", "0", "0", "0"}));
  ASSERT_EQ(in.Routes.at(0).Points.size(), 1u);
  EXPECT_EQ(in.Routes[0].Points[0]->Name, "rp good");
  const TOutSegment& seg = in.Tracks.at(0).Segments.at(0);
  ASSERT_EQ(seg.Points.size(), 1u);
  // Only q survives, with its longitude; its infinite elevation was left out and reads as 0.
  EXPECT_EQ(seg.Points[0]->Coord.Lon, "7");
  EXPECT_EQ(seg.Points[0]->Coord.Ele, "0");
}

TEST_F(GpxTest, AStrayByteIsWrittenAsItsWindows1252Character) {
  // A record should hold UTF-8; one that holds a lone 8-bit byte has it from the code page
  // every 8-bit text of the program is in.
  PGeoItem w = OutWaypoint("\x80");
  w->Description = "\x80";
  const std::string xml = WriteOutput();
  // Both fields hold the three-byte UTF-8 encoding of the Windows-1252 character for byte 0x80.
  EXPECT_NE(xml.find("<name>\xE2\x82\xAC</name>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<desc>\xE2\x82\xAC</desc>"), std::string::npos) << xml;
}

// ---- round trips ----------------------------------------------------------------------------

namespace {

// Escapes and non-ASCII UTF-8 in names, distinct cmt and desc, three different offsets, an empty
// route name, a nine-decimal latitude, a negative elevation, and an empty segment between two
// others.
const char kRoundTripFixture[] =
    "<wpt lat=\"-33.8688\" lon=\"151.2093\"><ele>58</ele><time>2011-05-18T14:03:07+10:00</time>"
    "<name>Sydney &amp; \"Co\" &lt;x&gt;</name><cmt>first</cmt><desc>second</desc></wpt>"
    "<wpt lat=\"40.0\" lon=\"-105.25\"><time>2011-05-18T14:03:07-06:30</time>"
    "<name>\xC3\x9Cn\xC3\xAF \xE6\x9D\xB1\xE4\xBA\xAC</name><desc>only desc</desc></wpt>"
    "<wpt lat=\"0\" lon=\"0\"/>"
    "<rte><name></name><rtept lat=\"1\" lon=\"2\"><time>1999-12-31T23:59:59Z</time></rtept></rte>"
    "<trk><name>T</name><trkseg><trkpt lat=\"1.000000001\" lon=\"2\"><ele>-12.5</ele>"
    "<time>2011-05-18T14:03:07+05:45</time></trkpt></trkseg><trkseg/>"
    "<trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>";

}  // namespace

TEST_F(GpxTest, RoundTripKeepsEveryField) {
  struct Case {
    const char* what;
    std::string bytes;  // or empty: the sample file named by what
  };
  // Empty bytes select the sample file named by what.
  const Case cases[] = {
      {"fixture", Gpx(kRoundTripFixture)},
      {"basecamp.gpx", {}},
      {"expertgps.gpx", {}},
      {"tomtom.gpx", {}},
      {"nmn4-sample.gpx", {}},
  };
  // The copied description goes through Lf because its CR LF comes back as LF after XML reading.
  // DateTime is compared within 1e-9 days, about 86 microseconds, and only when the time is valid.
  auto samePoint = [](const TGeoItem* a, const TGeoItem* b, const std::string& where) {
    EXPECT_EQ(a->Name, b->Name) << where;
    EXPECT_EQ(Lf(a->Description), b->Description) << where;
    EXPECT_EQ(a->Coord.Lat, b->Coord.Lat) << where;
    EXPECT_EQ(a->Coord.Lon, b->Coord.Lon) << where;
    EXPECT_EQ(a->Coord.Ele, b->Coord.Ele) << where;
    EXPECT_EQ(a->Time.Valid, b->Time.Valid) << where;
    EXPECT_EQ(a->Time.Offset, b->Time.Offset) << where;
    EXPECT_EQ(IsoText(a->Time), IsoText(b->Time)) << where;
    if (a->Time.Valid) EXPECT_NEAR(a->Time.DateTime, b->Time.DateTime, 1e-9) << where;
  };
  for (const Case& c : cases) {
    std::string path;
    if (c.bytes.empty()) {
      SAMPLE_OR_SKIP(sample, "");
      path = sample + c.what;
    } else {
      path = dir.file("in.gpx");
      WriteFileBytes(path, c.bytes);
    }
    ASSERT_EQ(ReadGpxFile(path), rrOk) << c.what;
    CopyInputToOutput();
    const std::string out = dir.file("round.gpx");
    ASSERT_TRUE(Save(out, WriteGpxFile)) << c.what;
    ASSERT_EQ(ReadGpxFile(out), rrOk) << c.what;
    // What was copied out is compared with what the written file gives back.
    TOutDocument before = Output();
    TOutDocument after = InputDocument();
    const std::string what = c.what;
    ASSERT_EQ(after.Waypoints.size(), before.Waypoints.size()) << what;
    for (size_t i = 0; i < before.Waypoints.size(); ++i)
      samePoint(before.Waypoints[i], after.Waypoints[i], what + " waypoint " + std::to_string(i));
    ASSERT_EQ(after.Routes.size(), before.Routes.size()) << what;
    for (size_t i = 0; i < before.Routes.size(); ++i) {
      EXPECT_EQ(after.Routes[i].Route->Name, before.Routes[i].Route->Name) << what;
      ASSERT_EQ(after.Routes[i].Points.size(), before.Routes[i].Points.size()) << what;
      for (size_t k = 0; k < before.Routes[i].Points.size(); ++k)
        samePoint(before.Routes[i].Points[k], after.Routes[i].Points[k], what + " route point " + std::to_string(k));
    }
    ASSERT_EQ(after.Tracks.size(), before.Tracks.size()) << what;
    for (size_t i = 0; i < before.Tracks.size(); ++i) {
      EXPECT_EQ(after.Tracks[i].Track->Name, before.Tracks[i].Track->Name) << what;
      ASSERT_EQ(after.Tracks[i].Segments.size(), before.Tracks[i].Segments.size()) << what;
      for (size_t s = 0; s < before.Tracks[i].Segments.size(); ++s) {
        const auto& bp = before.Tracks[i].Segments[s].Points;
        const auto& ap = after.Tracks[i].Segments[s].Points;
        ASSERT_EQ(ap.size(), bp.size()) << what;
        for (size_t k = 0; k < bp.size(); ++k)
          samePoint(bp[k], ap[k], what + " track point " + std::to_string(k));
      }
    }
    // The fixture's teardown and setup run between cases, as gtest would between separate tests.
    TearDown();
    SetUp();
  }
}

TEST_F(GpxTest, WritingThroughTheDescriptorGivesTheBytesMadeInMemory) {
  // The metadata time is the clock's; the two writes may read it a second apart.
  const auto withoutClock = [](std::string s) {
    const size_t meta = s.find("<metadata>");
    const size_t from = s.find("<time>", meta), to = s.find("</time>", from);
    if (meta != std::string::npos && from != std::string::npos && to != std::string::npos)
      s.replace(from, to - from, "<time>");
    return s;
  };
  // Empty names and elevations, blanks around a coordinate, escapes, a tab, empty routes and
  // segments, and a track with nothing in it.
  const std::string odd =
      "<wpt lat=\"1\" lon=\"2\"><name></name><desc>a &amp; b\tc</desc></wpt>"
      "<wpt lat=\" 1 \" lon=\"2\"><ele></ele><name>Blanks</name></wpt>"
      "<rte><name>empty</name></rte><rte><rtept lat=\"3\" lon=\"4\"/></rte>"
      "<trk><name>T &lt;1&gt;</name><trkseg/><trkseg><trkpt lat=\"5\" lon=\"6\"><ele></ele></trkpt></trkseg></trk>"
      "<trk/>";
  struct Case {
    const char* what;
    std::string bytes;  // or empty: the sample file named by what
  };
  const Case cases[] = {
      {"fixture", Gpx(kRoundTripFixture)}, {"odd records", Gpx(odd)}, {"nothing", Gpx("")},
      {"basecamp.gpx", {}},                {"expertgps.gpx", {}},      {"tomtom.gpx", {}},
      {"nmn4-sample.gpx", {}},
  };
  for (const Case& c : cases) {
    std::string path;
    if (c.bytes.empty()) {
      SAMPLE_OR_SKIP(sample, "");
      path = sample + c.what;
    } else {
      path = dir.file("in.gpx");
      WriteFileBytes(path, c.bytes);
    }
    ASSERT_EQ(ReadGpxFile(path), rrOk) << c.what;
    CopyInputToOutput();
    // Text no reader gives, which both ways must make safe alike.
    OutWaypoint("Z\xFCrich \x01")->Description = "\xEF\xBF\xBF & <x>";
    const std::string inMemory = WriteOutput();
    const std::string streamed = WriteThroughDescriptor(dir.file("fd.gpx"), Output(), WriteGpxFile);
    // Apart from the clock, the descriptor path must produce byte-for-byte the text that Save
    // wrote.
    EXPECT_EQ(withoutClock(streamed), withoutClock(inMemory)) << c.what;
    TearDown();
    SetUp();
  }
  // A document that is not ours gives the header alone, as the saved file holds it.
  const std::string header = WriteThroughDescriptor(dir.file("fd.gpx"), TOutDocument{}, WriteGpxFile);
  TOutFile foreign(dir.file("foreign.gpx"));
  EXPECT_FALSE(WriteGpxFile(TOutDocument{}, foreign));
  EXPECT_EQ(withoutClock(header), withoutClock(foreign.Bytes()));
}

TEST_F(GpxTest, DescriptionsDoNotGrowOverRepeatedRoundTrips) {
  ASSERT_EQ(ReadText(Gpx("<wpt lat=\"1\" lon=\"2\"><cmt>a</cmt><desc>b</desc></wpt>"
                         "<wpt lat=\"1\" lon=\"2\"><cmt>same</cmt><desc>same</desc></wpt>")),
            rrOk);
  std::vector<std::string> seen;
  // Each pass copies the last read to the output, saves it, clears the output and reads the saved
  // file back.
  for (int pass = 0; pass < 3; ++pass) {
    CopyInputToOutput();
    const std::string out = dir.file("again.gpx");
    ASSERT_TRUE(Save(out, WriteGpxFile));
    ClearOutput();
    ASSERT_EQ(ReadGpxFile(out), rrOk);
    TOutDocument in = InputDocument();
    ASSERT_EQ(in.Waypoints.size(), 2u);
    // Both descriptions are joined with a bar, one string per pass, so a single comparison covers
    // all three passes.
    seen.push_back(in.Waypoints[0]->Description + "|" + in.Waypoints[1]->Description);
  }
  // The joined text comes back with the LF that XML reading leaves of its CR LF, then stays.
  EXPECT_EQ(seen, (std::vector<std::string>(3, "a\nb|same")));
}
