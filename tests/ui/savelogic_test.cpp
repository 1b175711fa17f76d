#include "ui/savelogic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "testutil.h"

#include <filesystem>

namespace {

class SaveLogicTest : public ::testing::Test {
 protected:
  THeadlessTreeHost host;
  ITreeHost* prev = nullptr;
  ScratchDir dir;
  void SetUp() override {
    prev = SetTreeHost(&host);
    TTreeNode* n = host.Waypoints.Items.AddChild(nullptr, "W");
    n->Data = new TGeoItem;
  }
  void TearDown() override {
    SetWriterHook(nullptr);
    delete host.Waypoints.Items.GetFirstNode()->Data;
    host.Waypoints.Items.Clear();
    SetTreeHost(prev);
  }
};

}  // namespace

TEST(SaveLogic, DefaultExtensionsAndWarnings) {
  EXPECT_EQ(SaveTargetName("/d/trip", 2, 1), "/d/trip.gpx");
  EXPECT_EQ(SaveTargetName("/d/trip.txt", 2, 1), "/d/trip.txt");
  EXPECT_EQ(SaveTargetName("/d/trip", 1, 1), "/d/trip.kmz");
  EXPECT_EQ(SaveTargetName("/d/trip", 1, 2), "/d/trip.kml");
  EXPECT_EQ(SaveTargetName("/d.x/trip", 9, 2), "/d.x/trip.rte");
  EXPECT_EQ(SaveTargetName("/d/trip", 12, 1), "/d/trip.xls");
  ASSERT_TRUE(SaveWarning(4, 2, 0));
  EXPECT_EQ(SaveWarning(4, 2, 0)->instruction, "Only the first route will be saved.");
  EXPECT_FALSE(SaveWarning(4, 1, 5));
  EXPECT_EQ(SaveWarning(8, 0, 2)->instruction, "Only the first track will be saved.");
  EXPECT_FALSE(SaveWarning(2, 9, 9));
  EXPECT_EQ(OutputFormat(3)->icons[1], 1);
  EXPECT_EQ(OutputFormat(12)->entries[0].mask, std::string("*.xls"));
  EXPECT_EQ(OutputFormat(13), nullptr);
}

TEST_F(SaveLogicTest, FailedWriterLeavesTheOldFileUntouched) {
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old contents");
  SetWriterHook([](const TOutDocument&, TOutFile& f, int, int) {
    f.Create("half");  // a writer that made a partial file, then failed
    return 0;
  });
  EXPECT_EQ(SaveOutput(target, 2, 1).value_or(""), "Cannot save file");
  EXPECT_EQ(ReadFileBytes(target), "old contents");
  // Nothing else is left in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(SaveLogicTest, SuccessfulWriterReplacesTheTargetAndKeepsItsMode) {
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old");
  chmod(target.c_str(), 0640);
  std::string seen;
  SetWriterHook([&](const TOutDocument&, TOutFile& f, int tag, int entry) {
    seen = f.TargetName();
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(entry, 2);
    f.Create("new");
    return 1;
  });
  EXPECT_FALSE(SaveOutput(target, 9, 2).has_value());
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_EQ(seen, target);
  struct stat st{};
  stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SaveLogicTest, ReadOnlyTargetCannotBeOverwritten) {
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old");
  chmod(target.c_str(), 0444);
  SetWriterHook([](const TOutDocument&, TOutFile& f, int, int) {
    f.Create("new");
    return 1;
  });
  EXPECT_EQ(SaveOutput(target, 2, 1).value_or(""), "The specified file already exists and cannot be overwritten.");
  EXPECT_EQ(ReadFileBytes(target), "old");
  // A folder of that name is no file to replace either.
  std::filesystem::create_directory(dir.file("d.gpx"));
  EXPECT_TRUE(SaveOutput(dir.file("d.gpx"), 2, 1).has_value());
}

TEST_F(SaveLogicTest, KmlFailureTextsAndNoFileMade) {
  const std::string target = dir.file("a.kmz");
  SetWriterHook([](const TOutDocument&, TOutFile&, int, int) { return -1; });
  EXPECT_EQ(SaveOutput(target, 1, 1).value_or(""), "Cannot compress KMZ file");
  SetWriterHook([](const TOutDocument&, TOutFile&, int, int) { return 0; });
  EXPECT_EQ(SaveOutput(target, 1, 1).value_or(""), "Cannot save KML file");
  // A writer that succeeds without making a file leaves an existing target as it was.
  WriteFileBytes(target, "old");
  SetWriterHook([](const TOutDocument&, TOutFile&, int, int) { return 1; });
  EXPECT_FALSE(SaveOutput(target, 1, 1).has_value());
  EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST_F(SaveLogicTest, WriterSeesTheOutputDocument) {
  int waypoints = -1;
  SetWriterHook([&](const TOutDocument& doc, TOutFile& f, int, int) {
    waypoints = static_cast<int>(doc.Waypoints.size());
    f.Create("x");
    return 1;
  });
  EXPECT_FALSE(SaveOutput(dir.file("x.gpx"), 2, 1).has_value());
  EXPECT_EQ(waypoints, 1);
  EXPECT_EQ(GeoXmlMod, nullptr);
}

TEST_F(SaveLogicTest, NewFileThatCannotBeMadeIsAWriteFailure) {
  // No file of that name exists, so the "already exists" text would be false; the writer's
  // own failure text is given and no writer runs against a folder that takes no file.
  bool called = false;
  SetWriterHook([&](const TOutDocument&, TOutFile&, int, int) {
    called = true;
    return 1;
  });
  struct Case {
    int tag;
    const char* name;
    const char* failure;
  };
  const Case cases[] = {{2, "missing/trip.gpx", "Cannot save file"},
                        {1, "missing/earth.kml", "Cannot save KML file"},
                        {12, "missing/sheet.xls", "Cannot save file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(CanReplace(dir.file(c.name)));
    EXPECT_EQ(SaveOutput(dir.file(c.name), c.tag, 1).value_or(""), c.failure);
  }
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}
