// The Open button: the dialog's entries, which reader runs, the messages, and what the window
// shows afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>

#include "document/geoxml.h"
#include "formats/frame.h"
#include "pumpevents.h"
#include "testutil.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"
#include "formats/formattable.h"
#include "ui/openlogic.h"

namespace {

const char kGpx[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    " <wpt lat=\"47.5\" lon=\"8.25\"><ele>410</ele><name>Bridge</name></wpt>\n"
    " <trk><name>Walk</name><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"/><trkpt lat=\"47.2\" lon=\"8.2\"/></trkseg></trk>\n"
    "</gpx>\n";

TTreeNode* FindNode(TTreeView& Tree, const std::string& Text) {
  for (int i = 0, n = Tree.Items.Count(); i < n; ++i)
    if (Tree.Items.Item(i)->Text() == Text) return Tree.Items.Item(i);
  return nullptr;
}

class OpenCommand : public ::testing::Test {
 protected:
  TScriptedDialogs dialogs;
  TScriptedFileDialogs files;
  ScratchDir dir;
  TMainForm form;

  void SetUp() override { form.show(); }

  // Chooses Name under Entry in the open dialog and clicks Open.
  void Open(const std::string& Name, int Entry) {
    files.Answers.push_back({true, Name, Entry});
    form.OpenBt->click();
  }
  std::string Gpx(const std::string& Name) {
    const std::string path = dir.file(Name);
    WriteFileBytes(path, kGpx);
    return path;
  }
  // A loaded file with its waypoint selected, as a user would leave it.
  void LoadAndSelectWaypoint() {
    Open(Gpx("before.gpx"), 5);
    ASSERT_TRUE(dialogs.Calls.empty());
    TTreeNode* w = FindNode(form.InputTree(), "Bridge");
    ASSERT_NE(w, nullptr);
    form.InputTree().SetSelected(w);
    ASSERT_TRUE(form.AddAllBt->isEnabled());
    dialogs.Calls.clear();
    form.WaitPanel->hide();  // as the idle handler does
  }
  void ExpectNotBusy() {
    EXPECT_TRUE(form.OpenBt->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
};

TEST_F(OpenCommand, DialogOffersTheTwentyEntriesAndKeepsTheLastOne) {
  form.OpenBt->click();  // cancelled
  ASSERT_EQ(files.Calls.size(), 1u);
  const auto& call = files.Calls[0];
  EXPECT_EQ(call.Kind, TFileDialogKind::Open);
  EXPECT_EQ(call.FilterIndex, 1);
  ASSERT_EQ(call.Types.size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(call.Types[i].Name, OpenEntries()[i].Name);
    EXPECT_EQ(call.Types[i].Mask, OpenEntries()[i].Mask);
  }
  EXPECT_TRUE(dialogs.Calls.empty());
  EXPECT_TRUE(form.WaitPanel->isHidden());  // a cancel never enters the busy state

  Open(Gpx("a.gpx"), 17);  // read as MN5: whatever that reader says, the entry is remembered
  dialogs.Calls.clear();
  form.OpenBt->click();
  ASSERT_EQ(files.Calls.size(), 3u);
  EXPECT_EQ(files.Calls[2].FilterIndex, 17);
}

TEST_F(OpenCommand, UpperCaseExtensionUnderTheFirstEntryOpensAsGpx) {
  Open(Gpx("track.GPX"), 1);
  EXPECT_TRUE(dialogs.Calls.empty());
  TTreeNode* root = form.InputTree().Items.GetFirstNode();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(form.TreeView->isExpanded(form.TreeView->model()->index(0, 0)));
  EXPECT_NE(FindNode(form.InputTree(), "Bridge"), nullptr);
  EXPECT_NE(FindNode(form.InputTree(), "Walk (1 segment)"), nullptr);
  EXPECT_EQ(FileInfo.Name, "track.GPX");
  ExpectNotBusy();
  EXPECT_TRUE(form.WaitPanel->isVisible());  // until the application next goes idle
}

// The item information must describe the new tree at once: the stale text and buttons of the
// old file's item go, and a selection made in the new tree shows without further ado.
TEST_F(OpenCommand, SuccessRefreshesTheItemInformationAfterLeavingTheBusyState) {
  LoadAndSelectWaypoint();
  ASSERT_TRUE(form.CmtMemo->toPlainText().startsWith("Name: Bridge"));
  Open(Gpx("second.gpx"), 5);
  EXPECT_TRUE(dialogs.Calls.empty());
  EXPECT_EQ(form.FInNode, nullptr);
  EXPECT_TRUE(form.CmtMemo->toPlainText().isEmpty());
  EXPECT_FALSE(form.AddItemBt->isEnabled());
  EXPECT_FALSE(form.AddAllBt->isEnabled());
  ExpectNotBusy();
  form.InputTree().SetSelected(FindNode(form.InputTree(), "Walk (1 segment)"));
  EXPECT_TRUE(form.CmtMemo->toPlainText().startsWith("Name: Walk"));
  EXPECT_TRUE(form.AddItemBt->isEnabled());
}

TEST_F(OpenCommand, NoticesErrorsAndSilentEnds) {
  LoadAndSelectWaypoint();
  TTreeNode* root = form.InputTree().Items.GetFirstNode();
  struct Case {
    const char* file;  // in the scratch folder; made unless missing
    int entry;
    bool make;
    const char* instruction;  // nullptr: no dialog at all
    const char* content;
    int icon;
  };
  const Case cases[] = {
      {"route.rte", 1, true, "Direct Open is not supported for \".rte\" files", kDirectOpenContent, tdiInformation},
      {"points.XYZ", 1, true, "Direct Open is not supported for \".xyz\" files", kDirectOpenContent, tdiInformation},
      {"noextension", 1, true, nullptr, "", 0},
      {"noextension", 5, true, nullptr, "", 0},
      {"dotted.dir/plain", 5, false, nullptr, "", 0},
      {"missing.gpx", 1, false, "Error, File not found", "", tdiError},
      {"missing.gpx", 5, false, "Error, File not found", "", tdiError},
      {"notgpx.gpx", 5, true, "Error, Unknown file format", "", tdiError},
      {"broken.gpx", 1, true, "Error, File invalid or corrupt", "", tdiError},
      {"v35.trk", 10, true, "Error, File version not supported", "", tdiError},
      {"v35.trk", 8, true, "Error, File version not supported", "", tdiError},
      {"v35.trk", 1, true, "Error, File version not supported", "", tdiError},
  };
  // A MapSend track of a version the reader does not know.
  const std::string v35 = std::string("\x0D" "4D533335 MS35" "\x02\0\0\0" "\x01T", 20) + std::string(4, '\0');
  auto bytesOf = [&](const std::string& Name) -> std::string {
    if (Name == "notgpx.gpx") return "<kml><Document/></kml>";
    if (Name == "broken.gpx") return "<gpx><wpt";
    if (Name == "v35.trk") return v35;
    return "x";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.Calls.clear();
    form.WaitPanel->hide();  // as the idle handler does
    const std::string path = dir.file(c.file);
    if (c.make) WriteFileBytes(path, bytesOf(c.file));
    Open(path, c.entry);
    if (!c.instruction) {
      EXPECT_TRUE(dialogs.Calls.empty());
      EXPECT_TRUE(form.WaitPanel->isHidden());  // never busy
    } else {
      ASSERT_EQ(dialogs.Calls.size(), 1u);
      EXPECT_EQ(dialogs.Calls[0].Instruction, c.instruction);
      EXPECT_EQ(dialogs.Calls[0].Content, c.content);
      EXPECT_EQ(dialogs.Calls[0].Buttons, tdOk);
      EXPECT_EQ(dialogs.Calls[0].Icon, c.icon);
      EXPECT_EQ(dialogs.Calls[0].Title, "Trackmill");
    }
    // Nothing replaced the tree the user was looking at.
    EXPECT_EQ(form.InputTree().Items.GetFirstNode(), root);
    EXPECT_EQ(form.FInNode, FindNode(form.InputTree(), "Bridge"));
    ExpectNotBusy();
  }
}

// The encoding a file declares decides how its names show; one that cannot be read is an error.
TEST_F(OpenCommand, DeclaredEncodingsShowTheirNamesOrAnError) {
  const auto file = [this](const char* Name, const char* Encoding, const std::string& Body) {
    const std::string path = dir.file(Name);
    WriteFileBytes(path, std::string("<?xml version=\"1.0\" encoding=\"") + Encoding + "\"?>\n" + Body);
    return path;
  };
  const std::string gpx =
      "<gpx><wpt lat=\"55.75\" lon=\"37.62\"><name>\xCC\xEE\xF1\xEA\xE2\xE0</name></wpt></gpx>";
  const std::string kml = "<kml><Placemark><name>\xCC\xEE\xF1\xEA\xE2\xE0</name></Placemark></kml>";
  for (const std::string& path :
       {file("moscow.gpx", "windows-1251", gpx), file("moscow.kml", "windows-1251", kml)}) {
    SCOPED_TRACE(path);
    dialogs.Calls.clear();
    Open(path, 1);
    EXPECT_TRUE(dialogs.Calls.empty());
    EXPECT_NE(FindNode(form.InputTree(), "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"), nullptr);
  }
  const struct {
    std::string path;
    const char* instruction;
  } refused[] = {
      {file("unknown.gpx", "x-no-such-charset", gpx), "Error, File invalid or corrupt"},
      {file("unknown.kml", "x-no-such-charset", kml), "Error, Cannot convert to ANSI format"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    dialogs.Calls.clear();
    Open(c.path, 1);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Instruction, c.instruction);
    ExpectNotBusy();
  }
}

TEST_F(OpenCommand, DirectOpenNoticeRefreshesTheInformationOfTheKeptTree) {
  LoadAndSelectWaypoint();
  WriteFileBytes(dir.file("route.rte"), "x");
  Open(dir.file("route.rte"), 1);
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_TRUE(form.CmtMemo->toPlainText().startsWith("Name: Bridge"));
  EXPECT_TRUE(form.AddItemBt->isEnabled());
  EXPECT_TRUE(form.AddAllBt->isEnabled());
}

// A reader that raises half-way: its records are freed (the sanitizer build checks), the error
// is shown, the old tree stays and the window is usable again.
TEST_F(OpenCommand, ReaderExceptionIsReportedAndTheOldTreeStays) {
  LoadAndSelectWaypoint();
  // What the tree holds, never where: node blocks hand freed places to the next nodes.
  auto outline = [this] {
    std::vector<std::string> r;
    const TTreeNodes& items = form.InputTree().Items;
    for (int i = 0; i < items.Count(); ++i) {
      const TTreeNode* n = items.Item(i);
      r.push_back(std::to_string(n->Level()) + " " + n->Text() + (n->Data ? " | " + n->Data->Name : ""));
    }
    return r;
  };
  const std::vector<std::string> before = outline();
  ASSERT_NE(std::find(before.begin(), before.end(), "2 Name: before.gpx"), before.end());
  const std::string bad = dir.file("bad.ov2");
  WriteFileBytes(bad, "\x02\x03");
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* instruction;
  };
  const Case cases[] = {
      {"runtime_error", [] { throw std::runtime_error("Malformed record"); }, "Error, Malformed record"},
      {"truncated", [] { throw TruncatedFile(); }, nullptr},
      {"not std", [] { throw 42; }, "Error, unexpected failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.Calls.clear();
    form.OpenFileRunner = [&c](const std::string& FileName, int) -> TOpenOutcome {
      RunReader(FileName, "Test", [&c](TReaderContext& ctx) -> TReaderResult {
        ctx.MakeRoot();
        for (int i = 0; i < 3; ++i) ctx.AddItem(ctx.Group("waypoints"), "wpt", kPoint, skWaypoint);
        c.fail();
        return rrOk;
      });
      return {};
    };
    Open(bad, 6);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    if (c.instruction) EXPECT_EQ(dialogs.Calls[0].Instruction, c.instruction);
    EXPECT_EQ(dialogs.Calls[0].Instruction.rfind("Error, ", 0), 0u);
    EXPECT_EQ(dialogs.Calls[0].Icon, tdiError);
    ASSERT_EQ(outline(), before);
    ASSERT_NE(form.FInNode, nullptr);
    EXPECT_EQ(form.FInNode->Text(), "Bridge");
    EXPECT_EQ(form.FInNode->Data->Name, "Bridge");
    EXPECT_EQ(form.FInNode->Data->Kind, kPoint);
    ExpectNotBusy();
    EXPECT_FALSE(form.AddItemBt->isEnabled());
    EXPECT_FALSE(form.AddAllBt->isEnabled());
  }
  form.OpenFileRunner = nullptr;
  // The window still opens files.
  dialogs.Calls.clear();
  Open(Gpx("after.gpx"), 5);
  EXPECT_TRUE(dialogs.Calls.empty());
  const std::vector<std::string> after = outline();
  EXPECT_NE(after, before);
  EXPECT_NE(std::find(after.begin(), after.end(), "2 Name: after.gpx"), after.end());
}

// The buttons the busy state took stay off after a failed open until the user picks another
// item; the memo keeps the text it had.
TEST_F(OpenCommand, AfterAFailedOpenTheAddButtonsWaitForAnotherSelection) {
  LoadAndSelectWaypoint();
  Open(dir.file("missing.gpx"), 5);
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_FALSE(form.AddItemBt->isEnabled());
  EXPECT_FALSE(form.AddAllBt->isEnabled());
  EXPECT_TRUE(form.CmtMemo->toPlainText().startsWith("Name: Bridge"));
  form.InputTree().SetSelected(FindNode(form.InputTree(), "Walk (1 segment)"));
  EXPECT_TRUE(form.AddItemBt->isEnabled());
  EXPECT_FALSE(form.AddAllBt->isEnabled());
  form.InputTree().SetSelected(FindNode(form.InputTree(), "Bridge"));
  EXPECT_TRUE(form.AddItemBt->isEnabled());
  EXPECT_TRUE(form.AddAllBt->isEnabled());
}

// The window's own dialog is a non-native QFileDialog given these entries: each must show
// its files whatever the case of their extension, and hide the others.
TEST(OpenDialogFilters, MatchExtensionsWhateverTheirCase) {
  ScratchDir dir;
  for (const char* name : {"track.GPX", "Route.Rte", "places.kmz", "notes.txt"}) WriteFileBytes(dir.file(name), "x");
  QStringList filters;
  for (const TOpenEntry& e : OpenEntries()) filters << QString::fromStdString(NameFilterOf({e.Name, e.Mask}));
  QFileDialog d;
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setFileMode(QFileDialog::ExistingFile);
  d.setNameFilters(filters);
  auto* model = d.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  d.setDirectory(QString::fromStdString(dir.path()));
  ASSERT_TRUE(loaded.wait(5000) || loaded.count() > 0);
  // Files the filter hides are left out of the model altogether.
  auto shown = [&](const char* name) {
    const QModelIndex parent = model->index(QString::fromStdString(dir.path()));
    for (int r = 0; r < model->rowCount(parent); ++r)
      if (model->index(r, 0, parent).data().toString() == name) return true;
    return false;
  };
  struct Case {
    int entry;
    std::vector<const char*> visible, hidden;
  };
  const Case cases[] = {
      {1, {"track.GPX", "Route.Rte", "places.kmz"}, {"notes.txt"}},
      {5, {"track.GPX"}, {"Route.Rte", "places.kmz", "notes.txt"}},
      {15, {"Route.Rte"}, {"track.GPX"}},
      {3, {"places.kmz"}, {"track.GPX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    d.selectNameFilter(filters[c.entry - 1]);
    EXPECT_EQ(d.selectedNameFilter(), filters[c.entry - 1]);
    // The model filters on its own thread's time; a loaded machine needs more than one turn.
    PumpUntil([&] {
      for (const char* n : c.visible)
        if (!shown(n)) return false;
      for (const char* n : c.hidden)
        if (shown(n)) return false;
      return true;
    });
    for (const char* n : c.visible) EXPECT_TRUE(shown(n)) << n;
    for (const char* n : c.hidden) EXPECT_FALSE(shown(n)) << n;
  }
}

}  // namespace
