/*
 * Tests for reading and writing Magellan MapSend waypoint/route (.wpt) and track (.trk) files.
 * Each test builds the exact bytes with TByteWriter helpers or fills the output trees and saves
 * through the fixture's Save, then reads the file back with ReadMapSendFile and checks the input
 * tree, FileInfo and the byte layout. The layout these tests encode is an 18-byte head (a length
 * byte, 13 text bytes, a 32-bit type), then counted records. Cut or malformed files are expected
 * to keep every record read before the damage, and bad positions are expected to be dropped
 * without stopping the read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <regex>

#include "document/iso8601.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

// Adds a per-test scratch directory and byte builders for the head and the two fixed record
// layouts, so expected files can be compared byte for byte.
class MapSendTest : public FormatFixture {
 protected:
  ScratchDir dir;

  // One length byte then the text, so the 13-character heads used here give 1 + 13 + 4 = 18 bytes,
  // the size every offset below starts from.
  static TByteWriter Head(const std::string& Text, uint32_t Type) {
    TByteWriter w;
    w.U8(static_cast<uint8_t>(Text.size()));
    w.Bytes(Text);
    w.U32(Type);
    return w;
  }
  // Writes a waypoint record in file order: name, comment, an int 1, two single bytes, then
  // altitude, longitude and the stored latitude. With one-character name and empty comment it is 2
  // + 1 + 4 + 1 + 1 + 24 = 33 bytes.
  static void Waypoint(TByteWriter& w, const std::string& Name, const std::string& Comment,
                       double Ele, double Lon, double StoredLat) {
    w.BStr(Name);
    w.BStr(Comment);
    w.I32(1);
    w.U8(0);
    w.U8(1);
    w.F64(Ele);
    w.F64(Lon);
    w.F64(StoredLat);
  }
  // A track point is 8 + 8 + 4 + 4 + 4 + 1 = 29 bytes; the altitude sits at offset 16 and the
  // seconds at 9 bytes before the record's end.
  static void TrackPoint(TByteWriter& w, double Lon, double StoredLat, uint32_t AltBits,
                         int32_t Seconds, int32_t Validity = 1) {
    w.F64(Lon);
    w.F64(StoredLat);
    w.U32(AltBits);
    w.I32(Seconds);
    w.I32(Validity);
    w.U8(0);
  }
  // The raw bit pattern of a single, for writing a float altitude through U32.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  std::string Put(const std::string& Name, const std::string& Bytes) {
    std::string p = dir.file(Name);
    WriteFileBytes(p, Bytes);
    return p;
  }
};

// 59 bytes is 18 head + 4 waypoint count + 33 waypoint + 4 route count of zero.
TEST_F(MapSendTest, OneWaypointFileIs59BytesAndReadsBack) {
  OutWaypoint(Point("A", "-33.5", "151.25", "10"));
  std::string path = dir.file("one.wpt");
  ASSERT_EQ(Save(path, WriteMapSendWptFile), 1);

  TByteWriter expected = Head("4D533336 MS36", 1);
  expected.U32(1);
  // The stored latitude is the negated latitude: -33.5 is written as 33.5 and read back as
  // "-33.5".
  Waypoint(expected, "A", "", 10, 151.25, 33.5);
  expected.U32(0);
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes.size(), 59u);
  EXPECT_EQ(bytes, expected.Buffer());

  ASSERT_EQ(ReadMapSendFile(path), rrOk);
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0]->Name, "A");
  EXPECT_EQ(w[0]->Description, "");
  EXPECT_EQ(w[0]->Coord.Lat, "-33.5");
  EXPECT_EQ(w[0]->Coord.Lon, "151.25");
  EXPECT_EQ(w[0]->Coord.Ele, "10");
  EXPECT_EQ(FileInfo.Format, "Magellan MapSend");
  EXPECT_EQ(FileInfo.InternalType, "1 (Waypoint/Route)");
}

// The head text picks the version and the type must agree with the extension, which is compared
// without regard to case (a.WPT is accepted).
TEST_F(MapSendTest, HeadTypeAndExtensionDecideTheResult) {
  struct Case {
    const char* head;
    uint32_t type;
    const char* name;
    int rc;
    const char* internalType;
  } cases[] = {
      {"4D533336 MS36", 1, "a.wpt", rrOk, "1 (Waypoint/Route)"},
      {"4D533330 MS30", 1, "a.WPT", rrOk, "1 (Waypoint/Route)"},
      {"4D533336 MS36", 1, "a.trk", rrTypeMismatch, "1"},
      {"4D533336 MS36", 2, "a.wpt", rrTypeMismatch, "2"},
      {"4D533334 MS34", 2, "a.trk", rrOk, "2 (Track)"},
      {"4D533336 MS36", 1, "a.dat", rrUnknownFormat, ""},
      {"4D533336 MS36", 1, "wpt", rrUnknownFormat, ""},
      {"4D533335 MS35", 1, "a.wpt", rrNotSupported, ""},
      {"4D533336 MS", 1, "a.wpt", rrNotSupported, ""},
      {"4D533336 MSxy", 1, "a.wpt", rrNotSupported, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head) + " " + c.name);
    TByteWriter w = Head(c.head, c.type);
    // The smallest valid bodies: type 1 gets zero waypoints and zero routes, type 2 a track named
    // "T" with zero points.
    if (c.type == 1) {
      w.U32(0);
      w.U32(0);
    } else {
      w.BStr("T");
      w.U32(0);
    }
    EXPECT_EQ(ReadMapSendFile(Put(c.name, w.Buffer())), c.rc);
    EXPECT_EQ(FileInfo.InternalType, c.internalType);
    if (c.rc == rrOk) EXPECT_EQ(InputRootText(), "GPS device");
  }
  EXPECT_EQ(ReadMapSendFile(dir.file("missing.wpt")), rrFileNotFound);
}

TEST_F(MapSendTest, TrackPointFields) {
  // Version 36 holds a single altitude, 30 and 34 a whole number of metres.
  TByteWriter v36 = Head("4D533336 MS36", 2);
  v36.BStr(" Walk ");
  v36.U32(3);
  TrackPoint(v36, 151.25, 33.5, 0x42F6CCCD, 0);           // 123.4 as a single
  // Validity 0 drops the point, yet numbering still counts it, so the kept points are "Point 1"
  // and "Point 3".
  TrackPoint(v36, 1, -2, Bits(-12.0f), -86400, 0);        // dropped
  TrackPoint(v36, 1, -2, Bits(-12.0f), -86400);
  ASSERT_EQ(ReadMapSendFile(Put("a.trk", v36.Buffer())), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]->Name, "Point 1");
  EXPECT_EQ(p[1]->Name, "Point 3");
  EXPECT_EQ(p[0]->Coord.Lat, "-33.5");
  EXPECT_EQ(p[0]->Coord.Lon, "151.25");
  // The single 123.4 is widened to double, so the text shows the single's exact value rather than
  // 123.4.
  EXPECT_EQ(p[0]->Coord.Ele, "123.400001525879");
  EXPECT_EQ(p[1]->Coord.Lat, "2");
  EXPECT_EQ(p[1]->Coord.Ele, "-12");
  EXPECT_EQ(DateText(p[0]->Time, false), "1970-01-01 00:00:00");
  EXPECT_EQ(p[0]->Time.Offset, 0);
  // -86400 seconds is one day before 1970, read as UTC with offset 0.
  EXPECT_EQ(DateText(p[1]->Time, false), "1969-12-31 00:00:00");
  auto trk = Input(kContainer, skTrack);
  ASSERT_EQ(trk.size(), 1u);
  EXPECT_EQ(trk[0]->Name, "Walk");
  ASSERT_EQ(Input(kContainer, skSegment).size(), 1u);
  EXPECT_EQ(Input(kContainer, skSegment)[0]->Children->size(), 2u);

  TByteWriter v34 = Head("4D533334 MS34", 2);
  v34.BStr("T");
  v34.U32(1);
  // In version 34 the same four altitude bytes are an integer, so -12 stays -12.
  TrackPoint(v34, 1, 1, static_cast<uint32_t>(-12), 0);
  ASSERT_EQ(ReadMapSendFile(Put("b.trk", v34.Buffer())), rrOk);
  ASSERT_EQ(InputTrackPoints().size(), 1u);
  EXPECT_EQ(InputTrackPoints()[0]->Coord.Ele, "-12");
}

TEST_F(MapSendTest, WaypointsAndRoutesWithHugeCountsStopAtTheEnd) {
  TByteWriter w = Head("4D533336 MS36", 1);
  w.U32(1);
  Waypoint(w, "  W1 ", " note\t", 5, 2, -1);
  // 0xFFFFFFFF is far larger than the data; the reader must stop at the file's end and still
  // return rrOk.
  w.U32(0xFFFFFFFF);  // a negative int32 read as a count
  w.BStr("R");
  w.I32(1);
  w.U32(0xFFFFFFFF);
  w.BStr("P1");
  w.I32(1);
  w.F64(3);
  w.F64(-4);
  w.U8(0);
  ASSERT_EQ(ReadMapSendFile(Put("a.wpt", w.Buffer())), rrOk);
  auto wp = InputWaypoints();
  ASSERT_EQ(wp.size(), 1u);
  // Name and comment come back with surrounding spaces and tabs removed.
  EXPECT_EQ(wp[0]->Name, "W1");
  EXPECT_EQ(wp[0]->Description, "note");
  EXPECT_EQ(wp[0]->Coord.Lat, "1");
  auto rp = InputRoutePoints();
  ASSERT_EQ(rp.size(), 1u);
  EXPECT_EQ(rp[0]->Name, "P1");
  EXPECT_EQ(rp[0]->Coord.Lat, "4");
  EXPECT_EQ(rp[0]->Coord.Lon, "3");
  // A route point record has no altitude field, so its altitude reads as "0".
  EXPECT_EQ(rp[0]->Coord.Ele, "0");
  ASSERT_EQ(Input(kContainer, skRoute).size(), 1u);
  EXPECT_EQ(Input(kContainer, skRoute)[0]->Children->size(), 1u);
}

// A file cut short by the end (a copy broken off, a card that filled up) keeps every record
// before the cut; only a file that ends inside its head cannot be read.
TEST_F(MapSendTest, AFileCutInsideARecordKeepsTheRecordsBeforeIt) {
  TByteWriter good = Head("4D533336 MS36", 1);
  good.U32(1);
  Waypoint(good, "KEEP", "", 0, 1, 1);
  good.U32(0);

  TByteWriter wpt = Head("4D533336 MS36", 1);
  wpt.U32(2);
  Waypoint(wpt, "A", "", 0, 1, 1);
  Waypoint(wpt, "B", "", 0, 1, 1);
  wpt.U32(1);
  wpt.BStr("R");
  wpt.I32(1);
  wpt.U32(2);
  for (const char* name : {"P", "Q"}) {
    wpt.BStr(name);
    wpt.I32(1);
    wpt.F64(1);
    wpt.F64(1);
    wpt.U8(0);
  }
  const std::string full = wpt.Buffer();
  // 22 is head plus waypoint count; each waypoint is 33 bytes. pointsAt adds route count 4, BStr
  // "R" 2, the route's int 4 and the point count 4.
  const size_t routeAt = 22 + 2 * 33, pointsAt = routeAt + 4 + 2 + 4 + 4;
  ASSERT_EQ(ReadMapSendFile(Put("full.wpt", full)), rrOk);
  ASSERT_EQ(InputNames(), (std::vector<std::string>{"A", "B", "P", "Q"}));

  TByteWriter trk = Head("4D533336 MS36", 2);
  trk.BStr("T");
  trk.U32(2);
  TrackPoint(trk, 1, 1, 0, 0);
  TrackPoint(trk, 1, 1, 0, 0);
  const std::string track = trk.Buffer();

  // The head or the type cut: nothing tells what the file holds.
  for (const std::string& bytes : {std::string(), full.substr(0, 10), full.substr(0, 16)}) {
    SCOPED_TRACE(bytes.size());
    ASSERT_EQ(ReadMapSendFile(Put("good.wpt", good.Buffer())), rrOk);
    // A failed read leaves the previous input tree in place, which is why "KEEP" is still the only
    // name.
    EXPECT_EQ(ReadMapSendFile(Put("cut.wpt", bytes)), rrInvalidFile);
    EXPECT_EQ(InputNames(), std::vector<std::string>{"KEEP"});
  }

  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> points;
    size_t routes;
  } cases[] = {
      {"count.wpt", full.substr(0, 20), {}, 0},
      {"inwaypoint.wpt", full.substr(0, 40), {}, 0},
      {"strlen.wpt", full.substr(0, 22) + "\xFF" "AB", {}, 0},
      {"secondwaypoint.wpt", full.substr(0, 22 + 33 + 30), {"A"}, 0},
      {"noroutecount.wpt", full.substr(0, routeAt), {"A", "B"}, 0},
      {"routecount.wpt", full.substr(0, routeAt + 2), {"A", "B"}, 0},
      {"inroutehead.wpt", full.substr(0, routeAt + 7), {"A", "B"}, 0},
      {"nopoints.wpt", full.substr(0, pointsAt), {"A", "B"}, 1},
      {"inroutepoint.wpt", full.substr(0, full.size() - 5), {"A", "B", "P"}, 1},
      {"lastbyte.wpt", full.substr(0, full.size() - 1), {"A", "B", "P"}, 1},
      {"trackname.trk", track.substr(0, 19), {}, 0},
      {"trackcount.trk", track.substr(0, 19) + "\x50", {}, 0},
      {"partialpoint.trk", track.substr(0, track.size() - 3), {"Point 1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadMapSendFile(Put(c.name, c.bytes)), rrOk);
    EXPECT_EQ(InputNames(), c.points);
    EXPECT_EQ(Input(kContainer, skRoute).size(), c.routes);
  }
  // A track whose count was read keeps its track and segment, even with no point.
  EXPECT_EQ(Input(kContainer, skTrack).size(), 1u);
  // Only the track name was read here, and the track is still created with that name.
  ASSERT_EQ(ReadMapSendFile(Put("trackcount.trk", track.substr(0, 19) + "\x50")), rrOk);
  ASSERT_EQ(Input(kContainer, skTrack).size(), 1u);
  EXPECT_EQ(Input(kContainer, skTrack)[0]->Name, "P");
}

TEST_F(MapSendTest, ALongTrackCutByOneByteLoadsAllButItsLastPoint) {
  TByteWriter trk = Head("4D533336 MS36", 2);
  trk.BStr("Long");
  trk.U32(2000);
  // Each point's longitude steps by 1e-4, so point 1999 (i = 1998) has longitude 8 + 0.1998 =
  // 8.1998.
  for (int i = 0; i < 2000; ++i) TrackPoint(trk, 8 + i * 1e-4, -47, Bits(400.0f), 1000 + i);
  std::string bytes = trk.Buffer();
  // Dropping one byte leaves the 2000th record 28 of its 29 bytes.
  bytes.pop_back();
  ASSERT_EQ(ReadMapSendFile(Put("cut.trk", bytes)), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 1999u);
  EXPECT_EQ(p.back()->Name, "Point 1999");
  EXPECT_EQ(p.back()->Coord.Lon, "8.1998");
}

// Doubles that are no place on the globe (NaN, infinite, beyond the poles) give no point;
// an altitude that is no number is no altitude.
TEST_F(MapSendTest, PositionsThatAreNoPlaceGiveNoPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Pos {
    double lon, storedLat;
  };
  // Each entry breaks exactly one rule: a NaN or infinite coordinate, a longitude beyond ±180, or
  // a latitude beyond ±90 after negation.
  const Pos bad[] = {{1, nan}, {nan, 1}, {inf, 1}, {1, -inf}, {180.5, 1}, {-181, 1}, {1, -90.001}, {1, 91}};

  TByteWriter w = Head("4D533336 MS36", 1);
  w.U32(static_cast<uint32_t>(std::size(bad) + 2));
  Waypoint(w, "first", "", nan, 2, -1);
  for (const Pos& b : bad) Waypoint(w, "bad", "", 0, b.lon, b.storedLat);
  // The limits themselves are accepted: longitude -180 and stored 90, read back as latitude -90.
  Waypoint(w, "last", "", -inf, -180, 90);
  w.U32(1);
  w.BStr("R");
  w.I32(1);
  w.U32(static_cast<uint32_t>(std::size(bad) + 1));
  for (const Pos& b : bad) {
    w.BStr("bad");
    w.I32(1);
    w.F64(b.lon);
    w.F64(b.storedLat);
    w.U8(0);
  }
  w.BStr("rp");
  w.I32(1);
  w.F64(180);
  w.F64(-90);
  w.U8(0);
  const std::string wptPath = Put("bad.wpt", w.Buffer());
  ASSERT_EQ(ReadMapSendFile(wptPath), rrOk);
  ASSERT_EQ(InputNames(), (std::vector<std::string>{"first", "last", "rp"}));
  auto wp = InputWaypoints();
  // NaN and -inf altitudes both read as "0" while the waypoint itself is kept.
  EXPECT_EQ(wp[0]->Coord.Ele, "0");
  EXPECT_EQ(wp[1]->Coord.Ele, "0");
  EXPECT_EQ(wp[1]->Coord.Lat, "-90");
  EXPECT_EQ(wp[1]->Coord.Lon, "-180");
  EXPECT_EQ(InputRoutePoints()[0]->Coord.Lat, "90");

  TByteWriter t = Head("4D533336 MS36", 2);
  t.BStr("T");
  t.U32(static_cast<uint32_t>(std::size(bad) + 2));
  for (const Pos& b : bad) TrackPoint(t, b.lon, b.storedLat, 0, 0);
  TrackPoint(t, 1, 1, Bits(std::numeric_limits<float>::quiet_NaN()), 0);
  TrackPoint(t, 1, 1, Bits(-std::numeric_limits<float>::infinity()), 0);
  ASSERT_EQ(ReadMapSendFile(Put("bad.trk", t.Buffer())), rrOk);
  auto tp = InputTrackPoints();
  ASSERT_EQ(tp.size(), 2u);
  // With eight bad points the first one kept is record 9, so it is "Point 9".
  EXPECT_EQ(tp[0]->Name, "Point " + std::to_string(std::size(bad) + 1));  // dropped ones keep their numbers
  EXPECT_EQ(tp[0]->Coord.Ele, "0");
  EXPECT_EQ(tp[1]->Coord.Ele, "0");

  // What is loaded saves as a file that holds no non-number.
  ASSERT_EQ(ReadMapSendFile(wptPath), rrOk);
  CopyInputToOutput();
  const std::string gpx = dir.file("out.gpx");
  ASSERT_TRUE(Save(gpx, WriteGpxFile));
  const std::string text = ReadFileBytes(gpx);
  // Matches NaN or infinity text right after a quote or a tag end, where GPX attribute and element
  // values begin.
  EXPECT_FALSE(std::regex_search(text, std::regex("[\">]-?(nan|inf)", std::regex::icase))) << text;
  EXPECT_NE(text.find("first"), std::string::npos);
}

TEST_F(MapSendTest, WaypointWriterLayout) {
  // Waypoints only: the file ends with R = 0.
  OutWaypoint(Point(std::string(300, 'x'), "1", "2"));
  std::string path = dir.file("w.wpt");
  ASSERT_EQ(Save(path, WriteMapSendWptFile), 1);
  std::string b = ReadFileBytes(path);
  ASSERT_GE(b.size(), 24u);
  // A long name keeps as much as the length byte can count.
  EXPECT_EQ(static_cast<unsigned char>(b[22]), 255);
  EXPECT_EQ(b.substr(23, 256), std::string(255, 'x') + '\0');
  EXPECT_EQ(b.substr(b.size() - 4), std::string(4, '\0'));
  ClearOutput();

  // Routes only: W = 0 first; a route without points is left out and not counted.
  OutRoute("Empty", {});
  // P1 is lat 1 lon 2, so below longitude 2i is written first and stored latitude -(2i - 1)
  // second; the int after each name runs 1, 2.
  OutRoute("R", {Point("P1", "1", "2"), Point("P2", "3", "4")});
  ASSERT_EQ(Save(path, WriteMapSendWptFile), 1);
  TByteWriter e = Head("4D533336 MS36", 1);
  e.U32(0);
  e.U32(1);
  e.BStr("R");
  e.I32(1);
  e.U32(2);
  for (int i = 1; i <= 2; ++i) {
    e.BStr("P" + std::to_string(i));
    e.I32(i);
    e.F64(2 * i);
    e.F64(-(2 * i - 1));
    e.U8(0);
  }
  EXPECT_EQ(ReadFileBytes(path), e.Buffer());
  ClearOutput();

  // Nothing in the output: no file at all.
  std::string none = dir.file("none.wpt");
  // With nothing to write the writer still reports success but creates no file; an empty path
  // gives 0.
  EXPECT_EQ(Save(none, WriteMapSendWptFile), 1);
  EXPECT_FALSE(FileExists(none));
  EXPECT_EQ(Save("", WriteMapSendWptFile), 0);
}

TEST_F(MapSendTest, WritersTreatEmptyAltitudeAsZeroAndRefuseOtherText) {
  OutWaypoint(Point("A", "1", "2", ""));
  OutTrack("T", {{Point("P", "1", "2", " ")}});
  std::string wpt = dir.file("a.wpt"), trk = dir.file("a.trk");
  ASSERT_EQ(Save(wpt, WriteMapSendWptFile), 1);
  ASSERT_EQ(Save(trk, WriteMapSendTrkFile), 1);
  ASSERT_EQ(ReadMapSendFile(wpt), rrOk);
  ASSERT_EQ(InputWaypoints().size(), 1u);
  // An empty altitude text ("" here, " " for the track point) is written as 0.
  EXPECT_EQ(InputWaypoints()[0]->Coord.Ele, "0");
  ASSERT_EQ(ReadMapSendFile(trk), rrOk);
  ASSERT_EQ(InputTrackPoints().size(), 1u);
  EXPECT_EQ(InputTrackPoints()[0]->Coord.Ele, "0");
  ClearOutput();

  OutWaypoint(Point("A", "north", "2"));
  // A latitude that is not a number makes the writer throw instead of writing a file.
  EXPECT_THROW(Save(dir.file("b.wpt"), WriteMapSendWptFile), std::invalid_argument);
  ClearOutput();

  // An altitude a single cannot hold is stored as no altitude, not as infinity.
  OutTrack("T", {{Point("P", "1", "2", "1e39"), Point("Q", "1", "2", "-3.5e38")}});
  ASSERT_EQ(Save(trk, WriteMapSendTrkFile), 1);
  std::string b = ReadFileBytes(trk);
  // 18 head + 2 for BStr "T" + 4 point count + two 29-byte points.
  ASSERT_EQ(b.size(), 18u + 2 + 4 + 2 * 29);
  // Offset 16 into each of the two records is the altitude, which must be 0 for values beyond the
  // single's range.
  for (size_t at : {b.size() - 2 * 29 + 16, b.size() - 29 + 16}) {
    TByteReader r(b);
    r.Seek(at);
    EXPECT_EQ(r.F32(), 0.0f) << at;
  }
}

TEST_F(MapSendTest, TrackTimesKeepTheirSideOf1970) {
  struct Case {
    double time;
    int32_t seconds;
  } cases[] = {
      {Date(1970, 1, 1), 0},
      {Date(1969, 12, 31), -86400},
      {Date(2004, 8, 7, 3, 29, 8), 1091849348},
      {Date(1800, 1, 1), std::numeric_limits<int32_t>::min()},
      {Date(2200, 1, 1), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ClearOutput();
    OutTrack("T", {{Point("P", "1", "2", "0", {c.time, 120, true})}});
    std::string path = dir.file("t.trk");
    ASSERT_EQ(Save(path, WriteMapSendTrkFile), 1);
    std::string b = ReadFileBytes(path);
    TByteReader r(b);
    // The last 9 bytes are the seconds, the validity written as 1, and the closing byte.
    r.Seek(b.size() - 9);
    EXPECT_EQ(r.I32(), c.seconds);
    EXPECT_EQ(r.I32(), 1);
  }
}

TEST_F(MapSendTest, TrackWriterWritesTheFirstTrackWithItsSegmentsJoined) {
  OutTrack("First", {{Point("a", "1", "2", "3.5", {Date(2001, 2, 3, 4, 5, 6), 0, true})},
                     {},
                     {Point("b", "-1", "-2", "-7", {Date(2001, 2, 3, 4, 5, 7), 0, true}),
                      Point("c", "0.5", "0.25", "123.4", {Date(2001, 2, 3, 4, 5, 8), 0, true})}});
  OutTrack("Second", {{Point("z", "9", "9")}});
  std::string path = dir.file("t.trk");
  ASSERT_EQ(Save(path, WriteMapSendTrkFile), 1);
  std::string b = ReadFileBytes(path);
  // 18 head + 6 for BStr "First" + 4 count + three 29-byte points; the empty middle segment adds
  // none, and "Second" is not written.
  EXPECT_EQ(b.size(), 18u + 6 + 4 + 3 * 29);
  TByteReader r(b);
  // 24 = 18 head + 6 for the name, where the point count begins.
  r.Seek(24);
  EXPECT_EQ(r.U32(), 3u);

  ASSERT_EQ(ReadMapSendFile(path), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 3u);
  ASSERT_EQ(Input(kContainer, skTrack).size(), 1u);
  EXPECT_EQ(Input(kContainer, skTrack)[0]->Name, "First");
  EXPECT_EQ(p[1]->Coord.Lat, "-1");
  EXPECT_EQ(p[1]->Coord.Lon, "-2");
  EXPECT_EQ(p[1]->Coord.Ele, "-7");
  EXPECT_EQ(p[2]->Coord.Ele, "123.400001525879");
  EXPECT_EQ(DateText(p[0]->Time, false), "2001-02-03 04:05:06");
  EXPECT_EQ(DateText(p[2]->Time, false), "2001-02-03 04:05:08");
  EXPECT_EQ(p[0]->Time.Offset, 0);
  ClearOutput();

  // A track without points leaves only the head.
  OutTrack("Empty", {});
  ASSERT_EQ(Save(path, WriteMapSendTrkFile), 1);
  // A track with no points writes neither name nor count, only the 18-byte head.
  EXPECT_EQ(ReadFileBytes(path).size(), 18u);
}

TEST_F(MapSendTest, WaypointsAndRoutesRoundTrip) {
  OutWaypoint(Point("Café", "-33.5", "151.25", "12.75"))->Description = "Blue door";
  OutWaypoint(Point("B", "0.000012", "-179.99999", "-3"));
  OutRoute("Trip", {Point("S", "48.1172981262207", "11.5166664123535"), Point("E", "1", "2")});
  OutRoute("Back", {Point("X", "5", "6")});
  std::string path = dir.file("rt.wpt");
  ASSERT_EQ(Save(path, WriteMapSendWptFile), 1);
  ASSERT_EQ(ReadMapSendFile(path), rrOk);
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0]->Name, "Café");
  EXPECT_EQ(w[0]->Description, "Blue door");
  EXPECT_EQ(w[0]->Coord.Ele, "12.75");
  // "0.000012" comes back in the reader's number format as "1.2E-5".
  EXPECT_EQ(w[1]->Coord.Lat, "1.2E-5");
  EXPECT_EQ(w[1]->Coord.Lon, "-179.99999");
  EXPECT_EQ(w[1]->Coord.Ele, "-3");
  auto routes = Input(kContainer, skRoute);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0]->Name, "Trip");
  EXPECT_EQ(routes[1]->Name, "Back");
  auto rp = InputRoutePoints();
  ASSERT_EQ(rp.size(), 3u);
  // Fifteen significant digits survive the double round trip unchanged.
  EXPECT_EQ(rp[0]->Coord.Lat, "48.1172981262207");
  EXPECT_EQ(rp[0]->Coord.Lon, "11.5166664123535");
  EXPECT_EQ(rp[2]->Name, "X");
}

TEST_F(MapSendTest, SampleFiles) {
  // Skips the test when the sample file is absent.
  SAMPLE_OR_SKIP(route, "mapsend-route.wpt");
  ASSERT_EQ(ReadMapSendFile(route), rrOk);
  EXPECT_EQ(FileInfo.InternalType, "1 (Waypoint/Route)");
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 14u);
  EXPECT_EQ(w[0]->Name, "49B");
  EXPECT_EQ(w[0]->Coord.Lat, "30.7");
  EXPECT_EQ(w[0]->Coord.Lon, "-92.4");
  auto routes = Input(kContainer, skRoute);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0]->Name, "LILI PATH");
  EXPECT_EQ(routes[0]->Children->size(), 11u);
  EXPECT_EQ(routes[1]->Children->size(), 3u);

  SAMPLE_OR_SKIP(track, "mapsend.trk");
  ASSERT_EQ(ReadMapSendFile(track), rrOk);
  EXPECT_EQ(FileInfo.InternalType, "2 (Track)");
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 64u);
  EXPECT_EQ(p[0]->Coord.Ele, "1");
  EXPECT_EQ(p[63]->Name, "Point 64");
}

}  // namespace
