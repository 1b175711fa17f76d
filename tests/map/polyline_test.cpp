/*
 * Tests the encoding of route points into polyline text and the JavaScript statements built for
 * the map page. Single values and levels are encoded into a string that already holds text. Route
 * lines are built from TGeoItem points whose coordinates are text: Points keeps the items in a
 * caller's vector and hands back pointers into it, which EncodeRouteLine and PinBatchStatement
 * then read. Unreadable or null points are left out of the line, and the escaping cases fix how
 * quotes, control characters and line separators appear inside string literals.
 */
#include "map/polyline.h"

#include <gtest/gtest.h>

#include "map/mapscript.h"

namespace {

TEST(Polyline, EncodesSignedValues) {
  const struct {
    int32_t Value;
    const char* Text;
  } cases[] = {
      {0, "?"}, {1, "A"}, {-1, "@"}, {16, "_@"}, {17, "a@"}, {-15, "\\"}, {3850000, "_p~iF"}, {-12020000, "~ps|U"},
      {INT32_MAX, "}~~~~~B"}, {INT32_MIN, "~~~~~~B"},
  };
  for (const auto& c : cases) {
    // Starting from "stale" shows that the encoder replaces its output rather than appending to
    // it.
    std::string t = "stale";
    EncodePolylineValue(c.Value, t);
    EXPECT_EQ(t, c.Text) << c.Value;
  }
  std::string level = "stale";
  EncodePolylineLevel(3, level);
  EXPECT_EQ(level, "B");
  // The same string is reused, so this second level must again replace the "B" left by the first
  // call.
  EncodePolylineLevel(40, level);
  EXPECT_EQ(level, "g@");
}

// Each call clears Store, so any pointers from an earlier call with the same store dangle; every
// caller uses one set of points before asking for the next.
std::vector<PGeoItem> Points(std::vector<TGeoItem>& Store, std::initializer_list<std::pair<const char*, const char*>> LatLon) {
  Store.clear();
  Store.reserve(LatLon.size());
  for (auto [lat, lon] : LatLon) {
    TGeoItem p;
    p.Kind = kPoint;
    p.SubKind = skRoutePoint;
    p.Coord.Lat = lat;
    p.Coord.Lon = lon;
    Store.push_back(p);
  }
  std::vector<PGeoItem> out;
  // Pointers are taken only after the last push_back, so no reallocation can move the items under
  // them.
  for (auto& p : Store) out.push_back(&p);
  return out;
}

TEST(Polyline, EncodesRouteLines) {
  std::vector<TGeoItem> store;
  const struct {
    std::initializer_list<std::pair<const char*, const char*>> Pts;
    const char* Points;
    const char* Levels;
  } cases[] = {
      {{{"0.00001", "0.00001"}, {"0.00002", "0.00001"}, {"0.00002", "0.00003"}}, "AAA??C", "BBB"},
      {{{"38.5", "-120.2"}}, "_p~iF~ps|U", "B"},
      {{{"38.5", "-120.2"}, {"40.7", "-120.95"}, {"43.252", "-126.453"}}, "_p~iF~ps|U_ulLnnqC_mqNvxq`@", "BBB"},
      // a step of -15 units is one backslash
      {{{"0", "0"}, {"-0.00015", "0"}}, "??\\?", "BB"},
      // halves go to the even neighbour, also below zero
      {{{"0.000005", "0.000015"}}, "?C", "B"},
      {{{"0.000025", "-0.000025"}}, "CB", "B"},
      // exponent form and surrounding blanks are numbers too
      {{{" 1E-5 ", "2e-5"}}, "AC", "B"},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    // Steps are relative to the previous point in units of 1e-5 degree; in the first case (1, 1)
    // gives "AA", the step (1, 0) gives "A?" and (0, 2) gives "?C".
    const TRouteLine line = EncodeRouteLine(Points(store, c.Pts));
    EXPECT_EQ(line.Points, c.Points) << c.Points;
    EXPECT_EQ(line.Levels, c.Levels) << c.Points;
    EXPECT_EQ(line.Skipped, 0) << c.Points;
  }
}

TEST(Polyline, LeavesUnreadablePointsOutOfTheLine) {
  std::vector<TGeoItem> store;
  std::vector<PGeoItem> pts = Points(store, {{"0.00001", "0.00001"}, {"north", "0"}, {"1e300", "0"}, {"nan", "0"},
                                             {"0.00002", "0.00003"}});
  // With the null entry, four entries are unusable, yet Skipped is expected to be 3, so the null
  // entry is not among those counted.
  pts.insert(pts.begin() + 1, nullptr);
  const TRouteLine line = EncodeRouteLine(pts);
  // The line joins the first and the last point: steps (1, 1) and (1, 2).
  EXPECT_EQ(line.Points, "AAAC");
  EXPECT_EQ(line.Levels, "BB");
  EXPECT_EQ(line.Skipped, 3);
  int32_t units = 0;
  // Since -180 degrees reads as -18000000, one unit is 1e-5 degree; an empty text and a comma
  // decimal are refused.
  EXPECT_TRUE(ScaledCoord("-180", units));
  EXPECT_EQ(units, -18000000);
  EXPECT_FALSE(ScaledCoord("", units));
  EXPECT_FALSE(ScaledCoord("45,5", units));
}

TEST(MapScript, ArgumentsAreEscapedStringLiterals) {
  // Every argument becomes a quoted string literal, numbers included.
  EXPECT_EQ(JsStatement("SetPushPin", {"0", "3", "45.12345", "-73.56789", "Home", "7"}),
            "SetPushPin(\"0\", \"3\", \"45.12345\", \"-73.56789\", \"Home\", \"7\");");
  EXPECT_EQ(JsStatement("NewPinList", {"0"}), "NewPinList(\"0\");");
  const struct {
    std::string In, Out;
  } cases[] = {
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"two\r\nlines\ttab", R"("two\r\nlines\ttab")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1b\x7f", R"("\u001b\u007f")"},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9par", R"("line\u2028sep\u2029par")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"</script>'", "\"</script>'\""},
      {"\xE2\x80", "\"\xE2\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsString(c.In), c.Out) << c.In;
  // The encoded line's backslashes come out doubled.
  EXPECT_EQ(JsString("??\\?"), R"("??\\?")");
}

// A batch of pins: the coordinates as numbers that read back to the same values (null where
// a text is no finite number), the names as escaped literals, nil entries left out.
TEST(MapScript, PinBatchesCarryNumbersAndEscapedNames) {
  std::vector<TGeoItem> store;
  std::vector<PGeoItem> pts = Points(store, {{"45.123456789012", "-73.5"}, {" 1E-5 ", "north"}, {"1e400", "-0"},
                                             {"0.1", "180.000"}});
  store[0].Name = "Joe's \"bar\"\n";
  store[3].Name = "</script>";
  // The null entry leaves no trace in either array, while the unreadable "north" still takes a
  // null number and its point keeps an empty name slot.
  pts.insert(pts.begin() + 2, nullptr);
  // Numbers are rewritten, not copied: "-0" stays -0, "180.000" prints as 180 and " 1E-5 " as
  // 1e-05.
  EXPECT_EQ(PinBatchStatement("7", 12, pts, "21"),
            R"(SetPushPins("7", "12", [45.123456789012,-73.5,1e-05,null,null,-0,0.1,180], )"
            R"(["Joe's \"bar\"\n","","","</script>"], "21");)");
  EXPECT_EQ(PinBatchStatement("1", 0, {}, "21"), R"(SetPushPins("1", "0", [], [], "21");)");
}

}  // namespace
