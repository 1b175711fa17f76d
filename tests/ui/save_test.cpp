// The format buttons and the save command of the window, with scripted dialogs and writers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>

#include "document/geoxml.h"
#include "testutil.h"
#include "ui/fakedialogs.h"
#include "ui/images.h"
#include "ui/mainform.h"
#include "ui/savelogic.h"

namespace {

// Remembers how many messages had been shown when the save dialog came up.
class FileDialogs : public TScriptedFileDialogs {
 public:
  // The reference must stay valid for as long as this object is used; SaveTest declares `dialogs`
  // before `files`, so `dialogs` is constructed first and destroyed last.
  explicit FileDialogs(TScriptedDialogs& Messages) : messages_(Messages) {}
  // Gets one entry per Execute: how many message dialogs had been shown at that moment. A test
  // compares it with 1 to prove a warning came before the save dialog opened.
  std::vector<size_t> MessagesBefore;
  // Notes the message count, then lets the scripted base answer from its queued Answers and record
  // the call.
  bool Execute(TFileDialogKind Kind, QWidget* Owner, const std::vector<TFileType>& Types, int& FilterIndex,
               std::string& FileName) override {
    MessagesBefore.push_back(messages_.Calls.size());
    return TScriptedFileDialogs::Execute(Kind, Owner, Types, FilterIndex, FileName);
  }

 private:
  TScriptedDialogs& messages_;
};

// One record per writer call: the format tag, the dialog entry and the target name the writer was
// handed.
struct TWrite {
  int tag, entry;
  std::string file;
};

// Each test gets a fresh window, scripted dialogs and an empty scratch folder; nothing real is
// written unless a test clears the writer hook.
class SaveTest : public ::testing::Test {
 protected:
  TScriptedDialogs dialogs;
  FileDialogs files{dialogs};
  TMainForm form;
  ScratchDir dir;
  std::vector<TWrite> writes;
  // Returned by the hook. 1 is success; the failure test sets 0 and -1, and each result, under
  // each tag, gets its own error text.
  int writerResult = 1;

  // The hook replaces every format's writer: it records the call, then fills the file with "new"
  // whatever the outcome. A successful save can therefore be checked by reading "new" back.
  void SetUp() override {
    form.show();
    SetWriterHook([this](const TOutDocument&, TOutFile& File, int Tag, int Entry) {
      writes.push_back({Tag, Entry, File.TargetName()});
      File.Create("new");
      return writerResult;
    });
  }
  // Clears the hook so that a later test starts with the program's own writers.
  void TearDown() override { SetWriterHook(nullptr); }

  // The last argument of AddOutputPoint, and of UpdateTabCaptions, names the list: 1 for
  // waypoints, 2 for routes, 3 for tracks.
  void AddWaypoint(const std::string& Name) {
    TGeoItem src;
    src.Kind = kPoint;
    src.SubKind = skWaypoint;
    src.Name = Name;
    src.Coord = {"52.5", "13.4", ""};  // a writer leaves out a point with no place
    form.AddOutputPoint(nullptr, &src, 1);
    form.UpdateTabCaptions(1);
  }
  // Gives the route one point with no name and no place; this is only enough to make the route
  // list non-empty.
  void AddRoute() {
    TGeoItem src;
    src.Kind = kPoint;
    src.SubKind = skRoutePoint;
    form.AddOutputPoint(form.AddOutputRoute(nullptr), &src, 2);
    form.UpdateTabCaptions(2);
  }
  void AddTrack() {
    TGeoItem src;
    src.Kind = kPoint;
    src.SubKind = skTrackPoint;
    form.AddOutputPoint(form.AddOutputSegment(form.AddOutputTrack(nullptr), nullptr), &src, 3);
    form.UpdateTabCaptions(3);
  }
  // Looks the button up by the object name held in the format table. A tag with no button gives
  // null, and clicking it would crash.
  QToolButton* FormatButton(int Tag) { return form.findChild<QToolButton*>(OutputFormat(Tag)->button); }
  // The format button is clicked first so that SaveBt carries that format's tag. Then one accepted
  // answer (name as typed, dialog entry) is queued for the save dialog the click opens.
  void Save(int Tag, const std::string& Typed, int Entry = 0) {
    FormatButton(Tag)->click();
    files.Answers.push_back({true, Typed, Entry});
    form.SaveBt->click();
  }
  // Sorted so that comparisons do not depend on the order in which the directory is listed.
  std::vector<std::string> Folder() {
    std::vector<std::string> r;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
};

// The lists are empty, so SaveBt is disabled and click() would do nothing. SaveBtClick is called
// directly to reach the no-data message, and the file dialog must never open.
TEST_F(SaveTest, NothingToSave) {
  FormatButton(2)->click();
  EXPECT_FALSE(form.SaveBt->isEnabled());
  form.SaveBtClick();
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_EQ(dialogs.Calls[0].Instruction, "No data to save.");
  EXPECT_EQ(dialogs.Calls[0].Content, kNoDataContent);
  EXPECT_EQ(dialogs.Calls[0].Buttons, tdOk);
  EXPECT_EQ(dialogs.Calls[0].Icon, tdiInformation);
  EXPECT_TRUE(files.Calls.empty());
}

TEST_F(SaveTest, FormatButtonsSetTheTabIcons) {
  const QList<QIcon>& icons = OutImages();
  AddTrack();
  // Each of the 12 formats in turn. The track added above keeps SaveBt enabled. Icons are compared
  // by cacheKey, which shows that the very image from OutImages was set, not just an equal-looking
  // one.
  for (int tag = 1; tag <= 12; ++tag) {
    SCOPED_TRACE(tag);
    FormatButton(tag)->click();
    EXPECT_EQ(TMainForm::Tag(form.SaveBt), tag);
    EXPECT_TRUE(form.SaveBt->isEnabled());
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(form.PageControl->tabIcon(i).cacheKey(), icons[OutputFormat(tag)->icons[i]].cacheKey()) << i;
  }
  // A sender without a format leaves the icons as they are.
  QObject none;
  // Tag 12 was the last format clicked, so its icons must still be on the tabs.
  form.FormatBtClick(&none);
  EXPECT_EQ(form.PageControl->tabIcon(1).cacheKey(), icons[OutputFormat(12)->icons[1]].cacheKey());
}

// Two routes and two tracks, so that formats holding a single route (4) or a single track (6, 8)
// warn; GPX (2) and Navigon (9) do not.
TEST_F(SaveTest, DialogEntriesAndOneItemWarnings) {
  AddRoute();
  AddRoute();
  AddTrack();
  AddTrack();
  struct Case {
    int tag;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {{4, "Only the first route will be saved."},
                        {6, "Only the first track will be saved."},
                        {8, "Only the first track will be saved."},
                        {2, nullptr},
                        {9, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Every case starts with empty records, so each count below belongs to that case alone.
    dialogs.Calls.clear();
    files.Calls.clear();
    files.MessagesBefore.clear();
    FormatButton(c.tag)->click();
    // No answer is queued, so the dialog returns as cancelled. FilterIndex must come in as 1,
    // which is the first entry.
    form.SaveBt->click();  // cancelled
    ASSERT_EQ(files.Calls.size(), 1u);
    EXPECT_EQ(files.Calls[0].Kind, TFileDialogKind::Save);
    EXPECT_EQ(files.Calls[0].FilterIndex, 1);
    const auto& entries = OutputFormat(c.tag)->entries;
    ASSERT_EQ(files.Calls[0].Types.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(files.Calls[0].Types[i].Name, entries[i].name);
      EXPECT_EQ(files.Calls[0].Types[i].Mask, entries[i].mask);
    }
    if (c.warning) {
      ASSERT_EQ(dialogs.Calls.size(), 1u);
      EXPECT_EQ(files.MessagesBefore[0], 1u);  // shown before the dialog
      EXPECT_EQ(dialogs.Calls[0].Instruction, c.warning);
      EXPECT_EQ(dialogs.Calls[0].Icon, tdiInformation);
    } else {
      EXPECT_TRUE(dialogs.Calls.empty());
    }
  }
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(Folder().empty());
}

// A typed name with no extension gets the chosen entry's one: tag 1 gives .kmz for entry 1 and
// .kml for entry 2. A typed extension such as ".txt" is kept as it is.
TEST_F(SaveTest, DefaultExtensionsAndEntries) {
  AddWaypoint("W");
  struct Case {
    int tag, entry;
    std::string typed, written;
  };
  const Case cases[] = {
      {2, 1, "trip", "trip.gpx"},       {2, 1, "trip.txt", "trip.txt"}, {1, 1, "earth", "earth.kmz"},
      {1, 2, "earth", "earth.kml"},     {9, 2, "nav", "nav.rte"},       {12, 1, "sheet", "sheet.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " " + std::to_string(c.tag));
    writes.clear();
    Save(c.tag, dir.file(c.typed), c.entry);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].tag, c.tag);
    EXPECT_EQ(writes[0].entry, c.entry);
    // The writer is told the name the file gets.
    EXPECT_EQ(writes[0].file, dir.file(c.written));
    EXPECT_EQ(ReadFileBytes(dir.file(c.written)), "new");
  }
  EXPECT_TRUE(dialogs.Calls.empty());
  // The six cases make six separate files, and nothing else (no temporary file) is left beside
  // them.
  EXPECT_EQ(Folder(), (std::vector<std::string>{"earth.kml", "earth.kmz", "nav.rte", "sheet.xls", "trip.gpx", "trip.txt"}));
  // After a save the buttons are enabled again and no busy cursor stays set.
  EXPECT_TRUE(form.OpenBt->isEnabled());
  EXPECT_TRUE(form.SaveBt->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The old bytes include CR LF and a control byte, so any rewrite, even a partial one, would show.
// Each failure must leave them exact and leave trip.gpx alone in the folder.
TEST_F(SaveTest, AFailedWriteLeavesTheOldFileAsItWas) {
  AddWaypoint("W");
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old contents\r\n\x01");
  struct Case {
    int tag, result;
    const char* message;
  };
  const Case cases[] = {{2, 0, "Error, Cannot save file"},
                        {1, 0, "Error, Cannot save KML file"},
                        {1, -1, "Error, Cannot compress KMZ file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    dialogs.Calls.clear();
    writerResult = c.result;
    // Every failure message gets the "Error, " prefix in front of the writer's text.
    Save(c.tag, target, 1);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Instruction, c.message);
    EXPECT_EQ(dialogs.Calls[0].Icon, tdiError);
    EXPECT_EQ(dialogs.Calls[0].Buttons, tdOk);
    EXPECT_EQ(ReadFileBytes(target), std::string("old contents\r\n\x01"));
    EXPECT_EQ(Folder(), std::vector<std::string>{"trip.gpx"});
    EXPECT_TRUE(form.OpenBt->isEnabled());
    EXPECT_TRUE(form.SaveBt->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// The read-only trip.gpx is the real target of "trip" under tag 2, so the save is refused before
// any writer runs.
TEST_F(SaveTest, TheReplaceCheckIsOnTheNameWritten) {
  AddWaypoint("W");
  // A read-only file under the name with the extension added: not replaced, nothing written.
  const std::string locked = dir.file("trip.gpx");
  WriteFileBytes(locked, "locked");
  chmod(locked.c_str(), 0444);
  Save(2, dir.file("trip"));
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_EQ(dialogs.Calls[0].Instruction, "Error, The specified file already exists and cannot be overwritten.");
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(ReadFileBytes(locked), "locked");

  // A file under the bare name typed is not the target and stays as it is.
  dialogs.Calls.clear();
  const std::string bare = dir.file("route");
  WriteFileBytes(bare, "bare");
  chmod(bare.c_str(), 0444);
  // The target here is route.gpx, which does not exist yet. The read-only bare file is no obstacle
  // and is left as it is.
  Save(2, bare);
  EXPECT_TRUE(dialogs.Calls.empty());
  EXPECT_EQ(ReadFileBytes(bare), "bare");
  EXPECT_EQ(ReadFileBytes(dir.file("route.gpx")), "new");
  // Gives the owner write permission back before the test ends.
  chmod(locked.c_str(), 0644);
  chmod(bare.c_str(), 0644);
}

// With the program's own writers: the file names the target, and a write that fails names
// the target too.
TEST_F(SaveTest, RealWritersNameTheTarget) {
  // Real writers from here on. The Suunto waypoint file (tag 7) puts the target's base name,
  // without extension, on its NAME line.
  SetWriterHook(nullptr);
  TGeoItem pier;
  pier.Kind = kPoint;
  pier.SubKind = skWaypoint;
  pier.Name = "Pier";
  pier.Coord = {"46.5", "6.6", "372"};
  form.AddOutputPoint(nullptr, &pier, 1);
  form.UpdateTabCaptions(1);
  Save(7, dir.file("lake"));
  EXPECT_TRUE(dialogs.Calls.empty());
  const std::string sdf = ReadFileBytes(dir.file("lake.sdf"));
  EXPECT_NE(sdf.find("\r\nNAME=lake\r\n"), std::string::npos) << sdf;
  EXPECT_EQ(Folder(), std::vector<std::string>{"lake.sdf"});

  // A file that cannot grow (as on a full disk): the old file stays, the message names it.
  const std::string target = dir.file("trip.gpx");
  WriteFileBytes(target, "old");
  // The file-size limit drops to 16 bytes. SIGXFSZ is ignored so that writing past the limit fails
  // with an error instead of killing the test process.
  struct rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  Save(2, target);
  // Limit and handler are restored right after the save, before any ASSERT could return early and
  // leave them in force.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  // The message quotes the full target path.
  EXPECT_EQ(dialogs.Calls[0].Instruction, "Error, Cannot write file \"" + target + "\"");
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(Folder(), (std::vector<std::string>{"lake.sdf", "trip.gpx"}));
}

// A format that stores none of the kinds in the lists writes nothing, leaves the old file
// byte for byte and says so; a format that stores them writes as usual.
TEST_F(SaveTest, AFormatThatStoresNoneOfTheItemsSaysNothingWasWritten) {
  // The only item is one timed track point. OV2 (3) and MapSend waypoints (5) store no tracks and
  // write nothing; MapSend tracks (6) do write.
  SetWriterHook(nullptr);
  TGeoItem point;
  point.Kind = kPoint;
  point.SubKind = skTrackPoint;
  point.Coord = {"46.5", "6.6", "372"};
  point.Time = {41000.5, 0, true};
  form.AddOutputPoint(form.AddOutputSegment(form.AddOutputTrack(nullptr), nullptr), &point, 3);
  form.UpdateTabCaptions(3);
  const std::string old = "old contents\r\n\x01";
  struct Case {
    int tag;
    const char* file;
    const char* content;  // nullptr: written, no message
  };
  const Case cases[] = {
      {3, "trip.ov2",
       "This file format can only store waypoints, and the output lists hold none. No file was written; an "
       "existing file of that name is left as it was."},
      {5, "trip.wpt",
       "This file format can only store waypoints and routes, and the output lists hold none. No file was "
       "written; an existing file of that name is left as it was."},
      {6, "trip.trk", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.Calls.clear();
    const std::string target = dir.file(c.file);
    WriteFileBytes(target, old);
    Save(c.tag, target);
    if (c.content) {
      ASSERT_EQ(dialogs.Calls.size(), 1u);
      EXPECT_EQ(dialogs.Calls[0].Instruction, "Nothing was saved.");
      EXPECT_EQ(dialogs.Calls[0].Content, c.content);
      EXPECT_EQ(dialogs.Calls[0].Buttons, tdOk);
      EXPECT_EQ(dialogs.Calls[0].Icon, tdiWarning);
      // The old file must be byte for byte the same, not rewritten empty.
      EXPECT_EQ(ReadFileBytes(target), old);
    } else {
      EXPECT_TRUE(dialogs.Calls.empty());
      EXPECT_NE(ReadFileBytes(target), old);
    }
    EXPECT_TRUE(form.OpenBt->isEnabled());
    EXPECT_TRUE(form.SaveBt->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(Folder(), (std::vector<std::string>{"trip.ov2", "trip.trk", "trip.wpt"}));
}

// A name that is a link to no file is refused with an error that says why (what the save
// writes and leaves through links is the save path's own test).
TEST_F(SaveTest, ALinkThatLeadsToNoFileIsReportedAsAnError) {
  namespace fs = std::filesystem;
  // Link targets are relative to the "in" folder. The first leads to a missing file in "real", the
  // second to the "real" folder itself.
  SetWriterHook(nullptr);
  AddWaypoint("Pier");
  fs::create_directories(dir.file("real"));
  fs::create_directories(dir.file("in"));
  struct Case {
    const char* link;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"in/lost.gpx", "../real/gone.gpx", "Error, The specified file is a link to a file that does not exist."},
      {"in/folder.gpx", "../real", "Error, The specified file is a link to something that is not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    dialogs.Calls.clear();
    // Each case uses its own link name, so nothing needs removing between cases.
    fs::create_symlink(c.to, dir.file(c.link));
    Save(2, dir.file(c.link));
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Instruction, c.message);
    EXPECT_EQ(dialogs.Calls[0].Icon, tdiError);
    // Nothing may appear where the links lead.
    EXPECT_TRUE(fs::is_empty(dir.file("real")));
    EXPECT_TRUE(form.OpenBt->isEnabled());
  }
}

// Two dialog calls: one cancelled with a name, one accepted with an empty name. Neither may write,
// show a message or create a file.
TEST_F(SaveTest, CancelledOrEmptyNameTouchesNothing) {
  AddWaypoint("W");
  FormatButton(2)->click();
  files.Answers.push_back({false, dir.file("x"), 0});
  form.SaveBt->click();
  files.Answers.push_back({true, "", 0});
  form.SaveBt->click();
  EXPECT_EQ(files.Calls.size(), 2u);
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(dialogs.Calls.empty());
  EXPECT_TRUE(Folder().empty());
}

}  // namespace
