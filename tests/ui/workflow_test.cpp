// One session in the window: two GPX files opened one after the other, items of both gathered
// in the output lists, one renamed, one deleted, the lists saved as GPX and the result read back.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "document/geoxml.h"
#include "formats/formats.h"
#include "formats/formatfixture.h"
#include "testutil.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"

namespace {

// Wraps a body in a GPX 1.1 document, so the two files differ only in their items.
std::string Gpx(const std::string& Body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         Body + "</gpx>";
}

// The first node of the input tree whose record has this name.
TTreeNode* InputNode(TMainForm& Form, const std::string& Name) {
  TTreeNodes& items = Form.InputTree().Items;
  for (int i = 0; i < items.Count(); ++i) {
    TTreeNode* n = items.Item(i);
    // Only nodes in the Record role count, so other nodes carrying the same data are skipped; the
    // first match in item order wins.
    if (n->Data && n->Data->Name == Name && n->Role == TNodeRole::Record) return n;
  }
  return nullptr;
}

std::vector<std::string> Names(const std::vector<PGeoItem>& Items) {
  std::vector<std::string> r;
  for (PGeoItem p : Items) r.push_back(p->Name);
  return r;
}

TEST(Workflow, TwoFilesIntoOneGpx) {
  ScratchDir dir;
  const std::string first = dir.file("first.gpx"), second = dir.file("second.gpx");
  WriteFileBytes(first, Gpx("<wpt lat=\"48.1\" lon=\"11.5\"><name>Home</name></wpt>"
                            "<wpt lat=\"48.2\" lon=\"11.6\"><ele>520</ele><name>Work</name></wpt>"
                            "<rte><name>R1</name><rtept lat=\"1\" lon=\"2\"><name>a</name></rtept>"
                            "<rtept lat=\"3\" lon=\"4\"><name>b</name></rtept></rte>"));
  WriteFileBytes(second, Gpx("<wpt lat=\"-33.9\" lon=\"18.4\"><name>Home</name><desc>Cape</desc></wpt>"
                             "<trk><name>T2</name>"
                             "<trkseg><trkpt lat=\"5\" lon=\"6\"><time>2011-05-18T14:03:07Z</time></trkpt>"
                             "<trkpt lat=\"5.5\" lon=\"6.5\"></trkpt></trkseg>"
                             "<trkseg><trkpt lat=\"7\" lon=\"8\"><name>last</name></trkpt></trkseg></trk>"));

  TScriptedDialogs dialogs;
  TScriptedFileDialogs files;
  TMainForm form;
  form.show();
  // Acts like the user: it picks the output tab (List is 1-based), selects the input node, sets
  // FInNode to the same node, then presses the button.
  auto add = [&](QPushButton* Button, const std::string& Name, int List) {
    form.PageControl->setCurrentIndex(List - 1);
    TTreeNode* n = InputNode(form, Name);
    ASSERT_NE(n, nullptr) << Name;
    form.InputTree().SetSelected(n);
    form.FInNode = n;
    Button->setEnabled(true);  // the input view enables it for a selected item
    Button->click();
  };

  // ReadGpxFile gives 1 for a file that was read; UpdateInputInfo then refreshes the window from
  // the new input tree.
  ASSERT_EQ(ReadGpxFile(first), 1);
  form.UpdateInputInfo();
  add(form.AddAllBt, "Home", 1);  // every waypoint of the file
  add(form.AddItemBt, "R1", 2);

  ASSERT_EQ(ReadGpxFile(second), 1);  // replaces the input tree, not the output lists
  form.UpdateInputInfo();
  EXPECT_EQ(InputNode(form, "R1"), nullptr);
  // Its name matches a waypoint already in the list. The saved result shows it as "Home (1)" even
  // though the first Home is deleted before saving, so the suffix is given when the item is added.
  add(form.AddItemBt, "Home", 1);
  add(form.AddItemBt, "T2", 3);
  // The three are Home and Work from the first file plus the second Home.
  EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (3)");
  EXPECT_EQ(form.PageControl->tabText(1), "Routes (1)");
  EXPECT_EQ(form.PageControl->tabText(2), "Tracks (1)");

  // Rename "Work" by typing, delete the first "Home".
  form.PageControl->setCurrentIndex(0);
  TTreeNodes& wpts = form.WaypointsTree().Items;
  ASSERT_EQ(wpts.Top(1)->Text(), "Work");
  form.WaypointsTree().SetSelected(wpts.Top(1));
  form.NameEdit->selectAll();
  // The typed text replaces the whole selected name, and the edit must enable the apply button.
  QTest::keyClicks(form.NameEdit, "Office");
  ASSERT_TRUE(form.ApplyItemBt->isEnabled());
  form.ApplyItemBt->click();
  EXPECT_EQ(wpts.Top(1)->Text(), "Office");
  form.WaypointsTree().SetSelected(wpts.Top(0));
  // Deleting asks first, and the scripted Yes confirms it.
  dialogs.Answers = {idYes};
  form.DelItemBt->click();
  ASSERT_EQ(wpts.TopCount(), 2);
  ASSERT_EQ(dialogs.Calls.size(), 1u);  // the question
  dialogs.Calls.clear();

  // Choosing GPX output enables saving. The file dialog answer gives a name without an extension,
  // and .gpx is added to the saved file.
  form.GpsGpxBt->click();
  ASSERT_TRUE(form.SaveBt->isEnabled());
  files.Answers.push_back({true, dir.file("result"), 0});
  form.SaveBt->click();
  ASSERT_TRUE(std::filesystem::exists(dir.file("result.gpx")));
  // Any message shown while saving fails the test and reports its text.
  for (const auto& c : dialogs.Calls) ADD_FAILURE() << "message: " << c.Instruction;
  dialogs.Calls.clear();

  // Reading the result replaces the input tree, so InputDocumentOf sees what was saved.
  ASSERT_EQ(ReadGpxFile(dir.file("result.gpx")), 1);
  TOutDocument back = InputDocumentOf(form.InputTree());
  ASSERT_TRUE(back.Valid);
  EXPECT_EQ(Names(back.Waypoints), (std::vector<std::string>{"Office", "Home (1)"}));
  ASSERT_EQ(back.Waypoints.size(), 2u);
  // Elevation, coordinates, description and time survive the round trip as text, and the track
  // keeps its two segments.
  EXPECT_EQ(back.Waypoints[0]->Coord.Ele, "520");
  EXPECT_EQ(back.Waypoints[1]->Coord.Lat, "-33.9");
  EXPECT_EQ(back.Waypoints[1]->Description, "Cape");
  ASSERT_EQ(back.Routes.size(), 1u);
  EXPECT_EQ(back.Routes[0].Route->Name, "R1");
  EXPECT_EQ(Names(back.Routes[0].Points), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(back.Tracks.size(), 1u);
  EXPECT_EQ(back.Tracks[0].Track->Name, "T2");
  ASSERT_EQ(back.Tracks[0].Segments.size(), 2u);
  ASSERT_EQ(back.Tracks[0].Segments[0].Points.size(), 2u);
  EXPECT_EQ(back.Tracks[0].Segments[0].Points[1]->Coord.Lon, "6.5");
  EXPECT_TRUE(back.Tracks[0].Segments[0].Points[0]->Time.Valid);
  ASSERT_EQ(back.Tracks[0].Segments[1].Points.size(), 1u);
  EXPECT_EQ(back.Tracks[0].Segments[1].Points[0]->Coord.Lat, "7");
  // The output lists are unchanged by saving and by the third read.
  EXPECT_EQ(form.PageControl->tabText(0), "Waypoints (2)");
  // Route R1 in the output list still holds its two points.
  EXPECT_EQ(form.RoutesTree().Items.Top(0)->ChildCount(), 2);
}

}  // namespace
