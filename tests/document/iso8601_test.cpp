/*
 * Tests the ISO 8601 reader and writer, the GMT offset texts, the locale-based display forms and
 * the calendar helpers underneath them. Parse, Format and Split wrap the out-parameter calls so
 * each case reads as one expression. Date-times are serial day numbers with day 0 at 1899-12-30
 * and the fraction as time of day, while offsets are whole minutes east of UTC. Most tests read a
 * text, write it back and compare, so reader and writer are checked against each other. Some cases
 * depend on the machine's local offset and the current clock.
 */
#include "document/iso8601.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Returns the record whatever IsoStrToDateTime reports, so callers must check its Valid field.
TIsoDateTime Parse(const std::string& text) {
  TIsoDateTime v;
  IsoStrToDateTime(text, v);
  return v;
}

std::string Format(const TIsoDateTime& v) {
  std::string s;
  IsoDateTimeToStr(v, s);
  return s;
}

struct TParts {
  int y, mo, d, h, mi, s, ms;
};

// A failed decode is recorded by EXPECT_TRUE but still returns the zero-initialised parts, so
// later checks fail instead of reading garbage.
TParts Split(double v) {
  TParts p{};
  EXPECT_TRUE(DecodeDateTime(v, p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms));
  return p;
}

// Offsets are minutes: "-03:00" is -180 and "+05:30" is 5*60+30 = 330.
TEST(Iso8601, ReadsAndWritesBackExactly) {
  struct {
    const char* text;
    int16_t offset;
  } cases[] = {
      {"2011-05-18T14:03:07Z", 0},         {"2011-05-18T14:03:07-03:00", -180},
      {"2011-05-18T14:03:07+05:30", 330},  {"2011-05-18T14:03:07-00:30", -30},
      {"0001-01-01T00:00:00Z", 0},         {"9999-12-31T23:59:59Z", 0},
      {"1899-12-29T06:00:00Z", 0},         {"2000-02-29T23:59:59+14:00", 840},
      {"1970-01-01T00:00:01Z", 0},
  };
  for (const auto& c : cases) {
    const TIsoDateTime v = Parse(c.text);
    ASSERT_TRUE(v.Valid) << c.text;
    EXPECT_EQ(v.Offset, c.offset) << c.text;
    EXPECT_EQ(Format(v), c.text);
  }
  const TParts p = Split(Parse("2011-05-18T14:03:07Z").DateTime);
  EXPECT_EQ((TParts{p.y, p.mo, p.d, p.h, p.mi, p.s, 0}).s, 7);
  // Packs the date into one integer so one comparison checks year, month and day: 2011*10000 +
  // 5*100 + 18 = 20110518.
  EXPECT_EQ(p.y * 10000 + p.mo * 100 + p.d, 20110518);
  EXPECT_EQ(p.h * 10000 + p.mi * 100 + p.s, 140307);
}

// The step of 7 gives 12343 times across the day, and because 7 shares no factor with 60, every
// seconds value from 0 to 59 is among them.
TEST(Iso8601, EverySecondOfADaySurvivesTheRoundTrip) {
  // Splitting the day fraction without rounding turns some seconds into the one before.
  char text[32];
  for (int sec = 0; sec < 86400; sec += 7) {
    std::snprintf(text, sizeof text, "2011-05-18T%02d:%02d:%02dZ", sec / 3600, sec / 60 % 60, sec % 60);
    ASSERT_EQ(Format(Parse(text)), text);
  }
}

TEST(Iso8601, AcceptedForms) {
  // Read once before the loop because zones the reader cannot parse fall back to this offset.
  const int16_t local = GetLocalUtcOffset();
  struct {
    const char* text;
    int16_t offset;
    const char* written;
  } cases[] = {
      {"2011-05-18t14:03:07z", 0, "2011-05-18T14:03:07Z"},
      {"2011-05-18T14:03:07.250Z", 0, "2011-05-18T14:03:07Z"},
      {"2011-05-18T14:03:07.9999Z", 0, "2011-05-18T14:03:07Z"},  // milliseconds dropped, not rounded
      {"  2011-05-18T14:03:07Z\n", 0, "2011-05-18T14:03:07Z"},
      {"2011-5-8T4:3:7Z", 0, "2011-05-08T04:03:07Z"},
      {"2011-05-18T14Z", 0, "2011-05-18T14:00:00Z"},
      {"2011-05-18T14:03Z", 0, "2011-05-18T14:03:00Z"},
      {"2011-05-18T14:03:07+99:99", 6039, "2011-05-18T14:03:07+100:39"},
  };
  // "+99:99" is taken as 99*60 + 99 = 6039 minutes, and writing 6039 back gives 100 hours and 39
  // minutes.
  for (const auto& c : cases) {
    const TIsoDateTime v = Parse(c.text);
    ASSERT_TRUE(v.Valid) << c.text;
    EXPECT_EQ(v.Offset, c.offset) << c.text;
    EXPECT_EQ(Format(v), c.written) << c.text;
  }
  // Zones the reader does not understand keep the computer's offset.
  for (const char* text : {"2011-05-18T14:03:07", "2011-05-18T14:03:07+0530", "2011-05-18T14:03:07+05",
                           "2011-05-18T14:03:07-"}) {
    const TIsoDateTime v = Parse(text);
    EXPECT_TRUE(v.Valid) << text;
    EXPECT_EQ(v.Offset, local) << text;
    // The date part is checked to show that the text before the unparsed zone was still read.
    EXPECT_EQ(Split(v.DateTime).d, 18) << text;
  }
}

// Among the rejections are no time part, a blank instead of "T", month 13, day 40, 29 February in
// 2011, hour 25, minute 60, a two-digit year and year 0.
TEST(Iso8601, RejectedForms) {
  for (const char* text :
       {"", "2011-05-18", "2011-05-18 14:03:07", "2011-13-18T14:03:07Z", "2011-05-40T14:03:07Z",
        "2011-02-29T14:03:07Z", "2011-05-18T25:03:07Z", "2011-05-18T14:60:07Z",
        "2011-05-18T14:03:07+0a:00", "2011-05-18T14:03:07+05:3x", "2011-05-18Tz", "2011-05-18T",
        "11-05-18T14:03:07Z", "2011-05-18x T14:03:07Z", "2011-05-18T14:03:07.Z",
        "2011-05-18T14:03:07 Z", "0000-12-31T00:00:00Z", "T"}) {
    const TIsoDateTime v = Parse(text);
    EXPECT_FALSE(v.Valid) << '"' << text << '"';
  }
  // Writing a record that is not valid gives the empty string.
  EXPECT_EQ(Format(Parse("")), "");
}

TEST(Iso8601, EmptyDatePartMeansToday) {
  const TIsoDateTime v = Parse("T14:03:07Z");
  ASSERT_TRUE(v.Valid);
  // Compares whole days only, since the time part comes from the text and not from the clock.
  EXPECT_EQ(std::trunc(v.DateTime), std::trunc(NowLocal()));
  EXPECT_EQ(Format(v).substr(10), "T14:03:07Z");
}

// Valid set to false writes nothing even for a decodable value; the loop covers huge, negative,
// NaN, infinite and out-of-range values.
TEST(Iso8601, InvalidOrUnsplittableValuesWriteNothing) {
  TIsoDateTime v{40681.5, 0, false};
  EXPECT_EQ(Format(v), "");
  for (double bad : {1e300, -1e9, double(NAN), double(INFINITY), 2958466.0}) {
    v = {bad, 0, true};
    EXPECT_EQ(Format(v), "") << bad;
  }
}

// Whole hours leave out the minutes, and -32768 minutes is 546*60 + 8, hence "GMT-546:08".
TEST(GmtOffset, TextForms) {
  struct {
    int16_t offset;
    const char* text;
  } cases[] = {{0, "GMT"}, {60, "GMT+1"}, {-180, "GMT-3"}, {330, "GMT+5:30"}, {-30, "GMT-0:30"},
               {-330, "GMT-5:30"}, {840, "GMT+14"}, {-32768, "GMT-546:08"}};
  for (const auto& c : cases) {
    // Preset to junk to show that the call replaces the string rather than appending to it.
    std::string s = "junk";
    UtcOffsetToGmtStr(c.offset, s);
    EXPECT_EQ(s, c.text);
    EXPECT_EQ(GmtStrToUtcOffset(s), c.offset) << c.text;
  }
}

// The marker is searched anywhere in the text and may be followed by a blank. Text without "GMT",
// such as "UTC+2", gives 0. "GMT+546" is 32760, which still fits 16 bits.
TEST(GmtOffset, Reading) {
  struct {
    const char* text;
    int16_t offset;
  } cases[] = {{"GMT", 0}, {"UTC+2", 0}, {"", 0}, {"GMT +2", 120}, {"GMT 2", 120},
               {"GMT-0:30", -30}, {"x GMT+1 ", 60}, {"GMT+546", 32760}, {"GMT-546:08", -32768}};
  for (const auto& c : cases) EXPECT_EQ(GmtStrToUtcOffset(c.text), c.offset) << c.text;
  // Not numbers, and offsets that do not fit the record's 16 bits (they must not wrap around).
  for (const char* text : {"GMT+x", "GMT+1:x", "GMT+:30", "GMT+1:-30", "GMT+600", "GMT-600",
                           "GMT+546:08", "GMT+99999999999", "gmt+1x"}) {
    // The lowercase marker is not found at all, so this text gives 0 instead of throwing.
    if (std::string(text) == "gmt+1x") {
      EXPECT_EQ(GmtStrToUtcOffset(text), 0);  // the marker is case-sensitive
      continue;
    }
    EXPECT_THROW(GmtStrToUtcOffset(text), std::invalid_argument) << text;
  }
}

TEST(DisplayForm, RoundTripsInEveryLayout) {
  const TDisplayFormat layouts[] = {
      TDisplayFormat{},
      DisplayFormatFromLangInfo("%d.%m.%Y", "%H:%M:%S", "", ""),
      DisplayFormatFromLangInfo("%m/%d/%Y", "%r", "AM", "PM"),
      DisplayFormatFromLangInfo("%d/%m/%y", "%T", "", ""),
      DisplayFormatFromLangInfo("%F", "%H.%M.%S", "", ""),
      UserDisplayFormat(),
  };
  const char* isoTexts[] = {"2011-05-18T14:03:07Z", "2011-05-18T00:00:00Z", "2011-05-18T12:59:59Z",
                            "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1899-12-29T06:00:00Z"};
  // Each value is shown and read back in every layout; exact equality holds because only whole
  // seconds are involved.
  for (const auto& f : layouts) {
    for (const char* iso : isoTexts) {
      const double v = Parse(iso).DateTime;
      const std::string shown = DateTimeToDisplayStr(v, f);
      // Preset so that a read which reports success without writing cannot pass.
      double back = -7;
      ASSERT_TRUE(DisplayStrToDateTime(shown, back, f)) << shown;
      EXPECT_EQ(back, v) << shown;
    }
  }
}

TEST(DisplayForm, LayoutsFromLocaleFormats) {
  const double v = Parse("2011-05-18T14:03:07Z").DateTime;
  EXPECT_EQ(DateTimeToDisplayStr(v, TDisplayFormat{}), "2011-05-18 14:03:07");
  EXPECT_EQ(DateTimeToDisplayStr(v, DisplayFormatFromLangInfo("%d.%m.%Y", "%T", "", "")),
            "18.05.2011 14:03:07");
  // Two-digit years and month names are shown numerically with a 4-digit year.
  EXPECT_EQ(DateTimeToDisplayStr(v, DisplayFormatFromLangInfo("%D", "%r", "AM", "PM")),
            "05/18/2011 02:03:07 PM");
  // Month names become numbers, and the day-first order is kept with "/" as the separator.
  EXPECT_EQ(DateTimeToDisplayStr(v, DisplayFormatFromLangInfo("%e %b %Y", "%T", "", "")),
            "18/05/2011 14:03:07");
  // Nothing usable: the year-first form.
  EXPECT_EQ(DateTimeToDisplayStr(v, DisplayFormatFromLangInfo("", "", nullptr, nullptr)),
            "2011-05-18 14:03:07");
}

// Typed input allows extra blanks, unpadded fields, lowercase "pm" and 24-hour times in a 12-hour
// layout, and "12:00:00 AM" is midnight.
TEST(DisplayForm, TypedTexts) {
  const TDisplayFormat de = DisplayFormatFromLangInfo("%d.%m.%Y", "%T", "", "");
  const TDisplayFormat us = DisplayFormatFromLangInfo("%m/%d/%Y", "%r", "AM", "PM");
  const double expected = Parse("2011-05-18T14:03:07Z").DateTime;
  double v;
  ASSERT_TRUE(DisplayStrToDateTime(" 18.5.2011  14:3:7 ", v, de));
  EXPECT_EQ(v, expected);
  ASSERT_TRUE(DisplayStrToDateTime("5/18/2011 2:03:07 pm", v, us));
  EXPECT_EQ(v, expected);
  ASSERT_TRUE(DisplayStrToDateTime("5/18/2011 14:03:07", v, us));  // 24-hour typed anyway
  EXPECT_EQ(v, expected);
  ASSERT_TRUE(DisplayStrToDateTime("5/18/2011 12:00:00 AM", v, us));
  EXPECT_EQ(v, Parse("2011-05-18T00:00:00Z").DateTime);
  ASSERT_TRUE(DisplayStrToDateTime("18.05.2011", v, de));  // a date alone is midnight
  EXPECT_EQ(v, Parse("2011-05-18T00:00:00Z").DateTime);
  // Rejected are trailing junk, hour 25, 31 February, the wrong separator, a day-half marker in a
  // 24-hour layout and a fourth time field.
  for (const char* bad : {"", "18.05.2011x", "18.05.2011 25:00:00", "31.02.2011 10:00:00",
                          "18/05/2011 10:00:00", "18.05.2011 10:00:00 PM", "18.05.2011 10:00:00:00"})
    EXPECT_FALSE(DisplayStrToDateTime(bad, v, de)) << bad;
  EXPECT_FALSE(DisplayStrToDateTime("5/18/2011 13:00:00 PM", v, us));
}

// Two-digit years are placed from now-50 to now+49. With now 2026, "76" gives 1976 because 2076
// would be 50 ahead; "75" gives 2075. With now 2051, "00" gives 2100 because 2000 would be 51
// back.
TEST(DisplayForm, TwoDigitYearsLandWithinFiftyYearsOfNow) {
  const TDisplayFormat de = DisplayFormatFromLangInfo("%d.%m.%Y", "%T", "", "");
  const struct {
    int now;
    const char* typed;
    int year;
  } cases[] = {
      {2026, "1.2.76", 1976}, {2026, "1.2.75", 2075}, {2026, "1.2.26", 2026}, {2026, "1.2.5", 2005},
      {2000, "1.2.50", 1950}, {2000, "1.2.49", 2049}, {2000, "1.2.00", 2000}, {2050, "1.2.00", 2000},
      {2050, "1.2.99", 2099}, {2051, "1.2.00", 2100}, {2099, "1.2.49", 2049}, {2099, "1.2.48", 2148},
      {2026, "1.2.0076", 76},  // four digits are taken as they stand
  };
  for (const auto& c : cases) {
    double v, expected;
    // The last argument supplies the current year, so the results do not depend on the clock.
    ASSERT_TRUE(DisplayStrToDateTime(c.typed, v, de, c.now)) << c.now << " " << c.typed;
    ASSERT_TRUE(TryEncodeDate(c.year, 2, 1, expected));
    EXPECT_EQ(v, expected) << c.now << " " << c.typed;
  }
}

TEST(DisplayForm, IsoValueWithZone) {
  TIsoDateTime v = Parse("2011-05-18T14:03:07-00:30");
  std::string shown;
  IsoDateTimeToDisplayStr(v, true, shown);
  // " GMT-0:30" is 9 characters long, so the suffix is taken from the end.
  EXPECT_EQ(shown.substr(shown.size() - 9), " GMT-0:30");
  TIsoDateTime back;
  DisplayStrToIsoDateTime(shown, back);
  ASSERT_TRUE(back.Valid);
  EXPECT_EQ(back.Offset, -30);
  EXPECT_EQ(back.DateTime, v.DateTime);

  IsoDateTimeToDisplayStr(v, false, shown);
  DisplayStrToIsoDateTime(shown, back);
  ASSERT_TRUE(back.Valid);
  EXPECT_EQ(back.Offset, 0);  // no zone suffix counts as UTC

  v.Valid = false;
  shown = "junk";
  IsoDateTimeToDisplayStr(v, true, shown);
  EXPECT_EQ(shown, "");

  // An offset that would wrap around or a bad date leaves the value not valid.
  IsoDateTimeToDisplayStr(Parse("2011-05-18T14:03:07Z"), false, shown);
  for (const std::string& bad : {shown + " GMT+600", shown + " GMT+x", std::string("nonsense GMT+1"),
                                 std::string("")}) {
    // Valid is set to true first to show that a failed read clears it.
    back.Valid = true;
    DisplayStrToIsoDateTime(bad, back);
    EXPECT_FALSE(back.Valid) << bad;
  }
}

TEST(Calendar, EncodeDecode) {
  double d, t;
  // Day 0 is 1899-12-30 and 1970-01-01 is day 25569.
  EXPECT_TRUE(TryEncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(TryEncodeDate(1970, 1, 1, d));
  EXPECT_EQ(d, 25569.0);
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, d));
  // 1900 is not a leap year because it is a century not divisible by 400, whereas 2000 is a leap
  // year. Years outside 1 to 9999 are refused.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, d));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, d));
  EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, t));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));

  ASSERT_TRUE(TryEncodeDate(2011, 5, 18, d));
  ASSERT_TRUE(TryEncodeTime(14, 3, 7, 250, t));
  const TParts p = Split(d + t);
  EXPECT_EQ(p.y * 10000 + p.mo * 100 + p.d, 20110518);
  EXPECT_EQ(p.h * 10000000 + p.mi * 100000 + p.s * 1000 + p.ms, 140307250);
  // -1.25 is day -1 (1899-12-29) plus a quarter day counted forward, which gives 06:00 and not
  // 18:00.
  const TParts before = Split(-1.25);  // before the base date the fraction counts forward
  EXPECT_EQ(before.y * 10000 + before.mo * 100 + before.d, 18991229);
  EXPECT_EQ(before.h, 6);
  int y, mo, dd, h, mi, s, ms;
  // Values outside the decodable range and NaN make the decode fail.
  EXPECT_FALSE(DecodeDateTime(-693594.0, y, mo, dd, h, mi, s, ms));
  EXPECT_FALSE(DecodeDateTime(NAN, y, mo, dd, h, mi, s, ms));
  // Sub-millisecond noise below 23:59:59.9995 stays on the same day.
  const TParts late = Split(d + 86399.9994 / 86400.0);
  // 86399.9994 seconds is 23:59:59.9994, which must decode as day 18 at 23:59:59, packed as
  // 18235959.
  EXPECT_EQ(late.d * 1000000 + late.h * 10000 + late.mi * 100 + late.s, 18235959);
}

TEST(Calendar, UnixTime) {
  EXPECT_EQ(UnixToDateTime(0), 25569.0);
  EXPECT_EQ(DateTimeToUnix(25569.0), 0);
  const double v = Parse("2011-05-18T14:03:07Z").DateTime;
  EXPECT_EQ(DateTimeToUnix(v), 1305727387);
  EXPECT_EQ(UnixToDateTime(1305727387), v);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-1)), -1);
  // Half a second before the epoch gives -1 and not 0, so partial seconds are floored.
  EXPECT_EQ(DateTimeToUnix(25569.0 - 0.5 / 86400.0), -1);  // toward negative infinity
  for (int64_t s : {int64_t{-2208988800}, int64_t{253402300799}, int64_t{86399}})
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(s)), s);
}

TEST(Calendar, NowAndLocalOffset) {
  const int16_t off = GetLocalUtcOffset();
  EXPECT_GE(off, -16 * 60);
  EXPECT_LE(off, 16 * 60);
  TIsoDateTime now;
  IsoNow(now);
  EXPECT_TRUE(now.Valid);
  EXPECT_EQ(now.Offset, off);
  const double utcNow = UnixToDateTime(time(nullptr));
  // offset/1440 turns minutes into days, so subtracting it converts local time to UTC; the
  // tolerance is 5 seconds expressed in days.
  EXPECT_NEAR(now.DateTime - off / 1440.0, utcNow, 5.0 / 86400.0);
  EXPECT_FALSE(Format(now).empty());
}

}  // namespace
