/*
 * Checks ReadNmeaFile on logs of NMEA sentences built line by line. S frames a body with "$" and
 * its checksum. Rmc and Gga fill GPRMC and GPGGA sentences around the few fields a case varies.
 * The fixture's Read joins the lines, writes them to one scratch file and reads it. A valid GPRMC
 * opens a track point, the GPGGA after it gives that point's altitude, GPWPL gives waypoints, and
 * a log that yields nothing returns rrCannotLoad.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "document/iso8601.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"

namespace {

// "$" + body + "*" + checksum
std::string S(const std::string& Body) {
  // The checksum is the XOR of every byte between "$" and "*", written as two uppercase hex
  // digits.
  unsigned sum = 0;
  for (char c : Body) sum ^= static_cast<unsigned char>(c);
  char b[8];
  std::snprintf(b, sizeof b, "*%02X", sum);
  return "$" + Body + b;
}

std::string Rmc(const std::string& Time, const std::string& Lat, const std::string& Date = "230394",
                const std::string& Status = "A", const std::string& Tail = "") {
  // Longitude is fixed at 011°31.000' E. Tail lands after the magnetic variation, where the cases
  // put a mode letter.
  return S("GPRMC," + Time + "," + Status + "," + Lat + ",N,01131.000,E,022.4,084.4," + Date +
           ",003.1,W" + Tail);
}
std::string Gga(const std::string& Time, const std::string& Alt, const std::string& Quality = "1") {
  // Quality "0" marks a sentence the reader takes no altitude from.
  return S("GPGGA," + Time + ",4807.038,N,01131.000,E," + Quality + ",08,0.9," + Alt + ",M,46.9,M,,");
}

class NmeaTest : public FormatFixture {
 protected:
  ScratchDir dir;
  // Every line, the last one too, ends with Eol, and each log overwrites the one before.
  int Read(const std::vector<std::string>& Lines, const char* Eol = "\r\n") {
    std::string text;
    for (const std::string& l : Lines) text += l + Eol;
    std::string p = dir.file("log.nmea");
    WriteFileBytes(p, text);
    return ReadNmeaFile(p);
  }
};

TEST_F(NmeaTest, WaypointSentence) {
  // 4807.038 is 48 degrees plus 7.038 minutes, or 48.1173 degrees; after a pass through single
  // precision it prints as 48.1172981262207. A waypoint gets elevation 0 and no time.
  ASSERT_EQ(Read({"$GPWPL,4807.038,N,01131.000,E,WPTNME*5C"}), rrOk);
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0]->Name, "WPTNME");
  EXPECT_EQ(w[0]->Coord.Lat, "48.1172981262207");
  EXPECT_EQ(w[0]->Coord.Lon, "11.5166664123535");
  EXPECT_EQ(w[0]->Coord.Ele, "0");
  EXPECT_FALSE(w[0]->Time.Valid);
  EXPECT_EQ(FileInfo.Format, "NMEA 0183 sentences");
  EXPECT_EQ(InputRootText(), "GPS device");

  // From the cases: S negates the latitude, and a missing name becomes "noname". The name keeps
  // everything after the position ("a,b"). Ids and hemispheres may be lower case, but a lower-case
  // id changes the sum. The checksum digits match in either case. No waypoint comes from a missing
  // or one-digit checksum, a bad or empty hemisphere, a position without its decimals or with too
  // few degree digits, the IIWPL id, or a value beyond 90 or 180 degrees or too large for a
  // number.
  struct Case {
    std::string sentence;
    const char* name;  // nullptr: no waypoint
    const char* lat;
  } cases[] = {
      {S("GPWPL,4807.038,S,01131.000,W,"), "noname", "-48.1172981262207"},
      {S("GPWPL,4807.038,N,01131.000,W"), "noname", "48.1172981262207"},
      {S("gpwpl,0000.000,n,00000.000,e,a,b"), "a,b", "0"},
      {"$gpwpl,4807.038,N,01131.000,E,WPTNME*5c", nullptr, nullptr},  // the id is in the sum
      {"$GPWPL,4807.038,N,01131.000,E,WPTNME*5c", "WPTNME", "48.1172981262207"},
      {"$GPWPL,4807.038,N,01131.000,E,WPTNME*5D", nullptr, nullptr},
      {"$GPWPL,4807.038,N,01131.000,E,WPTNME", nullptr, nullptr},
      {"$GPWPL,4807.038,N,01131.000,E,WPTNME*5", nullptr, nullptr},
      {S("GPWPL,4807.038,X,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL,4807.038,,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL,4807,N,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL,07.038,N,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL,48x7.038,N,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL"), nullptr, nullptr},
      {S("IIWPL,4807.038,N,01131.000,E,A"), nullptr, nullptr},
      // Only a place on the globe is a waypoint; a garbled position may overflow.
      {S("GPWPL,9000.000,S,18000.000,W,edge"), "edge", "-90"},
      {S("GPWPL,9000.060,N,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL,4807.038,N,18000.060,E,A"), nullptr, nullptr},
      {S("GPWPL,4807.038,N,54100.000,W,A"), nullptr, nullptr},
      {S("GPWPL,1e2000.0,N,01131.000,E,A"), nullptr, nullptr},
      {S("GPWPL,1e4000.0,N,01131.000,E,A"), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    int rc = Read({c.sentence});
    // A log whose only sentence is rejected returns rrCannotLoad and holds no waypoint.
    if (!c.name) {
      EXPECT_EQ(rc, rrCannotLoad);
      EXPECT_TRUE(InputWaypoints().empty());
      continue;
    }
    ASSERT_EQ(rc, rrOk);
    ASSERT_EQ(InputWaypoints().size(), 1u);
    EXPECT_EQ(InputWaypoints()[0]->Name, c.name);
    EXPECT_EQ(InputWaypoints()[0]->Coord.Lat, c.lat);
  }
}

TEST_F(NmeaTest, EpochsGiveOnePointWithTheAltitudeOfTheirGga) {
  ASSERT_EQ(Read({Gga("120000", "999"),  // before the first GPRMC: ignored
                  Rmc("123519", "4807.038"), Gga("123519", "545.4"),
                  Rmc("123520", "4808.038"), Gga("123520", "546.5")}),
            rrOk);
  // Points are named "Point n" inside "Track 1" and "Segment 1". Each takes the altitude of the
  // GPGGA that follows its GPRMC, and its time has offset 0.
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]->Name, "Point 1");
  EXPECT_EQ(p[0]->Coord.Ele, "545.4");
  EXPECT_EQ(p[0]->Coord.Lat, "48.1172981262207");
  EXPECT_EQ(DateText(p[0]->Time), "1994-03-23 12:35:19.000");
  EXPECT_EQ(p[0]->Time.Offset, 0);
  EXPECT_EQ(p[1]->Name, "Point 2");
  EXPECT_EQ(p[1]->Coord.Ele, "546.5");
  EXPECT_EQ(Input(kContainer, skTrack)[0]->Name, "Track 1");
  EXPECT_EQ(Input(kContainer, skSegment)[0]->Name, "Segment 1");
  EXPECT_EQ(Input(kContainer, skSegment)[0]->Children->size(), 2u);

  // Only GPGGA sentences: nothing, and the input tree is replaced by an empty document.
  EXPECT_EQ(Read({Gga("123519", "1"), Gga("123520", "2")}), rrCannotLoad);
  EXPECT_TRUE(InputTrackPoints().empty());
  EXPECT_EQ(InputRootText(), "Document");
}

TEST_F(NmeaTest, FixValidityAndAltitude) {
  // Status V in either case, or mode letter N in either case, drops the GPRMC, while mode A keeps
  // it. A bad or out-of-range latitude drops it too. The altitude comes from the GPGGA only when
  // its quality is not 0, its altitude is not empty and its latitude is present; otherwise it is
  // "0", and blanks around it are removed.
  struct Case {
    std::vector<std::string> lines;
    int points;
    const char* ele;
  } cases[] = {
      {{Rmc("123519", "4807.038", "230394", "V"), Gga("123519", "5")}, 0, nullptr},
      {{Rmc("123519", "4807.038", "230394", "v")}, 0, nullptr},
      {{Rmc("123519", "4807.038", "230394", "A", ",N")}, 0, nullptr},
      {{Rmc("123519", "4807.038", "230394", "A", ",n")}, 0, nullptr},
      {{Rmc("123519", "4807.038", "230394", "A", ",A")}, 1, "0"},
      {{Rmc("123519", "48x7.038")}, 0, nullptr},
      {{Rmc("123519", "9130.000"), Gga("123519", "5")}, 0, nullptr},  // beyond the pole
      {{Rmc("123519", "1e4000.0")}, 0, nullptr},                     // overflows
      {{Rmc("123519", "4807.038"), Gga("123519", "77", "0")}, 1, "0"},
      {{Rmc("123519", "4807.038"), Gga("123519", "")}, 1, "0"},
      {{Rmc("123519", "4807.038"), Gga("123519", " 545.4 ")}, 1, "545.4"},  // blanks are no part of it
      // nor where the altitude is the sentence's last field, which the field reader keeps whole
      {{Rmc("123519", "4807.038"), S("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9, 545.4 ")}, 1, "545.4"},
      {{Rmc("123519", "4807.038"), S("GPGGA,123519,,N,01131.000,E,1,08,0.9,5,M")}, 1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    int rc = Read(c.lines);
    // A log whose only GPRMC is dropped has nothing to load.
    EXPECT_EQ(rc, c.points ? rrOk : rrCannotLoad);
    auto p = InputTrackPoints();
    ASSERT_EQ(p.size(), static_cast<size_t>(c.points));
    if (c.points) EXPECT_EQ(p[0]->Coord.Ele, c.ele);
  }
}

TEST_F(NmeaTest, DatesAndTimes) {
  // Two-digit years split as the cases show: 80 gives 2080, while 81 and 99 give 1981 and 1999.
  // Fractions of a second are kept to the millisecond. An empty date leaves 1899-12-30 with the
  // time. A bad date or time makes the time invalid, but the point still loads.
  struct Case {
    std::string time, date, expected;
  } cases[] = {
      {"123519", "230394", "1994-03-23 12:35:19.000"},
      {"000000.5", "010180", "2080-01-01 00:00:00.500"},
      {"235959.123", "010181", "1981-01-01 23:59:59.123"},
      {"235959", "311299", "1999-12-31 23:59:59.000"},
      {"123519", "", "1899-12-30 12:35:19.000"},
      {"123519", "320394", "invalid"},
      {"123519", "2303", "invalid"},
      {"126019", "230394", "invalid"},
      {"1235", "230394", "invalid"},
      {"", "230394", "invalid"},
      {"12a519", "230394", "invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time + " " + c.date);
    ASSERT_EQ(Read({Rmc(c.time, "4807.038", c.date)}), rrOk);
    ASSERT_EQ(InputTrackPoints().size(), 1u);
    EXPECT_EQ(DateText(InputTrackPoints()[0]->Time), c.expected);
  }

  // Without a usable GPRMC time the fix takes the GPGGA time, dated today.
  ASSERT_EQ(Read({Rmc("", "4807.038"), Gga("101010", "3")}), rrOk);
  TIsoDateTime t = InputTrackPoints()[0]->Time;
  ASSERT_TRUE(t.Valid);
  EXPECT_EQ(std::floor(t.DateTime), std::floor(NowLocal()));
  EXPECT_EQ(DateText(t).substr(11), "10:10:10.000");
  // ... or the GPGLL time when the GPGGA one is not usable either.
  ASSERT_EQ(Read({Rmc("", "4807.038"), Gga("", "3"), S("GPGLL,4807.038,N,01131.000,E,111111,A")}), rrOk);
  EXPECT_EQ(DateText(InputTrackPoints()[0]->Time).substr(11), "11:11:11.000");
  // Without a valid GPGGA the GPGLL time is not used.
  ASSERT_EQ(Read({Rmc("", "4807.038"), S("GPGLL,4807.038,N,01131.000,E,111111,A")}), rrOk);
  EXPECT_FALSE(InputTrackPoints()[0]->Time.Valid);
}

TEST_F(NmeaTest, FramingOfSentencesOnALine) {
  // Several sentences may share a line. Each starts at "$" and must end in "*hh", and text around
  // them is ignored.
  std::string a = Rmc("123519", "4807.038"), b = Rmc("123520", "4808.038");
  struct Case {
    std::vector<std::string> lines;
    size_t points;
  } cases[] = {
      {{a + b}, 2},                       // two on the last line
      {{a + b, Rmc("123521", "4809.038")}, 3},
      {{"garbage " + a + "  "}, 1},
      {{a + " " + b}, 1},                 // the blank belongs to the first: no "*hh" at its end
      {{a + "$GP"}, 1},                   // a rest shorter than 4 characters
      {{"$", "$GP*", a.substr(0, 20)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    // Only the number of framed points is checked here, not the result code.
    Read(c.lines);
    EXPECT_EQ(InputTrackPoints().size(), c.points);
  }
  // Lines that end in a lone LF are lines too.
  ASSERT_EQ(Read({a, b}, "\n"), rrOk);
  EXPECT_EQ(InputTrackPoints().size(), 2u);
}

TEST_F(NmeaTest, RepeatedPositionsAreDropped) {
  // Ten GPRMC sentences at one place give one point, and a GPWPL at the place just before is
  // dropped too. A new place counts, and so does a return to the first place, since only the place
  // just before is compared.
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back(Rmc("1235" + std::to_string(10 + i), "4807.038"));
  lines.push_back(S("GPWPL,4807.038,N,01131.000,E,SAME"));  // same place as the fix before it
  lines.push_back(Rmc("123530", "4807.100"));
  lines.push_back(Rmc("123531", "4807.038"));  // back to the first place: kept
  ASSERT_EQ(Read(lines), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0]->Name, "Point 1");
  EXPECT_EQ(p[2]->Name, "Point 3");
  EXPECT_TRUE(InputWaypoints().empty());
}

TEST_F(NmeaTest, GroupsFollowTheirFirstEntries) {
  // The waypoint group comes before the track group because the waypoint was read first; all[1]
  // and all[3] hold their group names.
  ASSERT_EQ(Read({S("GPWPL,4807.038,N,01131.000,E,W1"), Rmc("123519", "4808.038")}), rrOk);
  auto all = InputItems();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[1]->Name, "Waypoints");
  EXPECT_EQ(all[3]->Name, "Tracks");
}

TEST_F(NmeaTest, SampleFiles) {
  SAMPLE_OR_SKIP(track, "track.nmea");
  ASSERT_EQ(ReadNmeaFile(track), rrOk);
  auto p = InputTrackPoints();
  ASSERT_EQ(p.size(), 45u);  // 154 fixes, most of them repeats of the place before
  EXPECT_EQ(p[0]->Coord.Lat, "42.5304832458496");
  EXPECT_EQ(p[0]->Coord.Lon, "-88.1217193603516");
  EXPECT_EQ(p[0]->Coord.Ele, "209.7");
  EXPECT_EQ(DateText(p[0]->Time), "2004-08-07 03:29:08.379");

  SAMPLE_OR_SKIP(wpts, "waypoints.nmea");
  ASSERT_EQ(ReadNmeaFile(wpts), rrOk);
  auto w = InputWaypoints();
  ASSERT_EQ(w.size(), 9u);
  EXPECT_EQ(w[0]->Name, "GCEBB");
  EXPECT_EQ(w[8]->Name, "GC317D");
}

// A path with no file gives rrFileNotFound rather than rrCannotLoad.
TEST_F(NmeaTest, MissingFile) { EXPECT_EQ(ReadNmeaFile(dir.file("none.nmea")), rrFileNotFound); }

}  // namespace
