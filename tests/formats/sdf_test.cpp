/*
 * Tests the SDF reader and writer. The files are CR LF text with a [HEADER] section of KEY=value
 * lines and a [POINTS] section of comma-separated point lines. The reader keeps "TP" lines as
 * track points and "WP", "AP" and "MP" lines as waypoints, and it checks TYPE against the types it
 * supports. The writer produces TYPE=5 for waypoint lists or TYPE=28 for tracks, chosen by Save's
 * third argument. It puts statistics (altitudes, distance, ascent, speed, duration) in the header
 * and writes coordinates with five decimals. Lines, Header and Fields split written files so that
 * single values can be checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "document/iso8601.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

class SdfTest : public FormatFixture {
 protected:
  ScratchDir dir;
  // Writes the text under the given name, so the file name can feed into the root name, and reads
  // it back.
  int Read(const std::string& Text, const std::string& Name = "a.sdf") {
    std::string p = dir.file(Name);
    WriteFileBytes(p, Text);
    return ReadSdfFile(p);
  }
  // Splits on CR LF only. A bare LF stays inside a line, and text after the last CR LF fails the
  // expectation, so every written line must end in CR LF.
  std::vector<std::string> Lines(const std::string& Path) {
    std::vector<std::string> r;
    std::string text = ReadFileBytes(Path);
    size_t p = 0;
    for (size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2) r.push_back(text.substr(p, e - p));
    EXPECT_EQ(p, text.size()) << "every line ends in CR LF";
    return r;
  }
  // The value of a header line KEY=value.
  static std::string Header(const std::vector<std::string>& Lines, const std::string& Key) {
    // The first line that starts with KEY= wins, and a missing key gives "(none)". The match is
    // case-sensitive.
    for (const std::string& l : Lines)
      if (l.rfind(Key + "=", 0) == 0) return l.substr(Key.size() + 1);
    return "(none)";
  }
  // getline drops a trailing empty field, so "a,b," gives two fields, not three.
  static std::vector<std::string> Fields(const std::string& Line) {
    std::vector<std::string> r;
    std::stringstream ss(Line);
    for (std::string f; std::getline(ss, f, ',');) r.push_back(f);
    return r;
  }
};

// Section names and keys match without regard to case, blanks around them are ignored, and the
// last NAME wins. An empty NAME keeps the default root. TYPE is compared as text, so "05" is
// refused where "5" is accepted. A missing [HEADER] or [POINTS] section, or an empty file, is
// invalid.
TEST_F(SdfTest, HeaderAndSections) {
  struct Case {
    std::string text;
    int rc;
    const char* internalType;
    const char* root;
  } cases[] = {
      {"[HEADER]\r\nTYPE=4\r\n[POINTS]\r\n", rrOk, "4 (M9 TrackLog, Suunto Sail Manager)", "GPS device"},
      {"[header]\r\ntype=5\r\nname=Lake run\r\n[points]\r\n", rrOk, "5 (Route, Suunto Sail or Trek Manager)",
       "Lake run"},
      {"  [HEADER]  \r\nTYPE= 28 \r\nNAME=A\r\nNAME=B\r\n\r\n[POINTS]\r\n", rrOk,
       "28 (X9 TrackLog, Suunto Trek Manager)", "B"},
      {"[HEADER]\r\nNAME=\r\n[POINTS]\r\n", rrOk, "", "GPS device"},
      {"[HEADER]\nTYPE=5\n[POINTS]\n", rrOk, "5 (Route, Suunto Sail or Trek Manager)", "GPS device"},
      {"[HEADER]\r\nTYPE=7\r\n[POINTS]\r\n", rrNotSupported, "7", nullptr},
      {"[HEADER]\r\nTYPE=05\r\n[POINTS]\r\n", rrNotSupported, "05", nullptr},
      {"[POINTS]\r\n\"WP\",\"A\",1,2,3\r\n", rrInvalidFile, "", nullptr},
      {"[HEADER]\r\nTYPE=5\r\n", rrInvalidFile, "5 (Route, Suunto Sail or Trek Manager)", nullptr},
      {"", rrInvalidFile, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.rc);
    EXPECT_EQ(FileInfo.InternalType, c.internalType);
    // Roots are checked only for accepted files, and each should hold one item and no points.
    if (c.root) {
      EXPECT_EQ(InputRootText(), c.root);
      EXPECT_EQ(InputItems().size(), 1u);
      EXPECT_EQ(FileInfo.Format, "SUUNTO Data format");
    }
  }
  EXPECT_EQ(ReadSdfFile(dir.file("none.sdf")), rrFileNotFound);
}

TEST_F(SdfTest, PointLines) {
  // Dates may be dd.mm.yy or dd.mm.yyyy, and times hh:mm.ss or hh:mm:ss. An empty time means
  // midnight. A TP tag without quotes, or with a blank after the closing quote, makes no point.
  // The [CUSTOM1] lines give nothing.
  std::string text =
      "[HEADER]\r\nTYPE=28\r\n[POINTS]\r\n"
      "\"TP\",24.12.10,14:05.33,51.31,12.41,161,0.00,0.0,0\r\n"
      "\"tp\",24.12.2010,14:05:33,51.32,12.42,,0.00,0.0,0\r\n"
      "\"TP\",01.05.2005,,1,2,3\r\n"
      "\"TP\",13.13.10,14:05.33,1,2,3\r\n"
      "\"TP\",24.12.10,25:05.33,1,2,3\r\n"
      "\"TP\",,14:05.33,1,2,3\r\n"
      "TP,24.12.10,14:05.33,1,2,3\r\n"
      "\"TP\" ,24.12.10,14:05.33,1,2,3\r\n"
      "\"WP\",\"\",50.49,12.10,391\r\n"
      "\"wp\",\"Narva, east\",50.5,12.2,1\r\n"
      "\"AP\",\"Rock\",50.6,12.3,2,150\r\n"
      "\"MP\",\"Mem\",02.01.11,08:09.10,50.7,12.4,3,a,b,c,d,e\r\n"
      "\"WP\",\"Open,50.8,12.5,4\r\n"
      "[CUSTOM1]\r\n1893,139\r\n";
  ASSERT_EQ(Read(text), rrOk);

  auto p = InputTrackPoints();
  // Six TP lines are kept. A bad date or time leaves the point with an invalid time rather than
  // dropping it.
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0]->Name, "Point 1");
  EXPECT_EQ(p[0]->Coord.Lat, "51.31");
  EXPECT_EQ(p[0]->Coord.Lon, "12.41");
  EXPECT_EQ(p[0]->Coord.Ele, "161");
  EXPECT_EQ(DateText(p[0]->Time), "2010-12-24 14:05:33.000");
  EXPECT_EQ(p[0]->Time.Offset, 0);
  EXPECT_EQ(DateText(p[1]->Time), "2010-12-24 14:05:33.000");
  EXPECT_EQ(p[1]->Coord.Ele, "0");  // an empty altitude
  EXPECT_EQ(DateText(p[2]->Time), "2005-05-01 00:00:00.000");
  EXPECT_EQ(DateText(p[3]->Time), "invalid");  // month 13
  EXPECT_EQ(DateText(p[4]->Time), "invalid");  // hour 25
  EXPECT_EQ(DateText(p[5]->Time), "invalid");  // no date
  EXPECT_EQ(p[5]->Name, "Point 6");
  EXPECT_EQ(Input(kContainer, skTrack)[0]->Name, "Track 1");
  EXPECT_EQ(Input(kContainer, skSegment)[0]->Children->size(), 6u);

  // An empty name gives "noname", and a quoted name keeps its comma. AP takes its radius into the
  // description. MP has date and time fields before the position, and any extra fields are
  // ignored.
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0]->Name, "noname");
  EXPECT_EQ(w[0]->Coord.Ele, "391");
  EXPECT_FALSE(w[0]->Time.Valid);
  EXPECT_EQ(w[1]->Name, "Narva, east");
  EXPECT_EQ(w[1]->Coord.Lat, "50.5");
  EXPECT_EQ(w[1]->Coord.Lon, "12.2");
  EXPECT_EQ(w[2]->Name, "Rock");
  EXPECT_EQ(w[2]->Description, "Alarm point, radius 150[m]");
  EXPECT_FALSE(w[2]->Time.Valid);
  EXPECT_EQ(w[3]->Name, "Mem");
  EXPECT_EQ(w[3]->Description, "Mempoint");
  EXPECT_EQ(DateText(w[3]->Time), "2011-01-02 08:09:10.000");
  EXPECT_EQ(w[3]->Coord.Lat, "50.7");
  EXPECT_EQ(w[3]->Coord.Ele, "3");
  // A quote that never closes takes the rest of the line, which leaves the point without a
  // position: no waypoint.
}

// The coordinate texts stay as the file has them, but a line whose latitude and longitude
// are no place on the globe gives no point.
TEST_F(SdfTest, PointsWithoutAPlaceOnTheGlobeAreLeftOut) {
  // Latitude must be within ±90 and longitude within ±180, edges included. "north", "nan", 1e999,
  // an empty field, 91 and 181 each drop the line.
  const std::string text =
      "[HEADER]\r\nTYPE=28\r\n[POINTS]\r\n"
      "\"TP\",24.12.10,14:05.33,91,12,1\r\n"
      "\"TP\",24.12.10,14:05.34,+51.320,-12.41,2\r\n"
      "\"TP\",24.12.10,14:05.35,51.32,,3\r\n"
      "\"TP\",24.12.10,14:05.36,-90,180,4\r\n"
      "\"WP\",\"east\",50,181,1\r\n"
      "\"WP\",\"text\",north,12,1\r\n"
      "\"AP\",\"nan\",nan,12,2,150\r\n"
      "\"MP\",\"Mem\",02.01.11,08:09.10,1e999,12.4,3\r\n"
      "\"WP\",\"kept\",-5,-180,7\r\n";
  ASSERT_EQ(Read(text), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 2u);
  // Names count only the points that are kept: the second line is the first good point and so
  // becomes "Point 1".
  EXPECT_EQ(p[0]->Name, "Point 1");
  EXPECT_EQ(p[0]->Coord.Lat, "+51.320");
  EXPECT_EQ(p[0]->Coord.Lon, "-12.41");
  EXPECT_EQ(p[1]->Name, "Point 2");
  EXPECT_EQ(p[1]->Coord.Ele, "4");
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"Point 1", "Point 2", "kept"}));

  // Without one good point of a kind, its group is not made.
  ASSERT_EQ(Read("[HEADER]\r\n[POINTS]\r\n\"TP\",24.12.10,14:05.33,91,12,1\r\n\"WP\",\"A\",1,200,1\r\n"), rrOk);
  EXPECT_EQ(InputItems().size(), 1u);
}

TEST_F(SdfTest, WriterStatisticsAndPointLines) {
  OutWaypoint(Point("A\"b", "52.1234567", "13", "100"));
  OutWaypoint(Point("Tab\there", "52", "13", "50"));
  OutWaypoint(Point("Café", "52", "13", "60"));
  std::string path = dir.file("lake.sdf");
  // The waypoint form gives 13 header lines, [POINTS], and one line per waypoint: 14 + 3 = 17.
  ASSERT_EQ(Save(path, WriteSdfFile, true), 1);
  auto l = Lines(path);
  ASSERT_EQ(l.size(), 17u);
  EXPECT_EQ(l[0], "[HEADER]");
  EXPECT_EQ(l[1], "FILEVERSION=1");
  EXPECT_EQ(l[2], "TYPE=5");
  EXPECT_EQ(l[3], "SOURCE=File");
  EXPECT_EQ(l[4], "NAME=lake");
  EXPECT_EQ(l[5], "DATUM=WGS84");
  EXPECT_EQ(l[6], "MINALT=50");
  EXPECT_EQ(l[7], "MAXALT=100");
  // Ascent and descent follow the altitudes in list order. 100 to 50 descends 50, and 50 to 60
  // ascends 10.
  EXPECT_EQ(l[9], "TOTASC=10");
  EXPECT_EQ(l[10], "TOTDSC=50");
  EXPECT_EQ(l[11], "MAXSPEED=0.00");
  EXPECT_EQ(l[12], "DURATION=0");
  EXPECT_EQ(l[13], "[POINTS]");
  // A double quote is dropped and a tab becomes a blank. Names are written as Windows-1252, so é
  // is the single byte E9.
  EXPECT_EQ(l[14], "\"WP\",\"Ab\",52.12346,13.00000,100");
  EXPECT_EQ(l[15], "\"WP\",\"Tab here\",52.00000,13.00000,50");
  EXPECT_EQ(l[16], "\"WP\",\"Caf\xE9\",52.00000,13.00000,60");
  // The records of the output list keep the normalised text.
  EXPECT_EQ(host.Waypoints.Items.Item(0)->Data->Coord.Lat, "52.12346");
  EXPECT_EQ(host.Waypoints.Items.Item(0)->Data->Coord.Lon, "13.00000");
  // Only the first step moves: 0.1234567 degrees of latitude at radius 6378137 m is about 13743 m.
  // The tolerance allows for 52.1234567 being rounded to 52.12346.
  double d = NumberOf(Header(l, "DISTANCE"));
  EXPECT_NEAR(d, 0.1234567 * M_PI / 180 * 6378137, 2.0);

  ASSERT_EQ(ReadSdfFile(path), rrOk);
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0]->Name, "Ab");
  EXPECT_EQ(w[2]->Name, "Café");
  EXPECT_EQ(w[0]->Coord.Lat, "52.12346");
  EXPECT_EQ(InputRootText(), "lake");
}

TEST_F(SdfTest, AltitudeRoundingAndSinglePoint) {
  struct Case {
    const char* ele;
    const char* expected;
  } cases[] = {{"12.5", "12"}, {"13.5", "14"}, {"-0.5", "0"}, {"", "0"}, {" ", "0"}, {"7", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ele);
    ClearOutput();
    OutWaypoint(Point("P", "1", "2", c.ele));
    std::string path = dir.file("one.sdf");
    ASSERT_EQ(Save(path, WriteSdfFile, true), 1);
    auto l = Lines(path);
    // 14 lines before the points plus the one point. With a single point, MINALT and MAXALT both
    // hold its altitude.
    ASSERT_EQ(l.size(), 15u);
    EXPECT_EQ(Fields(l[14]).back(), c.expected);
    EXPECT_EQ(Header(l, "MINALT"), c.expected);
    EXPECT_EQ(Header(l, "MAXALT"), c.expected);
    EXPECT_EQ(Header(l, "DISTANCE"), "0");
    EXPECT_EQ(Header(l, "TOTASC"), "0");
    EXPECT_EQ(Header(l, "TOTDSC"), "0");
  }
  ClearOutput();
  OutWaypoint(Point("P", "1", "2", "high"));
  EXPECT_THROW(Save(dir.file("x.sdf"), WriteSdfFile, true), std::invalid_argument);

  // An altitude no integer can hold fails like text that is no number, in both forms,
  // before any file is made.
  for (const char* ele : {"1e30", "-1e19", "1e39"})
    for (bool asRoute : {true, false}) {
      // 1e30, -1e19 and 1e39 are beyond a 64-bit integer. The throw comes before any byte is
      // written, in waypoint form and in track form alike.
      SCOPED_TRACE(std::string(ele) + (asRoute ? " waypoints" : " track"));
      ClearOutput();
      OutWaypoint(Point("P", "1", "2", ele));
      OutTrack("T", {{Point("a", "1", "2", "0"), Point("b", "1", "2.1", ele)}});
      std::string path = dir.file("huge.sdf");
      EXPECT_THROW(Save(path, WriteSdfFile, asRoute), std::invalid_argument);
      EXPECT_FALSE(FileExists(path));
    }
}

TEST_F(SdfTest, TrackCourses) {
  struct Case {
    const char *lat1, *lon1, *lat2, *lon2;
    const char* course;
  } cases[] = {
      {"50", "10", "50", "10.01", "90"},  // due east
      {"50", "10", "50", "9.99", "270"},  // due west
      {"0", "0", "1", "0", "0"},          // due north
      {"0", "0", "-1", "0", "180"},
      {"50", "10", "50", "10", "0"},      // the same place
      {"95", "10", "50", "11", "0"},      // beyond the pole
      {"50", "10", "-91", "11", "0"},
  };
  // The last field of a track line is the course in whole degrees from the point before. The first
  // point gets 0, as do a step that does not move and a step from or to a latitude beyond ±90.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat1) + " " + c.lat2 + " " + c.lon2);
    ClearOutput();
    TIsoDateTime t{Date(2010, 12, 24, 14, 5, 33), 60, true};
    OutTrack("T", {{Point("a", c.lat1, c.lon1, "0", t), Point("b", c.lat2, c.lon2, "0", t)}});
    std::string path = dir.file("t.sdf");
    ASSERT_EQ(Save(path, WriteSdfFile, false), 1);
    auto l = Lines(path);
    // Track form: 14 lines before the points and two track lines.
    ASSERT_EQ(l.size(), 16u);
    EXPECT_EQ(Fields(l[14]).back(), "0");
    EXPECT_EQ(Fields(l[15]).back(), c.course);
  }
}

TEST_F(SdfTest, TrackFormKeepsTimesOrMakesThemUp) {
  TIsoDateTime t1{Date(2010, 12, 24, 14, 5, 33), 0, true}, t2{Date(2010, 12, 24, 14, 6, 0), 0, true};
  OutTrack("First", {{Point("a", "0", "0", "10", t1)}, {}, {Point("b", "0", "0.01", "20", t2)}});
  OutTrack("Second", {{Point("z", "5", "5", "0", t1)}});
  std::string path = dir.file("track.sdf");
  ASSERT_EQ(Save(path, WriteSdfFile, false), 1);
  auto l = Lines(path);
  // Only two point lines follow, so the point of the track "Second" gives no line. The empty
  // segment between a and b is passed over.
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[2], "TYPE=28");
  EXPECT_EQ(l[11], "MAXSPEED=3.00");
  // Track lines hold date, time, latitude, longitude, altitude, speed and course. The given times
  // are kept, and the speed is 3.0 m/s.
  EXPECT_EQ(l[14], "\"TP\",24.12.10,14:05.33,0.00000,0.00000,10,3.0,0");
  EXPECT_EQ(l[15], "\"TP\",24.12.10,14:06.00,0.00000,0.01000,20,3.0,90");
  double dist = NumberOf(Header(l, "DISTANCE"));
  // 0.01 degrees of longitude on the equator is 0.01 × π/180 × 6378137 ≈ 1113.19 m. DURATION is
  // that distance at 3 m/s, rounded to 371, not the 27 s between the given times.
  EXPECT_NEAR(dist, 1113.19, 0.1);
  EXPECT_EQ(Header(l, "DURATION"), std::to_string(std::lround(dist / 3.0)));

  // The track read back keeps its times and the five decimals.
  ASSERT_EQ(ReadSdfFile(path), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(DateText(p[1]->Time), "2010-12-24 14:06:00.000");
  EXPECT_EQ(p[1]->Coord.Lon, "0.01000");
  EXPECT_EQ(p[1]->Coord.Ele, "20");
  ClearOutput();

  // One point without a time, first or last: every point gets one, from now on at 3 m/s.
  const TIsoDateTime none;
  // One point without a time is enough for every time to be made up: the first point near the
  // moment of saving, and each later one at its distance divided by 3 m/s. Here that is about 371
  // s.
  for (const auto& [first, last] : {std::pair{t1, none}, std::pair{none, t2}}) {
    SCOPED_TRACE(first.Valid ? "last without time" : "first without time");
    ClearOutput();
    OutTrack("T", {{Point("a", "0", "0", "0", first), Point("b", "0", "0.01", "0", last)}});
    double before = NowLocal();
    ASSERT_EQ(Save(path, WriteSdfFile, false), 1);
    ASSERT_EQ(ReadSdfFile(path), rrOk);
    p = InputTrackPoints();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0]->Time.DateTime, before, 5.0 / 86400);
    EXPECT_NEAR((p[1]->Time.DateTime - p[0]->Time.DateTime) * 86400, 371, 1.5);
  }
}

TEST_F(SdfTest, CoordinateThatIsNoNumberFailsButTheFileIsWritten) {
  OutWaypoint(Point("a", "1", "2"));
  OutWaypoint(Point("b", "north", "2"));
  OutWaypoint(Point("c", "3", "4"));
  std::string path = dir.file("w.sdf");
  // A coordinate that is no number makes Save return 0, but the file is still written.
  EXPECT_EQ(Save(path, WriteSdfFile, true), 0);
  auto l = Lines(path);
  // 14 lines before the points and only "a": the writing stops at "b" in waypoint form.
  ASSERT_EQ(l.size(), 15u);  // the points before the bad one
  ClearOutput();

  OutTrack("T", {{Point("a", "1", "2"), Point("b", "x", "2"), Point("c", "1", "3")},
                 {Point("d", "1", "4")}});
  EXPECT_EQ(Save(path, WriteSdfFile, false), 0);
  l = Lines(path);
  // In track form the bad point ends only its segment. "c" is left out, and "d" of the next
  // segment is written.
  ASSERT_EQ(l.size(), 16u);  // the rest of the first segment is skipped
  EXPECT_NE(l[15].find(",1.00000,4.00000,"), std::string::npos);
  ClearOutput();

  // No output at all: nothing is written.
  std::string none = dir.file("none.sdf");
  // Empty output: success, and no file is made.
  EXPECT_EQ(Save(none, WriteSdfFile, true), 1);
  EXPECT_FALSE(FileExists(none));
  EXPECT_EQ(Save("", WriteSdfFile, true), 0);

  // Only routes: an empty waypoint file.
  OutRoute("R", {Point("p", "1", "2")});
  ASSERT_EQ(Save(path, WriteSdfFile, true), 1);
  l = Lines(path);
  // Waypoint form with only routes still writes a header and [POINTS], with zero statistics and no
  // point lines.
  ASSERT_EQ(l.size(), 14u);
  EXPECT_EQ(Header(l, "DISTANCE"), "0");
  EXPECT_EQ(Header(l, "MINALT"), "0");
}

TEST_F(SdfTest, SampleFiles) {
  // The samples give root names from NAME and keep the coordinate text as the file has it.
  SAMPLE_OR_SKIP(route, "stmsdf-route.sdf");
  ASSERT_EQ(ReadSdfFile(route), rrOk);
  EXPECT_EQ(FileInfo.InternalType, "5 (Route, Suunto Sail or Trek Manager)");
  EXPECT_EQ(InputRootText(), "NARVA to Jahnstrasse");
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 10u);
  EXPECT_EQ(w[0]->Name, "NARVA");
  EXPECT_EQ(w[0]->Coord.Lat, "50.49261597");
  EXPECT_EQ(w[9]->Name, "Jahnstrasse");

  SAMPLE_OR_SKIP(track, "stmsdf-track.sdf");
  ASSERT_EQ(ReadSdfFile(track), rrOk);
  EXPECT_EQ(FileInfo.InternalType, "28 (X9 TrackLog, Suunto Trek Manager)");
  EXPECT_EQ(InputRootText(), "ACTIVE LOG 006");
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 42u);
  EXPECT_EQ(DateText(p[0]->Time), "2005-05-01 15:02:47.000");
  EXPECT_EQ(p[0]->Coord.Ele, "161");
}

}  // namespace
