#include "ui/openlogic.h"

#include <gtest/gtest.h>

#include "testutil.h"

TEST(OpenLogic, ExtensionTableAndLowerCasing) {
  struct Case { const char* name; int entry; };
  const Case cases[] = {
      {"/a/track.GPX", 5}, {"x.kmz", 3}, {"x.KML", 4}, {"x.ov2", 6}, {"x.itn", 7}, {"x.wpt", 9},
      {"x.trk", 10}, {"x.gpi", 11}, {"x.aba", 12}, {"x.nmea", 13}, {"x.sdf", 14},
      {"x.storage", 16}, {"x.asc", 19}, {"x.csv", 20}, {"route.rte", 1}, {"points.xyz", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryForExtension(LowerExtension(c.name)), c.entry) << c.name;
  EXPECT_EQ(LowerExtension("/dir.d/noext"), "");
}

TEST(OpenLogic, RteUnderEntryOneGivesTheDirectOpenNotice) {
  ScratchDir d;
  WriteFileBytes(d.file("route.rte"), "x");
  TOpenOutcome o = OpenFileAs(d.file("route.rte"), 1);
  EXPECT_EQ(o.kind, TOpenOutcome::DirectOpenNotice);
  EXPECT_EQ(DirectOpenInstruction(o.extension), "Direct Open is not supported for \".rte\" files");
  EXPECT_EQ(OpenFileAs(d.file("noext"), 5).kind, TOpenOutcome::Nothing);
}

TEST(OpenLogic, MessagesByReaderAndCode) {
  struct Case { int entry; int result; const char* file; const char* message; };
  const Case cases[] = {
      {3, 0, "a.kmz", "Error loading file"}, {5, 0, "a.gpx", "Cannot load file"},
      {5, -1, "a.gpx", "File not found"}, {5, -2, "a.gpx", "File invalid or corrupt"},
      {5, -3, "a.gpx", "Unknown file format"}, {7, -2, "a.itn", nullptr}, {6, -3, "a.ov2", nullptr},
      {9, -20, "a.wpt", "File version not supported"}, {11, -20, "a.gpi", "Encrypted file"},
      {14, -20, "a.sdf", "File type not supported"}, {2, -21, "a.kmz", "Invalid ZIP file"},
      {8, -21, "a.wpt", "File type mismatch (Waypoint/Route expected)"},
      {10, -21, "a.trk", "File type mismatch (Track expected)"}, {4, -23, "a.kml", "KMZ compression method not supported"},
      {4, -41, "a.kml", "The file encoding seems to be \"UTF-16 Big Endian\", this format is no supported"},
      {4, -44, "a.kml", "The file encoding seems be \"UTF-32 Big Endian\", this format is no supported"},
      {5, -26, "a.gpx", nullptr}, {5, 1, "a.gpx", nullptr}, {5, 7, "a.gpx", nullptr},
  };
  for (const Case& c : cases) {
    auto m = OpenMessage(c.entry, c.result, c.file);
    if (c.message) {
      ASSERT_TRUE(m.has_value()) << c.entry << " " << c.result;
      EXPECT_EQ(*m, c.message);
    } else {
      EXPECT_FALSE(m.has_value()) << c.entry << " " << c.result;
    }
  }
}
