#include "ui/savelogic.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "document/geoxml.h"
#include "document/headlesshost.h"
#include "document/outdoc.h"
#include "formats/formats.h"
#include "headlesstest.h"
#include "platform/xlsreader.h"
#include "testutil.h"
#include "ui/copyrules.h"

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

// The output formats, word for word: button, tab icons, dialog entries.
TEST(SaveLogic, FormatTable) {
  struct Row {
    const char* button;
    int icons[3];
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Row rows[] = {
      {"GoogleEarthBt", {0, 0, 0},
       {{"KMZ files (Keyhole Markup Language)", "*.kmz"}, {"KML files (Keyhole Markup Language)", "*.kml"}}},
      {"GpsGpxBt", {0, 0, 0}, {{"GPS exchange format", "*.gpx"}}},
      {"TomTomOv2Bt", {0, 1, 1}, {{"TomTom Navigator overlay", "*.ov2"}}},
      {"TomTomItnBt", {1, 0, 1}, {{"TomTom Navigator itinerary", "*.itn"}}},
      {"MapSendWptBt", {0, 0, 1}, {{"Magellan MapSend Waypoint/Route files", "*.wpt"}}},
      {"MapSendTrkBt", {1, 1, 0}, {{"Magellan MapSend Track files", "*.trk"}}},
      {"SuuntoWptBt", {0, 1, 1}, {{"SUUNTO Waypoint files", "*.sdf"}}},
      {"SuuntoTrkBt", {1, 1, 0}, {{"SUUNTO Track files", "*.sdf"}}},
      {"NavigonBt", {0, 1, 1},
       {{"Navigon MN6 files", "*.rte"}, {"Navigon MN5 files", "*.rte"}, {"Navigon MN4 files", "*.rte"}}},
      {"IgoBt", {0, 1, 1}, {{"iGO (comma delimited)", "*.asc"}}},
      {"Route66Bt", {0, 1, 1}, {{"Garmin POI, Magellan POI, Route66, Navman (comma delim.)", "*.csv"}}},
      {"ExcelBt", {0, 1, 1}, {{"Microsoft Office Excel 97-2003", "*.xls"}}},
  };
  for (int tag = 1; tag <= kOutputFormatCount; ++tag) {
    SCOPED_TRACE(tag);
    const TOutputFormat* f = OutputFormat(tag);
    const Row& r = rows[tag - 1];
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->tag, tag);
    EXPECT_STREQ(f->button, r.button);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f->icons[i], r.icons[i]);
    ASSERT_EQ(f->entries.size(), r.entries.size());
    for (size_t e = 0; e < r.entries.size(); ++e) {
      EXPECT_EQ(f->entries[e].name, r.entries[e].first);
      EXPECT_EQ(f->entries[e].mask, r.entries[e].second);
    }
    EXPECT_NE(f->writer, nullptr);
  }
  EXPECT_EQ(OutputFormat(0), nullptr);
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
    EXPECT_EQ(ReplaceRefusal(dir.file(c.name)), std::nullopt);
    EXPECT_EQ(SaveOutput(dir.file(c.name), c.tag, 1).value_or(""), c.failure);
  }
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

namespace {

// The system's calls, each one noted as it is made.
class RecordedCalls : public ISaveCalls {
 public:
  struct Call {
    std::string what, name;
    int flags = 0, fd = -1;
  };
  std::vector<Call> calls;
  int Open(const char* Name, int Flags, unsigned Mode) override {
    const int fd = ISaveCalls::Open(Name, Flags, Mode);
    calls.push_back({"open", Name, Flags, fd});
    return fd;
  }
  int Fsync(int Fd) override {
    calls.push_back({"fsync", "", 0, Fd});
    return ISaveCalls::Fsync(Fd);
  }
  int Rename(const char* From, const char* To) override {
    calls.push_back({"rename", From, 0, -1});
    return ISaveCalls::Rename(From, To);
  }
};

// A rename the system refuses, as for a target on which the user has no say.
class RefusedRename : public ISaveCalls {
 public:
  int Rename(const char*, const char*) override {
    errno = EACCES;
    return -1;
  }
};

// Puts Calls in place for as long as it lives.
class UseCalls {
 public:
  explicit UseCalls(ISaveCalls* Calls) : previous_(SetSaveCalls(Calls)) {}
  ~UseCalls() { SetSaveCalls(previous_); }

 private:
  ISaveCalls* previous_;
};

}  // namespace

// The new file is made under a name nothing else holds (never opening what is there) and is
// on disk before it takes the target's place; then the rename itself is put on disk.
TEST_F(SaveLogicTest, TheNewFileIsMadeAfreshAndOnDiskBeforeTheRename) {
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old");
  SetWriterHook([](const TOutDocument&, TOutFile& f, int, int) {
    f.Create("new");
    return 1;
  });
  RecordedCalls rec;
  {
    UseCalls use(&rec);
    EXPECT_EQ(SaveOutput(target, 2, 1), std::nullopt);
  }
  EXPECT_EQ(ReadFileBytes(target), "new");
  const auto& c = rec.calls;
  ASSERT_FALSE(c.empty());
  ASSERT_EQ(c[0].what, "open");
  EXPECT_EQ(c[0].flags & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
  EXPECT_EQ(std::filesystem::path(c[0].name).parent_path(), std::filesystem::path(dir.path()));
  const auto rename = std::find_if(c.begin(), c.end(), [](const auto& k) { return k.what == "rename"; });
  ASSERT_NE(rename, c.end());
  EXPECT_EQ(rename->name, c[0].name);
  const auto syncOf = [](int Fd) {
    return [Fd](const RecordedCalls::Call& k) { return k.what == "fsync" && k.fd == Fd; };
  };
  EXPECT_NE(std::find_if(c.begin(), rename, syncOf(c[0].fd)), rename) << "not on disk before the rename";
  // After the rename: the folder, opened as one, is put on disk.
  const auto folder = std::find_if(rename, c.end(), [](const auto& k) { return k.what == "open"; });
  ASSERT_NE(folder, c.end());
  EXPECT_TRUE(folder->flags & O_DIRECTORY);
  EXPECT_NE(std::find_if(folder, c.end(), syncOf(folder->fd)), c.end());
}

// A rename that fails names the cause it has: a file of that name that could not be replaced,
// or otherwise a write failure like the others. The old file stays, nothing else is left.
TEST_F(SaveLogicTest, AFailedRenameNamesItsCause) {
  const std::string target = dir.file("trip.gpx");
  struct Case {
    const char* what;
    bool oldFile;        // a file of that name is there before the save
    bool refuse;         // the system refuses the rename
    bool folderAtName;   // while the writer runs, a folder with something in it takes the name
    std::string message;
  };
  const Case cases[] = {
      {"no file of that name", false, true, false, "Cannot write file \"" + target + "\""},
      {"a file that cannot be replaced", true, true, false, kCannotOverwrite},
      {"a folder that came in the meantime", false, false, true, kCannotOverwrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(target);
    if (c.oldFile) WriteFileBytes(target, "old");
    SetWriterHook([&](const TOutDocument&, TOutFile& f, int, int) {
      if (c.folderAtName) {
        std::filesystem::create_directory(target);
        WriteFileBytes(target + "/inside", "x");
      }
      f.Create("new");
      return 1;
    });
    RefusedRename refused;
    UseCalls use(c.refuse ? &refused : nullptr);
    bool written = true;
    EXPECT_EQ(SaveOutput(target, 2, 1, &written).value_or(""), c.message);
    EXPECT_FALSE(written);
    if (c.oldFile) EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(std::filesystem::exists(target), c.oldFile || c.folderAtName);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
    EXPECT_EQ(files, c.oldFile || c.folderAtName ? 1 : 0);
  }
  std::filesystem::remove_all(target);
}

// The new file that cannot be put on disk must not take the old one's place: a power cut
// after the rename could leave an empty target.
TEST_F(SaveLogicTest, AFailedSyncOfTheNewFileLeavesTheOldOne) {
  // Refuses to put the new file (the one made with O_EXCL) on disk, as a failing disk does.
  class RefusedSync : public ISaveCalls {
   public:
    int made = -1;
    int Open(const char* Name, int Flags, unsigned Mode) override {
      const int fd = ISaveCalls::Open(Name, Flags, Mode);
      if (Flags & O_EXCL) made = fd;
      return fd;
    }
    int Fsync(int Fd) override {
      if (Fd != made) return ISaveCalls::Fsync(Fd);
      errno = EIO;
      return -1;
    }
  } refused;
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old contents");
  SetWriterHook([](const TOutDocument&, TOutFile& f, int, int) {
    f.Create("new");
    return 1;
  });
  bool written = true;
  {
    UseCalls use(&refused);
    EXPECT_EQ(SaveOutput(target, 2, 1, &written).value_or(""), "Cannot write file \"" + target + "\"");
  }
  EXPECT_GE(refused.made, 0);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFileBytes(target), "old contents");
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"trip.gpx"});
}

// ---- the save path with the program's own writers ------------------------------------------

namespace {

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> r;
  size_t at = 0;
  while (at < Text.size()) {
    size_t end = Text.find('\n', at);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    r.push_back(line);
    at = end + 1;
  }
  return r;
}

// Output lists made by the copy rules: a waypoint, a route of two points and a track of two
// timed points, as a user leaves them before saving.
class SavePathTest : public ::testing::Test {
 protected:
  THeadlessTreeHost host;
  ITreeHost* prev = nullptr;
  ScratchDir dir;

  static TGeoItem Point(const char* Name, const char* Lat, const char* Lon, uint8_t SubKind) {
    TGeoItem r;
    r.Kind = kPoint;
    r.SubKind = SubKind;
    r.Name = Name;
    r.Coord = {Lat, Lon, "372"};
    return r;
  }
  // The new file a save is writing into beside the target; empty when there is none.
  std::string NewFileBeingWritten() {
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(".trackmill-", 0) == 0) return e.path().string();
    return {};
  }
  void SetUp() override {
    prev = SetTreeHost(&host);
    TCopyRules rules(host);
    TGeoItem pier = Point("Pier", "46.5", "6.6", skWaypoint);
    rules.AddOutputPoint(nullptr, &pier, 1);
    TGeoItem route;
    route.SubKind = skRoute;
    route.Name = "Crossing";
    TTreeNode* r = rules.AddOutputRoute(&route);
    for (TGeoItem p : {Point("P1", "46.4", "6.5", skRoutePoint), Point("P2", "46.3", "6.4", skRoutePoint)})
      rules.AddOutputPoint(r, &p, 2);
    TGeoItem track;
    track.SubKind = skTrack;
    track.Name = "Walk";
    TTreeNode* seg = rules.AddOutputSegment(rules.AddOutputTrack(&track), nullptr);
    int minute = 0;
    for (TGeoItem p : {Point("T1", "46.51", "6.61", skTrackPoint), Point("T2", "46.52", "6.62", skTrackPoint)}) {
      p.Time = {41000.5 + (minute++) / 1440.0, 0, true};
      rules.AddOutputPoint(seg, &p, 3);
    }
  }
  void TearDown() override {
    SetWriterHook(nullptr);
    for (TTreeView* t : {&host.Waypoints, &host.Routes, &host.Tracks}) DisposeTree(*t);
    TGeoXmlMod::ClearInputTree();
    SetTreeHost(prev);
  }
  std::vector<std::string> InputNames() {
    std::vector<std::string> r;
    const TTreeNodes& it = host.Input.Items;
    for (int i = 0; i < it.Count(); ++i) {
      const TTreeNode* n = it.Item(i);
      if (n->OwnedData() && n->Data->Kind == kPoint) r.push_back(n->Data->Name);
    }
    return r;
  }
  std::vector<std::string> Folder() {
    std::vector<std::string> r;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
};

}  // namespace

// Every output format and dialog entry through the save command and the real writer; the
// file is read back by its reader where the program has one, else by its first lines.
TEST_F(SavePathTest, EveryFormatAndEntryWritesTheTargetItNames) {
  using Names = std::vector<std::string>;
  struct Case {
    int tag, entry;
    const char* file;
    std::function<void(const std::string& Path, const std::string& Bytes)> check;
  };
  const Case cases[] = {
      {1, 1, "trip.kmz", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(b.substr(0, 4), std::string("PK\x03\x04", 4));
         ASSERT_EQ(ReadKmlFile(p), rrOk);
         // The route's legs and the track come back as lines of numbered points.
         EXPECT_EQ(InputNames(), (Names{"Pier", "P1", "P2", "Point 1", "Point 2", "Point 1", "Point 2"}));
       }},
      {1, 2, "trip.kml", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(b.rfind("<?xml", 0), 0u);
         ASSERT_EQ(ReadKmlFile(p), rrOk);
         // The route's legs and the track come back as lines of numbered points.
         EXPECT_EQ(InputNames(), (Names{"Pier", "P1", "P2", "Point 1", "Point 2", "Point 1", "Point 2"}));
       }},
      {2, 1, "trip.gpx", [&](const std::string& p, const std::string&) {
         ASSERT_EQ(ReadGpxFile(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier", "P1", "P2", "Point 1", "Point 2"}));  // track points unnamed
       }},
      {3, 1, "trip.ov2", [&](const std::string& p, const std::string&) {
         ASSERT_EQ(ReadOv2File(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier"}));
       }},
      {4, 1, "trip.itn", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(Lines(b)[0], "650000|4640000|P1|0|");
         ASSERT_EQ(ReadItnFile(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"P1", "P2"}));
       }},
      {5, 1, "trip.wpt", [&](const std::string& p, const std::string&) {
         ASSERT_EQ(ReadMapSendFile(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier", "P1", "P2"}));
       }},
      {6, 1, "trip.trk", [&](const std::string& p, const std::string&) {
         ASSERT_EQ(ReadMapSendFile(p), rrOk);
         EXPECT_EQ(InputNames().size(), 2u);
       }},
      {7, 1, "lake.sdf", [&](const std::string&, const std::string& b) {
         const Names l = Lines(b);
         ASSERT_GT(l.size(), 5u);
         EXPECT_EQ(l[2], "TYPE=5");
         EXPECT_EQ(l[4], "NAME=lake");
       }},
      {8, 1, "walk.sdf", [&](const std::string&, const std::string& b) {
         const Names l = Lines(b);
         ASSERT_GT(l.size(), 5u);
         EXPECT_EQ(l[2], "TYPE=28");
         EXPECT_EQ(l[4], "NAME=walk");
       }},
      {9, 1, "mn6.rte", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(Lines(b)[0], "[Pier|][0][10]|||6.60000|46.50000||");
         ASSERT_EQ(ReadNavigonMn6File(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier"}));
       }},
      {9, 2, "mn5.rte", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(Lines(b)[0], "-|-|-|-|-|Pier|-|-|-|-|-|6.60000|46.50000|-|-|6.60000|46.50000|");
         ASSERT_EQ(ReadNavigonMn5File(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier"}));
       }},
      {9, 3, "mn4.rte", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(Lines(b)[0], "-|-|-|-|Pier|-|-|-|-|-|6.60000|46.50000|-|");
         ASSERT_EQ(ReadNavigonMn4File(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier"}));
       }},
      {10, 1, "igo.asc", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(Lines(b)[0], "6.60000, 46.50000, \"Pier\"");
         ASSERT_EQ(ReadCsvFile(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier"}));
       }},
      {11, 1, "poi.csv", [&](const std::string& p, const std::string& b) {
         EXPECT_EQ(Lines(b)[0], "6.60000, 46.50000, \"Pier\"");
         ASSERT_EQ(ReadCsvFile(p), rrOk);
         EXPECT_EQ(InputNames(), (Names{"Pier"}));
       }},
      {12, 1, "sheet.xls", [&](const std::string&, const std::string& b) {
         TXlsView v = ReadXlsBytes(b);
         ASSERT_EQ(v.Error, "");
         EXPECT_EQ(v.At(1, 2)->Text, "Pier");
       }},
  };
  std::vector<std::string> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.tag) + "/" + std::to_string(c.entry));
    const std::string target = dir.file(c.file);
    EXPECT_EQ(SaveOutput(target, c.tag, c.entry), std::nullopt);
    made.push_back(c.file);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(Folder(), made);  // the target and nothing beside it
    c.check(target, ReadFileBytes(target));
  }
}

// A link put at the new file's name while the writer runs receives nothing, and the save
// reports a failure that names the target.
TEST_F(SavePathTest, ALinkAtTheNewFilesNameCannotRedirectTheSave) {
  const std::string victim = dir.file("victim.txt");
  WriteFileBytes(victim, "precious");
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old");
  std::string planted;
  SetWriterHook([&](const TOutDocument& Doc, TOutFile& File, int Tag, int Entry) {
    planted = NewFileBeingWritten();
    EXPECT_FALSE(planted.empty());
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim, planted);
    return OutputFormat(Tag)->writer(Doc, File, Entry);
  });
  EXPECT_EQ(SaveOutput(target, 2, 1).value_or(""), "Cannot write file \"" + target + "\"");
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_TRUE(std::filesystem::is_symlink(planted));  // not ours to remove
}

// A writer that refuses its data (a coordinate that is no number) leaves the old file as it
// was and nothing beside it.
TEST_F(SavePathTest, AFailingWriterLeavesTheOldTarget) {
  host.Waypoints.Items.GetFirstNode()->Data->Coord.Lat = "north";
  const std::string target = dir.file("pier.rte");
  WriteFileBytes(target, "old");
  EXPECT_EQ(SaveOutput(target, 9, 1).value_or(""), "Cannot save file");
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(Folder(), std::vector<std::string>{"pier.rte"});
}

// A disk that fills while a big file is written, part-way through: the writers stop, the
// message names the target, the old target stays byte for byte and nothing is left beside
// it. With room again the same save writes every point.
TEST_F(SavePathTest, ADiskThatFillsPartWayLeavesTheOldTarget) {
  TCopyRules rules(host);
  uint32_t seed = 1;
  std::string last;
  for (int i = 0; i < 2000; ++i) {
    // Names long enough that even the names alone outgrow the limit.
    TGeoItem p = Point("", "46.5", "6.6", skWaypoint);
    p.Name = "Waypoint " + std::to_string(i) + " on the long way round the lake";
    last = p.Name;
    // Text that does not compress away, so that the archive outgrows the limit too.
    for (int k = 0; k < 25; ++k) {
      seed = seed * 1103515245u + 12345u;
      p.Description += std::to_string(seed >> 8);
    }
    rules.AddOutputPoint(nullptr, &p, 1);
  }
  struct Case {
    int tag, entry;
    const char* file;
    TReaderResult (*read)(const std::string&);
  };
  const Case cases[] = {{2, 1, "big.gpx", ReadGpxFile},
                        {1, 2, "big.kml", ReadKmlFile},
                        {1, 1, "big.kmz", ReadKmlFile},
                        {3, 1, "big.ov2", ReadOv2File}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string target = dir.file(c.file);
    const std::string old(1000, 'o');
    WriteFileBytes(target, old);

    struct rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 100 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::optional<std::string> failure = SaveOutput(target, c.tag, c.entry);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(failure.value_or(""), "Cannot write file \"" + target + "\"");
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(Folder(), std::vector<std::string>{c.file});

    ASSERT_EQ(SaveOutput(target, c.tag, c.entry), std::nullopt);
    EXPECT_GT(ReadFileBytes(target).size(), small.rlim_cur);
    ASSERT_EQ(c.read(target), rrOk);
    const std::vector<std::string> names = InputNames();
    ASSERT_GE(names.size(), 2001u);
    EXPECT_EQ(names[2000], last);
    std::filesystem::remove(target);
  }
}

// The new file swapped for another while the writer runs: the name no longer holds the file
// made for the save, so nothing is renamed; the old target stays and the other file is left.
TEST_F(SavePathTest, ANewFileSwappedWhileWritingIsNotRenamed) {
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old");
  std::string swapped;
  SetWriterHook([&](const TOutDocument& Doc, TOutFile& File, int Tag, int Entry) {
    swapped = NewFileBeingWritten();
    EXPECT_FALSE(swapped.empty());
    std::filesystem::remove(swapped);
    WriteFileBytes(swapped, "someone else's");
    return OutputFormat(Tag)->writer(Doc, File, Entry);
  });
  EXPECT_EQ(SaveOutput(target, 2, 1).value_or(""), "Cannot write file \"" + target + "\"");
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(ReadFileBytes(swapped), "someone else's");
}

// Which kinds of item each format stores, found from what its writer makes of lists that
// hold one kind only. The save writes nothing when the lists hold no kind the format
// stores, and the old file stays as it was; otherwise it writes the file.
TEST_F(SavePathTest, EachFormatStoresTheKindsItsTabIconsShow) {
  struct Case {
    int tag, entry;
    const char* ext;
    int (*read)(const std::string&);  // nullptr: the Excel sheet
  };
  const Case cases[] = {{1, 2, ".kml", ReadKmlFile},        {2, 1, ".gpx", ReadGpxFile},
                        {3, 1, ".ov2", ReadOv2File},        {4, 1, ".itn", ReadItnFile},
                        {5, 1, ".wpt", ReadMapSendFile},    {6, 1, ".trk", ReadMapSendFile},
                        {7, 1, ".sdf", ReadSdfFile},        {8, 1, ".sdf", ReadSdfFile},
                        {9, 1, ".rte", ReadNavigonMn6File}, {10, 1, ".asc", ReadCsvFile},
                        {11, 1, ".csv", ReadCsvFile},       {12, 1, ".xls", nullptr}};
  ASSERT_EQ(std::size(cases), static_cast<size_t>(kOutputFormatCount));
  const char* const kinds[] = {"waypoints", "routes", "tracks"};
  for (const Case& c : cases) {
    for (int list = 1; list <= 3; ++list) {
      SCOPED_TRACE(std::to_string(c.tag) + " " + kinds[list - 1]);
      for (TTreeView* t : {&host.Waypoints, &host.Routes, &host.Tracks}) DisposeTree(*t);
      TCopyRules rules(host);
      if (list == 1) {
        TGeoItem w = Point("Probe", "12.5", "34.25", skWaypoint);
        rules.AddOutputPoint(nullptr, &w, 1);
      } else if (list == 2) {
        TTreeNode* r = rules.AddOutputRoute(nullptr);
        for (const char* n : {"R1", "R2"}) {
          TGeoItem p = Point(n, n[1] == '1' ? "12.5" : "12.75", "34.25", skRoutePoint);
          rules.AddOutputPoint(r, &p, 2);
        }
      } else {
        TTreeNode* seg = rules.AddOutputSegment(rules.AddOutputTrack(nullptr), nullptr);
        for (int minute = 0; minute < 2; ++minute) {
          TGeoItem p = Point("T", minute == 0 ? "12.5" : "12.75", "34.25", skTrackPoint);
          p.Time = {41000.5 + minute / 1440.0, 0, true};
          rules.AddOutputPoint(seg, &p, 3);
        }
      }

      // What the writer makes of it, read back: any point there is the item.
      const std::string probe = dir.path() + "/probe" + c.ext;
      TOutFile file(probe);
      const TOutDocument doc =
          BuildOutputDocument(host.Waypoints.Items, host.Routes.Items, host.Tracks.Items);
      ASSERT_NE(OutputFormat(c.tag)->writer(doc, file, c.entry), 0);
      bool stored = false;
      if (file.Made()) {
        WriteFileBytes(probe, file.Bytes());
        if (c.read) {
          stored = c.read(probe) == rrOk && !InputNames().empty();
          TGeoXmlMod::ClearInputTree();
        } else {
          const TXlsView v = ReadXlsBytes(file.Bytes());
          ASSERT_EQ(v.Error, "");
          stored = v.At(1, 0) != nullptr;
        }
        std::filesystem::remove(probe);
      }
      EXPECT_EQ(stored, OutputFormat(c.tag)->Stores(list));

      // The save of the same lists over an old file.
      const std::string target = dir.file(std::string("old") + c.ext);
      WriteFileBytes(target, "old");
      bool written = !stored;
      EXPECT_EQ(SaveOutput(target, c.tag, c.entry, &written), std::nullopt);
      EXPECT_EQ(written, stored);
      if (!stored) EXPECT_EQ(ReadFileBytes(target), "old");
      EXPECT_EQ(Folder(), std::vector<std::string>{std::string("old") + c.ext});
      std::filesystem::remove(target);
    }
  }
}

// A name that is a symbolic link: the file at the end of its chain of links is replaced as
// any target is (a new file made afresh in that file's own folder, on disk, renamed over it),
// and every link stays as it was. A chain that leads to no file, or to something other than
// a file, is refused with a text that says so and nothing is written anywhere.
TEST_F(SavePathTest, ALinkedNameReplacesTheFileItLeadsTo) {
  namespace fs = std::filesystem;
  const fs::path root(dir.path());
  // Every file and link under the scratch folder, with a link's text or a file's bytes.
  const auto tree = [&] {
    std::vector<std::string> r;
    for (auto& e : fs::recursive_directory_iterator(root)) {
      const std::string name = e.path().lexically_relative(root).string();
      if (e.is_symlink())
        r.push_back(name + " -> " + fs::read_symlink(e.path()).string());
      else if (e.is_regular_file())
        r.push_back(name + ": " + ReadFileBytes(e.path().string()).substr(0, 5));
      else
        r.push_back(name + "/");
    }
    std::sort(r.begin(), r.end());
    return r;
  };
  struct Case {
    const char* what;
    std::function<void()> make;  // the files and links; the name saved to is "in/trip.gpx"
    const char* replaced;        // the file written, or nullptr when the save is refused
    const char* refusal;
  };
  const auto file = [&](const char* Name, const char* Bytes = "old") {
    fs::create_directories((root / Name).parent_path());
    WriteFileBytes((root / Name).string(), Bytes);
  };
  const auto link = [&](const char* To, const char* Name) {
    fs::create_directories((root / Name).parent_path());
    fs::create_symlink(To, root / Name);
  };
  const Case cases[] = {
      {"an absolute link",
       [&] {
         file("real/data.gpx");
         link((root / "real/data.gpx").c_str(), "in/trip.gpx");
       },
       "real/data.gpx", nullptr},
      // Read from the link's folder, not the program's working folder.
      {"a relative link",
       [&] {
         file("real/data.gpx");
         link("../real/data.gpx", "in/trip.gpx");
       },
       "real/data.gpx", nullptr},
      {"a link of links, each relative to its own folder",
       [&] {
         file("c/deep/data.gpx");
         link("deep/data.gpx", "c/hop2");
         link("../c/hop2", "b/hop1");
         link("../b/hop1", "in/trip.gpx");
       },
       "c/deep/data.gpx", nullptr},
      {"a link through a linked folder",
       [&] {
         file("real/data.gpx");
         link("real", "alias");
         link("../alias/data.gpx", "in/trip.gpx");
       },
       "real/data.gpx", nullptr},
      {"a link that points nowhere",
       [&] {
         fs::create_directories(root / "real");
         link("../real/gone.gpx", "in/trip.gpx");
       },
       nullptr, kLinkToNothing},
      {"a link through a missing folder", [&] { link("../nowhere/data.gpx", "in/trip.gpx"); }, nullptr, kLinkToNothing},
      {"a loop of links",
       [&] {
         link("b", "in/a");
         link("a", "in/b");
         link("a", "in/trip.gpx");
       },
       nullptr, kLinkToNothing},
      {"a link to a folder",
       [&] {
         file("real/data.gpx");
         link("../real", "in/trip.gpx");
       },
       nullptr, kLinkToNoFile},
      {"a link to a pipe",
       [&] {
         fs::create_directories(root / "real");
         mkfifo((root / "real/pipe").c_str(), 0644);
         link("../real/pipe", "in/trip.gpx");
       },
       nullptr, kLinkToNoFile},
      {"a link to a read-only file",
       [&] {
         file("real/data.gpx");
         chmod((root / "real/data.gpx").c_str(), 0444);
         link("../real/data.gpx", "in/trip.gpx");
       },
       nullptr, kCannotOverwrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    c.make();
    if (c.replaced) chmod((root / c.replaced).c_str(), 0640);
    std::vector<std::string> expected = tree();
    const std::string target = (root / "in/trip.gpx").string();

    RecordedCalls rec;
    std::optional<std::string> failure;
    bool written = false;
    {
      UseCalls use(&rec);
      failure = SaveOutput(target, 2, 1, &written);
    }
    EXPECT_EQ(ReplaceRefusal(target), c.refusal ? std::optional<std::string>(c.refusal) : std::nullopt);
    if (!c.replaced) {
      EXPECT_EQ(failure.value_or(""), c.refusal);
      EXPECT_FALSE(written);
      EXPECT_TRUE(rec.calls.empty());
      EXPECT_EQ(tree(), expected);  // nothing written, nothing left
      continue;
    }
    ASSERT_EQ(failure, std::nullopt);
    EXPECT_TRUE(written);
    // The new file was made in the replaced file's folder and renamed over that file.
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls[0].what, "open");
    EXPECT_EQ(fs::path(rec.calls[0].name).parent_path(), (root / c.replaced).parent_path());
    const std::string bytes = ReadFileBytes((root / c.replaced).string());
    ASSERT_EQ(ReadGpxFile(target), rrOk);  // read back through the link
    EXPECT_EQ(InputNames(), (std::vector<std::string>{"Pier", "P1", "P2", "Point 1", "Point 2"}));
    TGeoXmlMod::ClearInputTree();
    struct stat st{};
    ASSERT_EQ(stat((root / c.replaced).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the replaced file's bytes changed; every link reads as before.
    for (std::string& e : expected)
      if (e.rfind(std::string(c.replaced) + ": ", 0) == 0) e = std::string(c.replaced) + ": " + bytes.substr(0, 5);
    EXPECT_EQ(tree(), expected);
    EXPECT_NE(bytes, "old");
  }
}
