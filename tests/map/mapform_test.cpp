#include "map/mapform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFrame>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <jpeglib.h>

#include "document/geoxml.h"
#include "document/thsrvc.h"
#include "map/mapdialogs.h"
#include "map/mapscript.h"
#include "map/polyline.h"
#include "mapfake.h"
#include "pumpevents.h"
#include "testutil.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"

namespace {

class TScriptedMapDialogs : public IMapDialogs {
 public:
  std::vector<std::string> Proposed;
  std::string Answer;  // empty: cancelled
  int Setups = 0, Previews = 0, Prints = 0;
  bool PrintAnswer = false;
  TScriptedMapDialogs() : previous_(SetMapDialogs(this)) {}
  ~TScriptedMapDialogs() override { SetMapDialogs(previous_); }
  bool SavePicture(QWidget*, std::string& FileName) override {
    Proposed.push_back(FileName);
    FileName = Answer;
    return !Answer.empty();
  }
  bool PageSetup(QWidget*, QPrinter&) override { return ++Setups, true; }
  void PrintPreview(QWidget*, QPrinter& P, const std::function<void(QPrinter&)>&) override {
    ++Previews;
    (void)P;
  }
  bool Print(QWidget*, QPrinter&) override { return ++Prints, PrintAnswer; }

 private:
  IMapDialogs* previous_;
};

TGeoItem* Record(uint8_t Kind, uint8_t SubKind, std::string Name, std::string Lat = "", std::string Lon = "") {
  auto* r = new TGeoItem;
  r->Kind = Kind;
  r->SubKind = SubKind;
  r->Name = std::move(Name);
  r->Coord.Lat = std::move(Lat);
  r->Coord.Lon = std::move(Lon);
  if (Kind == kContainer && SubKind != skFolder) r->Children.emplace();
  return r;
}

class MapWindow : public ::testing::Test {
 protected:
  TFakeMapBrowserScope fake;
  TScriptedDialogs dialogs;
  std::vector<std::unique_ptr<TGeoItem>> loosePoints;  // a big route's points, without tree nodes
  std::unique_ptr<TMainForm> form;
  TTreeNode *wptFolder = nullptr, *route = nullptr, *shortRoute = nullptr, *track = nullptr, *segment = nullptr;
  TTreeNode* wpt[3] = {};

  TTreeNode* Add(TTreeNode* Parent, TGeoItem* R, int Image) {
    TTreeNode* n = form->InputTree().Items.AddChild(Parent, R->Name);
    n->ImageIndex = n->SelectedIndex = Image;
    n->Data = R;  // the window disposes of it with the input tree
    return n;
  }
  TTreeNode* AddPoint(TTreeNode* Container, const char* Name, const char* Lat, const char* Lon, uint8_t Sub) {
    TGeoItem* p = Record(kPoint, Sub, Name, Lat, Lon);
    Container->Data->Children->push_back(p);
    return Add(Container, p, 3);
  }

  void SetUp() override {
    ASSERT_FALSE(MapShown);
    form = std::make_unique<TMainForm>();
    TTreeNode* root = Add(nullptr, Record(kContainer, skFolder, "GPS device"), 11);
    wptFolder = Add(root, Record(kContainer, skFolder, "Waypoints"), 1);
    const char* names[] = {"Home", "Work", "Gym"};
    for (int i = 0; i < 3; ++i)
      wpt[i] = Add(wptFolder, Record(kPoint, skWaypoint, names[i], "45.1234" + std::to_string(i), "-73.5"), 0);
    TTreeNode* routes = Add(root, Record(kContainer, skFolder, "Routes"), 1);
    route = Add(routes, Record(kContainer, skRoute, "Tour"), 2);
    AddPoint(route, "A", "0.00001", "0.00001", skRoutePoint);
    AddPoint(route, "B", "0.00002", "0.00001", skRoutePoint);
    AddPoint(route, "C", "0.00002", "0.00003", skRoutePoint);
    shortRoute = Add(routes, Record(kContainer, skRoute, "Lone"), 2);
    AddPoint(shortRoute, "only", "1", "1", skRoutePoint);
    TTreeNode* tracks = Add(root, Record(kContainer, skFolder, "Tracks"), 1);
    track = Add(tracks, Record(kContainer, skTrack, "Walk"), 4);
    segment = Add(track, Record(kContainer, skSegment, "Segment 1"), 5);
    track->Data->Children->push_back(segment->Data);
    AddPoint(segment, "t0", "-0.00015", "0", skTrackPoint);
    AddPoint(segment, "t1", "0", "0", skTrackPoint);
  }
  void TearDown() override {
    form.reset();  // the map window goes with its owner
    EXPECT_FALSE(MapShown);
    EXPECT_EQ(MapForm, nullptr);
  }

  // A route of N points under the routes folder; its points have no nodes of their own.
  TTreeNode* BigRoute(size_t N) {
    TTreeNode* big = Add(route->Parent(), Record(kContainer, skRoute, "Big"), 2);
    for (size_t i = 0; i < N; ++i) {
      loosePoints.emplace_back(Record(kPoint, skRoutePoint, "P" + std::to_string(i), "45." + std::to_string(i % 1000),
                                      "-73." + std::to_string(i % 997)));
      big->Data->Children->push_back(loosePoints.back().get());
    }
    return big;
  }

  TMapForm* Show(TTreeNode* N) {
    form->InputTree().SetSelected(N);
    form->FInNode = N;
    form->ShowMapBtClick();
    return MapForm;
  }
  void Remove(TTreeNode* N) {
    form->InputTree().SetSelected(N);
    form->FInNode = N;
    form->RemoveMapBtClick();
  }
  // The first readiness tick, then whatever the window left to run.
  void Ready() {
    MapForm->UpdateTimerTimer();
    QCoreApplication::processEvents();
    Take();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> s;
    s.swap(fake.Log->Scripts);
    return s;
  }
  std::vector<std::string> Send() {
    Take();
    MapForm->SendPendingItems();
    return Take();
  }
};

using Scripts = std::vector<std::string>;

TEST_F(MapWindow, FirstShowWritesTheLoadingPageThenLoadsTheMapPage) {
  TMapForm* map = Show(wpt[0]);
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(MapShown);
  EXPECT_EQ(map->windowTitle(), "Map");
  EXPECT_TRUE(map->isVisible());
  ASSERT_EQ(fake.Log->Documents.size(), 1u);
  const std::string& page = fake.Log->Documents[0];
  EXPECT_NE(page.find("Initializing Trackmill map</font>"), std::string::npos);
  EXPECT_NE(page.find(">please wait...</font>"), std::string::npos);
  EXPECT_EQ(page.substr(0, 20), "<html><head><meta ht");
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 9);
  EXPECT_EQ(page.find("\n\n"), std::string::npos);
  // The map page is requested once the show has completed.
  EXPECT_TRUE(fake.Log->Urls.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(fake.Log->Urls.size(), 1u);
  EXPECT_EQ(fake.Log->Urls[0].rfind("qrc:/map/map.htm?", 0), 0u);
  EXPECT_FALSE(map->FMapReady);
  // Hidden and shown again: nothing written again.
  map->hide();
  map->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(fake.Log->Documents.size(), 1u);
  EXPECT_EQ(fake.Log->Urls.size(), 1u);
}

TEST_F(MapWindow, ReadinessWaitsForAQuietPageThenSendsTheQueue) {
  TMapForm* map = Show(wpt[0]);
  EXPECT_EQ(map->FPinList.size(), 1u);
  EXPECT_TRUE(map->UpdateTimer->isActive());
  EXPECT_FALSE(form->ShowMapBt->isEnabled());
  map->WebBrowserDownloadBegin();
  EXPECT_FALSE(map->WaitPanel->isHidden());
  EXPECT_FALSE(map->UpdateTimer->isActive());
  map->WebBrowserDownloadComplete();
  EXPECT_TRUE(map->UpdateTimer->isActive());
  EXPECT_EQ(map->UpdateTimer->interval(), 3000);
  EXPECT_EQ(map->UtilsRightPanel->width(), 125);

  map->UpdateTimerTimer();  // first tick
  EXPECT_TRUE(map->FMapReady);
  EXPECT_TRUE(map->WaitPanel->isHidden());
  EXPECT_EQ(Take(), Scripts{"NewPinList(\"0\");"});
  EXPECT_EQ(map->UtilsRightPanel->width(), 5);
  EXPECT_EQ(map->UpdateTimer->interval(), 1000);
  EXPECT_TRUE(map->UpdateTimer->isActive());

  // A download running: the queue waits.
  map->WebBrowserDownloadBegin();
  map->UpdateTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(map->UpdateTimer->isActive());
  map->WebBrowserDownloadComplete();
  EXPECT_TRUE(map->WaitPanel->isHidden());
  map->UpdateTimerTimer();
  EXPECT_FALSE(map->UpdateTimer->isActive());
  QCoreApplication::processEvents();  // the posted send
  EXPECT_EQ(Take(), (Scripts{"SetPushPin(\"0\", \"0\", \"45.12340\", \"-73.5\", \"Home\", \"7\");",
                             "ViewPushPin(\"0\", \"0\");"}));
  EXPECT_TRUE(wpt[0]->Data->OnMap);
  EXPECT_TRUE(map->FPinList[0]->Sent);
  EXPECT_TRUE(form->ShowMapBt->isEnabled());
}

TEST_F(MapWindow, AShowThatQueuesNothingLeavesTheWaitingTimerRunning) {
  TMapForm* map = Show(wpt[0]);
  map->WebBrowserDownloadBegin();
  map->WebBrowserDownloadComplete();  // the page has loaded: the quiet period runs
  ASSERT_TRUE(map->UpdateTimer->isActive());
  for (TTreeNode* n : {track, wpt[0]}) {  // nothing new to queue
    Show(n);
    EXPECT_TRUE(map->UpdateTimer->isActive()) << n->Text();
  }
  map->UpdateTimerTimer();  // so the page still becomes ready and gets the queue
  EXPECT_TRUE(map->FMapReady);
  EXPECT_TRUE(map->UpdateTimer->isActive());
  map->UpdateTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_TRUE(map->FPinList[0]->Sent);
}

TEST_F(MapWindow, WaypointsQueueOnceAndRemovalFollowsThePagesNumbering) {
  TMapForm* map = Show(wpt[0]);
  Ready();
  Show(wpt[1]);
  Show(wpt[2]);
  EXPECT_EQ(map->FPinList.size(), 3u);
  EXPECT_EQ(Send().size(), 6u);
  for (TTreeNode* n : wpt) EXPECT_TRUE(n->Data->OnMap);

  // Already on the map: brought into view, nothing queued.
  Show(wpt[2]);
  EXPECT_EQ(Take(), Scripts{"ViewPushPin(\"0\", \"2\");"});
  EXPECT_EQ(map->FPinList.size(), 3u);
  EXPECT_TRUE(form->ShowMapBt->isEnabled());

  TMapEntry* e = nullptr;
  int index = -1;
  ASSERT_TRUE(map->FindPinEntry(wpt[2]->Data, e, index));
  EXPECT_EQ(index, 2);
  Remove(wpt[1]);
  EXPECT_EQ(Take(), Scripts{"DelPushPin(\"0\", \"1\");"});
  EXPECT_FALSE(wpt[1]->Data->OnMap);
  Remove(wpt[2]);
  EXPECT_EQ(Take(), Scripts{"DelPushPin(\"0\", \"1\");"});
  EXPECT_FALSE(map->FindPinEntry(wpt[2]->Data, e, index));
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(index, -1);
  Remove(wpt[2]);  // not listed any more
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(map->FPinList.size(), 1u);
}

TEST_F(MapWindow, RemovingAQueuedWaypointRunsNothing) {
  TMapForm* map = Show(wpt[0]);
  Ready();
  Remove(wpt[0]);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(map->FPinList.empty());
  EXPECT_TRUE(Send().empty());
}

TEST_F(MapWindow, RoutesGetTheirOwnListPinsAndLine) {
  TMapForm* map = Show(route);
  Ready();
  ASSERT_EQ(map->FRouteList.size(), 1u);
  EXPECT_EQ(map->FRouteList[0]->Number, 1);
  // The ends are pins of their own; the points between go as one batch of numbers and names.
  EXPECT_EQ(Send(), (Scripts{
                        "NewPinList(\"1\");",
                        "SetPushPin(\"1\", \"0\", \"0.00001\", \"0.00001\", \"A\", \"9\");",
                        "SetPushPins(\"1\", \"1\", [2e-05,1e-05], [\"B\"], \"21\");",
                        "SetPushPin(\"1\", \"2\", \"0.00002\", \"0.00003\", \"C\", \"9\");",
                        "AddRoute(\"1\", \"0\", \"AAA??C\", \"BBB\", \"32\", \"4\");",
                        "ViewPushPin(\"1\", \"0\");",
                    }));
  EXPECT_TRUE(route->Data->OnMap);
  for (TGeoItem* p : *route->Data->Children) EXPECT_TRUE(p->OnMap);

  // A segment of two points: both ends are "9"; its line step of -15 units is a doubled backslash.
  Show(segment);
  EXPECT_EQ(map->FRouteList.back()->Number, 2);
  const Scripts s = Send();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[1], "SetPushPin(\"2\", \"0\", \"-0.00015\", \"0\", \"t0\", \"9\");");
  EXPECT_EQ(s[2], "SetPushPin(\"2\", \"1\", \"0\", \"0\", \"t1\", \"9\");");
  EXPECT_EQ(s[3], "AddRoute(\"2\", \"0\", \"\\\\?]?\", \"BB\", \"32\", \"4\");");

  Show(route);
  EXPECT_EQ(Take(), Scripts{"ViewPushPin(\"1\", \"0\");"});

  Remove(route);
  EXPECT_EQ(Take(), (Scripts{"DelRoute(\"1\", \"0\");", "DelPushPins(\"1\", \"0\", \"3\");"}));
  EXPECT_FALSE(route->Data->OnMap);
  for (TGeoItem* p : *route->Data->Children) EXPECT_FALSE(p->OnMap);
  // A later route never takes the number of a route still on the page.
  Show(route);
  EXPECT_EQ(map->FRouteList.back()->Number, 3);
}

TEST_F(MapWindow, ShortRoutesTracksAndFolders) {
  TMapForm* map = Show(shortRoute);
  ASSERT_EQ(dialogs.Calls.size(), 1u);
  EXPECT_EQ(dialogs.Calls[0].Title, "Trackmill");
  EXPECT_EQ(dialogs.Calls[0].Instruction, "No enough waypoints...");
  EXPECT_EQ(dialogs.Calls[0].Content, "The selected route or tack must have at least two points.");
  EXPECT_EQ(dialogs.Calls[0].Buttons, tdOk);
  EXPECT_EQ(dialogs.Calls[0].Icon, tdiInformation);
  EXPECT_TRUE(map->FRouteList.empty());
  EXPECT_TRUE(form->ShowMapBt->isEnabled());

  EXPECT_EQ(Show(track), map);
  EXPECT_TRUE(map->FRouteList.empty());
  EXPECT_FALSE(map->UpdateTimer->isActive());

  // A folder in a window that was open already: its waypoints not yet on the map.
  Ready();
  Show(wpt[1]);
  Send();
  Show(wptFolder);
  ASSERT_EQ(map->FPinList.size(), 3u);
  EXPECT_EQ(map->FPinList[1]->Item, wpt[0]->Data);
  EXPECT_EQ(map->FPinList[2]->Item, wpt[2]->Data);
  EXPECT_TRUE(map->UpdateTimer->isActive());
  Send();
  Remove(wptFolder);
  EXPECT_EQ(Take(), (Scripts{"DelPushPin(\"0\", \"0\");", "DelPushPin(\"0\", \"0\");", "DelPushPin(\"0\", \"0\");"}));
  EXPECT_TRUE(map->FPinList.empty());
  for (TTreeNode* n : wpt) EXPECT_FALSE(n->Data->OnMap);
}

TEST_F(MapWindow, AFolderRightAfterCreationQueuesNothing) {
  TMapForm* map = Show(wptFolder);
  EXPECT_TRUE(map->FPinList.empty());
  EXPECT_FALSE(map->UpdateTimer->isActive());
  Show(wptFolder);
  EXPECT_EQ(map->FPinList.size(), 3u);
}

TEST_F(MapWindow, RemoveNeedsAReadyWindow) {
  Show(wpt[0]);
  Remove(wpt[0]);
  EXPECT_EQ(MapForm->FPinList.size(), 1u);
}

TEST_F(MapWindow, ClosingClearsTheFlagsAndAnotherShowStartsAfresh) {
  TMapForm* map = Show(route);
  Ready();
  Show(wpt[0]);
  Send();
  form->RemoveMapBt->setEnabled(true);
  form->ShowMapBt->setEnabled(false);
  map->close();
  EXPECT_FALSE(MapShown);
  EXPECT_FALSE(route->Data->OnMap);
  EXPECT_FALSE((*route->Data->Children)[1]->OnMap);
  EXPECT_FALSE(wpt[0]->Data->OnMap);
  EXPECT_TRUE(form->ShowMapBt->isEnabled());
  EXPECT_FALSE(form->RemoveMapBt->isEnabled());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  TMapForm* again = Show(wpt[1]);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(MapShown);
  EXPECT_FALSE(again->FMapReady);
  EXPECT_TRUE(again->FRouteList.empty());
  EXPECT_EQ(again->FPinList.size(), 1u);
  EXPECT_EQ(fake.Log->Documents.size(), 2u);
}

TEST_F(MapWindow, ANewInputTreeDropsTheEntriesFirst) {
  TMapForm* map = Show(route);
  Ready();
  Show(wpt[0]);
  Show(wpt[1]);
  Send();
  Show(wpt[2]);  // still queued
  Take();
  // What a successful open does to the old records.
  TGeoXmlMod::ClearInputTree();
  EXPECT_TRUE(map->FPinList.empty());
  EXPECT_TRUE(map->FRouteList.empty());
  EXPECT_EQ(Take(), (Scripts{"DelPushPins(\"0\", \"0\", \"2\");", "DelRoute(\"1\", \"0\");", "NewPinList(\"1\");"}));
  // Nothing left that could reach a disposed record (the sanitizers watch this).
  map->SendPendingItems();
  map->UpdateTimerTimer();
  QCoreApplication::processEvents();
  map->close();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(MapShown);
}

TEST_F(MapWindow, FailingStatementsAreReportedOneByOneAndStillCountAsSent) {
  TMapForm* map = Show(wpt[0]);
  Ready();
  Show(wpt[1]);
  fake.Log->Fails = [](const std::string& s) { return s.rfind("SetPushPin", 0) == 0; };
  Send();
  ASSERT_EQ(dialogs.Calls.size(), 2u);
  for (const auto& c : dialogs.Calls) {
    EXPECT_EQ(c.Instruction, "Error running JavaScript");
    EXPECT_EQ(c.Buttons, tdOk);
  }
  EXPECT_TRUE(map->FPinList[0]->Sent);
  EXPECT_TRUE(map->FPinList[1]->Sent);
}

TEST_F(MapWindow, NamesAndTextsFromFilesAreEscaped) {
  wpt[0]->Data->Name = "Joe's \"bar\" \\ exit\n2";
  wpt[0]->Data->Coord.Lat = "1\");alert(\"x";
  Show(wpt[0]);
  Ready();
  const Scripts s = Send();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0], R"(SetPushPin("0", "0", "1\");alert(\"x", "-73.5", "Joe's \"bar\" \\ exit\n2", "7");)");
}

TEST_F(MapWindow, UnreadableRoutePointsStayOffTheLine) {
  (*route->Data->Children)[1]->Coord.Lat = "north";
  Show(route);
  Ready();
  const Scripts s = Send();
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[2], "SetPushPins(\"1\", \"1\", [null,1e-05], [\"B\"], \"21\");");
  EXPECT_EQ(s[4], "AddRoute(\"1\", \"0\", \"AAAC\", \"BB\", \"32\", \"4\");");
  EXPECT_TRUE(form->ShowMapBt->isEnabled());
}

// A big route goes to the page in batches, one per turn of the event loop; the window shows
// that the page is at work until the page has answered for the last statement.
TEST_F(MapWindow, BigRoutesGoInBatchesWhileTheWindowShowsThePageAtWork) {
  constexpr size_t kBatch = TMapForm::kPinBatch;
  TTreeNode* big = BigRoute(2 * kBatch + 3);
  const std::vector<PGeoItem>& points = *big->Data->Children;
  TMapForm* map = Show(big);
  Ready();
  fake.Log->Hold = true;
  map->SendPendingItems();
  // The first batch only: the rest waits for the event loop, which other work shares.
  Scripts s = Take();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], "NewPinList(\"1\");");
  EXPECT_EQ(s[1], "SetPushPin(\"1\", \"0\", \"45.0\", \"-73.0\", \"P0\", \"9\");");
  EXPECT_EQ(s[2].rfind("SetPushPins(\"1\", \"1\", [45.1,-73.1,45.2,-73.2,", 0), 0u) << s[2].substr(0, 80);
  // Four between the arguments, and within them one less than the numbers and the names.
  EXPECT_EQ(std::count(s[2].begin(), s[2].end(), ','), static_cast<long>(4 + 3 * (kBatch - 1) - 2));
  EXPECT_TRUE(map->Sending());
  EXPECT_TRUE(map->DrawPanel->isHidden());  // not for a moment's work
  EXPECT_FALSE(form->ShowMapBt->isEnabled());
  EXPECT_TRUE(points[kBatch - 1]->OnMap);
  EXPECT_FALSE(points[kBatch]->OnMap);
  size_t seenByOtherWork = 0;
  QTimer::singleShot(0, [&] { seenByOtherWork = fake.Log->Scripts.size(); });
  ASSERT_TRUE(PumpUntil([&] { return !map->Sending(); }, 10000));
  EXPECT_EQ(seenByOtherWork, 1u);  // it ran between the second batch and the third
  s = Take();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].rfind("SetPushPins(\"1\", \"25000\", [", 0), 0u);
  EXPECT_EQ(s[1], "SetPushPins(\"1\", \"50000\", [45,-73.15,45.1,-73.151], [\"P50000\",\"P50001\"], \"21\");");
  EXPECT_EQ(s[2], "SetPushPin(\"1\", \"50002\", \"45.2\", \"-73.152\", \"P50002\", \"9\");");
  const TRouteLine line = EncodeRouteLine(points);
  EXPECT_EQ(s[3], JsStatement("AddRoute", {"1", "0", line.Points, line.Levels, "32", "4"}));
  EXPECT_EQ(s[4], "ViewPushPin(\"1\", \"0\");");
  for (TGeoItem* p : points) ASSERT_TRUE(p->OnMap);
  EXPECT_TRUE(form->ShowMapBt->isEnabled());

  // The page has not answered yet: after a moment the window says it is drawing.
  EXPECT_TRUE(map->PageWorking());
  EXPECT_TRUE(PumpUntil([&] { return map->DrawPanel->isVisible(); }, 2000));
  EXPECT_EQ(map->DrawPanel->text(), "Drawing...");
  EXPECT_EQ(map->cursor().shape(), Qt::BusyCursor);
  fake.Log->Release();
  EXPECT_FALSE(map->PageWorking());
  EXPECT_TRUE(map->DrawPanel->isHidden());
  EXPECT_NE(map->cursor().shape(), Qt::BusyCursor);

  // Taken off in two statements.
  Remove(big);
  EXPECT_EQ(Take(), (Scripts{"DelRoute(\"1\", \"0\");", "DelPushPins(\"1\", \"0\", \"50003\");"}));
  EXPECT_FALSE(points[kBatch]->OnMap);
}

// A route of one batch and one point more: the last point, an end of the route, goes in a turn of
// its own after the batch; it is sent, on the map, and in the line like every other.
TEST_F(MapWindow, ARouteOfOneBatchAndOnePointSendsItsLastPoint) {
  constexpr size_t kBatch = TMapForm::kPinBatch;
  TTreeNode* big = BigRoute(kBatch + 1);
  const std::vector<PGeoItem>& points = *big->Data->Children;
  TMapForm* map = Show(big);
  Ready();
  map->SendPendingItems();
  ASSERT_TRUE(PumpUntil([&] { return !map->Sending(); }, 10000));
  const Scripts s = Take();
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0], "NewPinList(\"1\");");
  EXPECT_EQ(s[1], "SetPushPin(\"1\", \"0\", \"45.0\", \"-73.0\", \"P0\", \"9\");");
  EXPECT_EQ(s[2].rfind("SetPushPins(\"1\", \"1\", [", 0), 0u);
  EXPECT_NE(s[2].find("\"P24999\"], \"21\");"), std::string::npos) << s[2].substr(s[2].size() - 60);
  // The last point: an end pin of its own, on the map, and the line's last position.
  const TGeoItem& last = *points.back();
  EXPECT_EQ(s[3], JsStatement("SetPushPin", {"1", std::to_string(kBatch), last.Coord.Lat, last.Coord.Lon, "P25000", "9"}));
  EXPECT_TRUE(last.OnMap);
  const TRouteLine line = EncodeRouteLine(points);
  EXPECT_EQ(line.Levels, std::string(kBatch + 1, 'B'));
  EXPECT_EQ(s[4], JsStatement("AddRoute", {"1", "0", line.Points, line.Levels, "32", "4"}));
  EXPECT_EQ(s[5], "ViewPushPin(\"1\", \"0\");");
  for (TGeoItem* p : points) ASSERT_TRUE(p->OnMap);
  Remove(big);
  EXPECT_EQ(Take(), (Scripts{"DelRoute(\"1\", \"0\");", "DelPushPins(\"1\", \"0\", \"25001\");"}));
}

// Whatever ends a big route's way to the page halfway stops it there: nothing of it is sent
// after, its records are not touched again, and the main window hears that the sending is over.
TEST_F(MapWindow, ABigRouteStoppedHalfwaySendsNoMore) {
  const struct {
    const char* What;
    std::function<void(TTreeNode*)> Stop;
    Scripts Then;
  } cases[] = {
      {"removed", [this](TTreeNode* big) { Remove(big); },
       {";", "DelRoute(\"1\", \"0\");", "DelPushPins(\"1\", \"0\", \"60000\");"}},
      {"new file", [](TTreeNode*) { TGeoXmlMod::ClearInputTree(); }, {";", "DelRoute(\"1\", \"0\");", "NewPinList(\"1\");"}},
      {"closed", [](TTreeNode*) { MapForm->close(); }, {";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    loosePoints.clear();
    SetUp();
    TTreeNode* big = BigRoute(60000);
    QPointer<TMapForm> map = Show(big);
    Ready();
    QSignalSpy sent(map.data(), &TMapForm::ItemsSent);
    Send();  // the first batch
    ASSERT_TRUE(map->Sending());
    c.Stop(big);
    EXPECT_EQ(Take(), c.Then);
    // A closed window may go before it would have said so.
    EXPECT_TRUE(PumpUntil([&] { return sent.count() > 0 || !map; }, 2000));
    if (map) {
      EXPECT_FALSE(map->Sending());
      EXPECT_FALSE(map->PageWorking());
    }
    EXPECT_TRUE(Take().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(MapWindow, DropsFromTheInputTreeAcceptPointsAndRoutesOnly) {
  TMapForm* map = Show(wpt[0]);
  form->FInNode = wpt[1];
  EXPECT_FALSE(map->WebBrowserDragOver(form->TreeView));  // not ready yet
  Ready();
  const struct {
    TTreeNode* Node;
    bool Accept;
  } cases[] = {{wpt[1], true}, {route, true}, {segment, true}, {track, false}, {wptFolder, false}};
  for (const auto& c : cases) {
    form->FInNode = c.Node;
    EXPECT_EQ(map->WebBrowserDragOver(form->TreeView), c.Accept) << c.Node->Text();
  }
  form->FInNode = wpt[1];
  EXPECT_FALSE(map->WebBrowserDragOver(form->WaypointsView));
  EXPECT_FALSE(map->WebBrowserDragOver(nullptr));
  map->WebBrowserDragDrop(form->WaypointsView);
  EXPECT_EQ(map->FPinList.size(), 1u);
  form->InputTree().SetSelected(wpt[1]);
  map->WebBrowserDragDrop(form->TreeView);  // clicks "Show map"
  EXPECT_EQ(map->FPinList.size(), 2u);
}

TEST_F(MapWindow, DragsFromTheInputTreeShowTheHandWithThePin) {
  auto dragCursor = [&] {
    std::unique_ptr<QDrag> drag(new QDrag(form->TreeView));  // as the tree makes it
    QCoreApplication::processEvents();
    return drag->dragCursor(Qt::MoveAction);
  };
  EXPECT_TRUE(dragCursor().isNull());  // no map window: the usual cursor
  TMapForm* map = Show(wpt[0]);
  ASSERT_FALSE(HandPinCursor().isNull());
  EXPECT_EQ(dragCursor().cacheKey(), HandPinCursor().cacheKey());
  EXPECT_EQ(dragCursor().cacheKey(), HandPinCursor().cacheKey());
  map->close();
}

// ---- tool panel, picture, printing ----

struct TJpegInfo {
  int Width = 0, Height = 0, Components = 0, FirstQuant = 0;
  bool Ok = false;
};

struct TReadError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

void ReadJpeg(const std::string& File, TJpegInfo* Info) {
  FILE* f = std::fopen(File.c_str(), "rb");
  if (!f) return;
  jpeg_decompress_struct d;
  TReadError err;
  d.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TReadError*>(c->err)->Jump, 1); };
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return;
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  Info->FirstQuant = d.quant_tbl_ptrs[0] ? d.quant_tbl_ptrs[0]->quantval[0] : 0;
  jpeg_start_decompress(&d);
  Info->Width = static_cast<int>(d.output_width);
  Info->Height = static_cast<int>(d.output_height);
  Info->Components = d.output_components;
  std::vector<unsigned char> row(static_cast<size_t>(d.output_width) * static_cast<size_t>(d.output_components));
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  Info->Ok = true;
}

TEST_F(MapWindow, SavesTheViewAsAJpegAtQuality95) {
  TScriptedMapDialogs mapDialogs;
  ScratchDir dir;
  TMapForm* map = Show(wpt[0]);
  map->resize(530, 350);
  QCoreApplication::processEvents();
  FileInfo.Name = "track.gpx";
  mapDialogs.Answer = dir.path() + "/map.jpg";
  map->SaveWebBtClick();
  FileInfo.Name = "";
  mapDialogs.Answer = "";
  map->SaveWebBtClick();
  FileInfo = CreationFileInfo();
  map->SaveWebBtClick();
  EXPECT_EQ(mapDialogs.Proposed, (std::vector<std::string>{"track.jpg", "", "unknown.jpg"}));

  TJpegInfo info;
  ReadJpeg(dir.path() + "/map.jpg", &info);
  ASSERT_TRUE(info.Ok);
  EXPECT_EQ(info.Width, map->WebBrowserWidget->width());
  EXPECT_EQ(info.Height, map->WebBrowserWidget->height());
  EXPECT_EQ(info.Components, 3);
  // Quality 95 scales the standard luminance table to a tenth: its first entry 16 becomes 2.
  EXPECT_EQ(info.FirstQuant, 2);

  // A different picture size is scaled; an unwritable place gives no file and no message.
  map->SaveMapAsJpeg(dir.path() + "/small.jpg", 200, 100, 40, 20);
  TJpegInfo small;
  ReadJpeg(dir.path() + "/small.jpg", &small);
  ASSERT_TRUE(small.Ok);
  EXPECT_EQ(small.Width, 40);
  EXPECT_EQ(small.Height, 20);
  map->SaveMapAsJpeg(dir.path() + "/no/such/folder/x.jpg", 50, 50, 50, 50);
  EXPECT_FALSE(FileExists(dir.path() + "/no/such/folder/x.jpg"));
  EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(MapWindow, PrintCommandsCloseThePanelAndPrintTheView) {
  TScriptedMapDialogs mapDialogs;
  ScratchDir dir;
  TMapForm* map = Show(wpt[0]);
  EXPECT_EQ(map->UtilsRightPanel->width(), 125);
  map->PrintSetupBtClick();
  EXPECT_EQ(map->UtilsRightPanel->width(), 5);
  map->PrintPreviewBtClick();
  map->PrintMapBtClick();  // cancelled
  EXPECT_EQ(mapDialogs.Setups, 1);
  EXPECT_EQ(mapDialogs.Previews, 1);
  EXPECT_EQ(mapDialogs.Prints, 1);

  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(QString::fromStdString(dir.path() + "/map.pdf"));
  map->PaintMap(pdf);
  const std::string bytes = ReadFileBytes(dir.path() + "/map.pdf");
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_GT(bytes.size(), 1000u);
}

// Qt's own preview dialog, seen while it runs modally from the button's command.
TEST_F(MapWindow, PrintPreviewOpensLargeWithThePageFitted) {
  TMapForm* map = Show(wpt[0]);
  const QRect area = map->screen()->availableGeometry();
  struct {
    bool seen = false;
    QRect frame, geometry;
    QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    QSize view;
    bool fitPageChecked = false;
  } got;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    look.stop();
    if (auto* d = qobject_cast<QPrintPreviewDialog*>(modal)) {
      got.seen = true;
      got.frame = d->frameGeometry();
      got.geometry = d->geometry();
      if (auto* preview = d->findChild<QPrintPreviewWidget*>()) {
        got.zoom = preview->zoomMode();
        got.view = preview->size();
      }
      if (auto* fit = d->findChild<QAction*>("fitPageAction")) got.fitPageChecked = fit->isChecked();
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  look.start();
  map->PrintPreviewBtClick();
  look.stop();
  ASSERT_TRUE(got.seen);
  // Three quarters of the screen each way, not the dialog's own hint.
  EXPECT_GE(got.geometry.width(), area.width() * 3 / 4);
  EXPECT_GE(got.geometry.height(), area.height() * 3 / 4);
  EXPECT_TRUE(area.contains(got.frame))
      << got.frame.x() << "," << got.frame.y() << " " << got.frame.width() << "x" << got.frame.height();
  EXPECT_EQ(got.zoom, QPrintPreviewWidget::FitInView);
  EXPECT_TRUE(got.fitPageChecked);
  EXPECT_GE(got.view.height(), area.height() / 3);  // the page's room, not a strip
}

TEST_F(MapWindow, ToolPanelSlidesTowardsTheRoomItHas) {
  TMapForm* map = Show(wpt[0]);
  QFrame* panel = map->UtilsRightPanel;
  EXPECT_EQ(panel->geometry(), QRect(0, 315, 125, 30));
  map->UtilsRightPanelMouseLeave(nullptr);
  EXPECT_EQ(panel->width(), 5);
  map->UtilsRightPanelMouseLeave(nullptr);  // already shut
  EXPECT_EQ(panel->width(), 5);
  map->UtilsRightPanelMouseEnter();
  EXPECT_EQ(panel->geometry(), QRect(0, 315, 130, 30));
  EXPECT_EQ(map->MarkRightPanel->x(), 130 - 3);  // at the moving right edge
  map->UtilsRightPanelMouseEnter();  // open already
  EXPECT_EQ(panel->width(), 130);
  map->UtilsRightPanelMouseLeave(nullptr);

  // Dragged into the right half: it opens leftwards and keeps its right edge.
  panel->move(400, 100);
  map->UtilsRightPanelMouseEnter();
  EXPECT_EQ(panel->geometry(), QRect(275, 100, 130, 30));
  map->UtilsRightPanelMouseLeave(nullptr);
  EXPECT_EQ(panel->geometry(), QRect(400, 100, 5, 30));
  EXPECT_EQ(map->SlideTag(), 0);
}

// A button of the tool panel reached with the keyboard slides the panel out; it stays out
// while the focus is on its buttons, even when the mouse leaves it, and goes back with the focus.
TEST_F(MapWindow, ToolPanelComesOutForTheKeyboardFocus) {
  TMapForm* map = Show(wpt[0]);
  QApplication::setActiveWindow(map);
  map->UtilsRightPanelMouseLeave(nullptr);
  ASSERT_EQ(map->UtilsRightPanel->width(), 5);
  map->SaveWebBt->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), map->SaveWebBt);
  EXPECT_TRUE(PumpUntil([&] { return map->UtilsRightPanel->width() == 130; }, 3000));
  EXPECT_TRUE(map->UtilsRightPanel->rect().contains(map->SaveWebBt->geometry()));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(map->UtilsRightPanel, &leave);
  map->PrintMapBt->setFocus(Qt::TabFocusReason);
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(map->UtilsRightPanel->width(), 130);
  map->WebBrowserWidget->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(PumpUntil([&] { return map->UtilsRightPanel->width() == 5; }, 3000));
  // Focus moving to and fro ends with the panel where the focus is.
  map->PrintMapBt->setFocus(Qt::BacktabFocusReason);
  map->WebBrowserWidget->setFocus(Qt::TabFocusReason);
  map->PrintMapBt->setFocus(Qt::BacktabFocusReason);
  EXPECT_TRUE(PumpUntil([&] { return map->UtilsRightPanel->width() == 130 && map->SlideTag() == 0; }, 3000));
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(map->UtilsRightPanel->width(), 130);
}

// The focus going back to the page while the panel is still sliding out for a button: the
// slide runs to its end, and then the panel goes back, as the focus is no longer on it.
TEST_F(MapWindow, ToolPanelEndsShutWhenTheFocusGoesBackWhileItSlidesOut) {
  TMapForm* map = Show(wptFolder);  // nothing queued: no readiness tick closes the panel meanwhile
  ASSERT_FALSE(map->UpdateTimer->isActive());
  QApplication::setActiveWindow(map);
  map->UtilsRightPanelMouseLeave(nullptr);
  ASSERT_EQ(map->UtilsRightPanel->width(), 5);
  bool moved = false;
  int widthThen = 0;
  QTimer during;
  during.setInterval(1);
  QObject::connect(&during, &QTimer::timeout, [&] {
    const int w = map->UtilsRightPanel->width();
    if (moved || map->SlideTag() == 0 || w <= 5 || w >= 100) return;
    widthThen = w;
    map->WebBrowserWidget->setFocus(Qt::TabFocusReason);
    moved = true;
  });
  during.start();
  map->SaveWebBt->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(PumpUntil([&] { return moved; }, 3000)) << "the panel did not start sliding out";
  during.stop();
  EXPECT_GT(widthThen, 5);
  EXPECT_TRUE(map->WebBrowserWidget->hasFocus());
  EXPECT_TRUE(PumpUntil([&] { return map->SlideTag() == 0 && map->UtilsRightPanel->width() == 5; }, 3000))
      << map->UtilsRightPanel->width();
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(map->UtilsRightPanel->width(), 5);
  EXPECT_EQ(map->SlideTag(), 0);
}

TEST_F(MapWindow, ThePrintButtonShowsAPrinter) {
  TMapForm* map = Show(wpt[0]);
  const QImage print = map->PrintMapBt->icon().pixmap(16, 16).toImage();
  ASSERT_FALSE(print.isNull());
  // Not the check mark it used to borrow, and unlike the other three.
  const QImage check = map->style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16).toImage();
  EXPECT_NE(print.convertToFormat(QImage::Format_ARGB32), check.convertToFormat(QImage::Format_ARGB32));
  for (QToolButton* other : {map->SaveWebBt, map->PrintSetupBt, map->PrintPreviewBt})
    EXPECT_NE(print.convertToFormat(QImage::Format_ARGB32),
              other->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32))
        << other->objectName().toStdString();
}

// Without a main window the map window still works; what concerns the main window it only
// announces.
TEST(MapWindowAlone, ReportsThroughItsSignals) {
  TFakeMapBrowserScope fake;
  TScriptedDialogs dialogs;
  TGeoItem home;
  home.Kind = kPoint;
  home.SubKind = skWaypoint;
  home.Name = "Home";
  home.Coord = {"45.5", "-73.5", "0"};
  auto* map = new TMapForm;
  MapForm = map;
  map->show();
  QSignalSpy closed(map, &TMapForm::Closed), sent(map, &TMapForm::ItemsSent), dropped(map, &TMapForm::EntriesDropped),
      drops(map, &TMapForm::InputItemDropped);
  QCoreApplication::processEvents();
  map->UpdateTimerTimer();  // ready
  ASSERT_TRUE(map->AddPinEntry(&home));
  map->SendPendingItems();
  EXPECT_EQ(sent.count(), 1);
  EXPECT_TRUE(home.OnMap);
  map->DropInputEntries();
  EXPECT_EQ(dropped.count(), 1);
  EXPECT_TRUE(map->FPinList.empty());

  // Drops count only from the input tree it was given.
  QTreeView tree, other;
  map->WatchInputTree(&tree, [&home]() -> const TGeoItem* { return &home; });
  EXPECT_TRUE(map->WebBrowserDragOver(tree.viewport()));
  EXPECT_FALSE(map->WebBrowserDragOver(&other));
  map->WebBrowserDragDrop(&other);
  EXPECT_EQ(drops.count(), 0);
  map->WebBrowserDragDrop(tree.viewport());
  EXPECT_EQ(drops.count(), 1);

  map->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(MapShown);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(MapForm, nullptr);
}

}  // namespace
