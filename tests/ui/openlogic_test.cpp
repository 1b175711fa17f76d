/*
 * Tests the open dialog's logic without any widgets. It checks the twenty filter entries and their
 * masks, and which of them carry a reader. It then checks how a lower-cased extension picks an
 * entry and how an .rte file opened under entry 1 turns into a notice. Last, it checks which
 * message each reader's result code produces. Entries are numbered from 1, so OpenEntry returns
 * null outside 1..kOpenEntryCount.
 */
#include "ui/openlogic.h"

#include <gtest/gtest.h>

#include "formats/formattable.h"
#include "testutil.h"

// The open dialog's entries, word for word.
TEST(OpenLogic, DialogEntries) {
  // Array index i holds entry i + 1, which is why the failure output prints i + 1 rather than i.
  const std::pair<const char*, const char*> entries[] = {
      {"Please select...",
       "*.kmz; *.kml; *.gpx; *.ov2; *.itn; *.wpt; *.trk; *.gpi; *.aba; *.nmea; *.sdf; *.rte; *.storage; *.asc; *.csv"},
      {"KMZ/KML files (Keyhole Markup Language)", "*.kmz; *.kml"},
      {"KMZ files (Keyhole Markup Language)", "*.kmz"},
      {"KML files (Keyhole Markup Language)", "*.kml"},
      {"GPS exchange format", "*.gpx"},
      {"TomTom Navigator overlay", "*.ov2"},
      {"TomTom Navigator itinerary", "*.itn"},
      {"Magellan MapSend files", "*.wpt; *.trk"},
      {"Magellan MapSend Waypoint/Route files", "*.wpt"},
      {"Magellan MapSend Track files", "*.trk"},
      {"Garmin Point of Interest (non encrypted files only)", "*.gpi"},
      {"Palm Address Book files", "*.aba"},
      {"NMEA 0183 sentences files", "*.nmea"},
      {"SUUNTO Data files", "*.sdf"},
      {"Navigon MN6 files", "*.rte"},
      {"Navigon MN6 storage files", "*.storage"},
      {"Navigon MN5 files", "*.rte"},
      {"Navigon MN4 files", "*.rte"},
      {"iGO (comma delimited)", "*.asc"},
      {"Garmin POI, Magellan POI, Route66, Navman (comma delim.)", "*.csv"},
  };
  // The vector and the constant are both checked against this table, so adding an entry means
  // changing all three together.
  ASSERT_EQ(OpenEntries().size(), std::size(entries));
  ASSERT_EQ(static_cast<int>(OpenEntries().size()), kOpenEntryCount);
  for (size_t i = 0; i < std::size(entries); ++i) {
    EXPECT_STREQ(OpenEntries()[i].Name, entries[i].first) << i + 1;
    EXPECT_STREQ(OpenEntries()[i].Mask, entries[i].second) << i + 1;
  }
  // Each entry past the first has its reader; the first picks one by the extension.
  EXPECT_EQ(OpenEntry(1)->Reader, nullptr);
  // Entries 2 through 20 each need a non-null reader, since choosing one of them names the format
  // outright.
  for (int e = 2; e <= kOpenEntryCount; ++e) EXPECT_NE(OpenEntry(e)->Reader, nullptr) << e;
  // Both 0 and 21 fall just outside the 1-based range 1..20, so both must give null rather than an
  // entry.
  EXPECT_EQ(OpenEntry(0), nullptr);
  EXPECT_EQ(OpenEntry(21), nullptr);
}

TEST(OpenLogic, ExtensionTableAndLowerCasing) {
  struct Case { const char* name; int entry; };
  // The shared extensions show how ties are settled. .rte is masked by entries 15, 17 and 18, so
  // it maps to 1 and the reader is chosen later. .wpt and .trk go to the single-type entries 9 and
  // 10, not the combined entry 8. An unknown .xyz also falls back to 1.
  const Case cases[] = {
      {"/a/track.GPX", 5}, {"x.kmz", 3}, {"x.KML", 4}, {"x.ov2", 6}, {"x.itn", 7}, {"x.wpt", 9},
      {"x.trk", 10}, {"x.gpi", 11}, {"x.aba", 12}, {"x.nmea", 13}, {"x.sdf", 14},
      {"x.storage", 16}, {"x.asc", 19}, {"x.csv", 20}, {"route.rte", 1}, {"points.xyz", 1},
  };
  // Case is folded before the lookup: "/a/track.GPX" gives ".gpx", which maps to entry 5.
  for (const Case& c : cases) EXPECT_EQ(EntryForExtension(LowerExtension(c.name)), c.entry) << c.name;
  // The dot in the directory name is not taken as an extension, because the last path component
  // has no dot.
  EXPECT_EQ(LowerExtension("/dir.d/noext"), "");
}

TEST(OpenLogic, RteUnderEntryOneGivesTheDirectOpenNotice) {
  ScratchDir d;
  WriteFileBytes(d.file("route.rte"), "x");
  // Under entry 1 an .rte file cannot be matched to one Navigon reader, so the outcome carries the
  // extension for a notice instead of a load.
  TOpenOutcome o = OpenFileAs(d.file("route.rte"), 1);
  EXPECT_EQ(o.kind, TOpenOutcome::DirectOpenNotice);
  EXPECT_EQ(DirectOpenInstruction(o.extension), "Direct Open is not supported for \".rte\" files");
  // A path that was never written and has no extension gives Nothing, even under a concrete entry.
  EXPECT_EQ(OpenFileAs(d.file("noext"), 5).kind, TOpenOutcome::Nothing);
}

TEST(OpenLogic, MessagesByReaderAndCode) {
  struct Case { int entry; int result; const char* file; const char* message; };
  // One code can mean different things per reader. -20 is a version, encryption or type error for
  // entries 9, 11 and 14, and -21 is a ZIP or type mismatch for entries 2, 8 and 10. A null
  // message means none is shown; this covers the positive codes and some negative ones.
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
    // An empty optional tells the caller to show nothing for that entry and code.
    auto m = OpenMessage(c.entry, c.result, c.file);
    if (c.message) {
      ASSERT_TRUE(m.has_value()) << c.entry << " " << c.result;
      EXPECT_EQ(*m, c.message);
    } else {
      EXPECT_FALSE(m.has_value()) << c.entry << " " << c.result;
    }
  }
}
