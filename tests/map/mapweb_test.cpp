// The real web engine with the bundled map page. Kept to one page load: the engine is slow to
// start and, on hosts where it cannot start at all, the test is skipped with the reason.
#include <gtest/gtest.h>

#include "pumpevents.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <map>
#include <span>
#include <tuple>
#include <utility>

#include "document/geoxml.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "map/mapbrowser.h"
#include "map/mapform.h"
#include "map/mapscript.h"
#include "map/maptiles.h"
#include "map/polyline.h"
#include "map/wbsupport.h"
#include "testutil.h"
#include "tileserver.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"

namespace {

// These tests run in the sanitizer build too; there the two allocation mismatch checks that the
// engine's own library trips are turned off for them alone (CMakeLists.txt).
#define WEBENGINE_OR_SKIP() \
  if (qEnvironmentVariableIsSet("TRACKMILL_NO_WEBENGINE")) GTEST_SKIP() << "TRACKMILL_NO_WEBENGINE is set"

// Points the map pages made while it lives at another tile address; back to the closed local
// port the test run starts with afterwards.
class TTileUrlScope {
 public:
  explicit TTileUrlScope(const std::string& Url) {
    if (const char* v = std::getenv("TRACKMILL_TILE_URL")) previous_ = v;
    setenv("TRACKMILL_TILE_URL", Url.c_str(), 1);
  }
  ~TTileUrlScope() { setenv("TRACKMILL_TILE_URL", previous_.c_str(), 1); }

 private:
  std::string previous_ = "http://127.0.0.1:9/{z}/{x}/{y}.png";
};

// A web map browser showing the map page, Width x Height; null when the engine cannot load it here.
std::unique_ptr<IMapBrowser> LoadedMap(int Width = 500, int Height = 350) {
  std::unique_ptr<IMapBrowser> web = NewWebMapBrowser();
  auto completed = std::make_shared<int>(0);
  web->OnDownloadComplete = [completed] { ++*completed; };
  web->Widget()->resize(Width, Height);
  web->Widget()->show();
  web->Navigate(MapPageAddress());
  if (!PumpUntil([&] { return *completed > 0; }, 60000)) return nullptr;
  return web;
}

// Runs the statements in order; one answer each, 1 when it ran without raising.
std::vector<int> RunAll(IMapBrowser& Web, const std::vector<std::string>& Statements) {
  auto answers = std::make_shared<std::vector<int>>();
  for (const std::string& s : Statements) Web.RunScript(s, [answers](bool ok) { answers->push_back(ok ? 1 : 0); });
  PumpUntil([&] { return answers->size() == Statements.size(); }, 20000);
  return *answers;
}

// Polls a check (a statement that raises while it does not hold) until it holds.
bool PageHolds(IMapBrowser& Web, const std::string& Check, int Ms = 15000) {
  return PumpUntil([&] { return RunAll(Web, {Check}) == std::vector<int>{1}; }, Ms);
}

// The value of an expression in the page.
QVariant Eval(IMapBrowser& Web, const std::string& Expression) {
  auto* view = qobject_cast<QWebEngineView*>(Web.Widget());
  if (!view) return {};
  auto result = std::make_shared<QVariant>();
  auto done = std::make_shared<bool>(false);
  view->page()->runJavaScript(QString::fromStdString(Expression), [result, done](const QVariant& v) {
    *result = v;
    *done = true;
  });
  PumpUntil([&] { return *done; }, 20000);
  return *result;
}

// What a check (statements that throw while it does not hold) throws; empty when it holds.
std::string PageError(IMapBrowser& Web, const std::string& Check) {
  return Eval(Web, "(function () { try { " + Check + " } catch (e) { return String(e && e.message || e); } return ''; })()")
      .toString()
      .toStdString();
}

// The mouse over a point of the map's container, as the window system delivers it.
void MoveMouseTo(IMapBrowser& Web, const std::string& LatLon) {
  const QJsonObject p = QJsonDocument::fromJson(
                            Eval(Web, "JSON.stringify(map.latLngToContainerPoint(" + LatLon + "))").toString().toUtf8())
                            .object();
  QWidget* view = Web.Widget();
  const QPoint at = view->mapTo(view->window(), QPoint(p["x"].toInt(), p["y"].toInt()));
  QTest::mouseMove(view->window()->windowHandle(), at);
}

// The statement that centres the view at once on a latitude and longitude at a zoom.
std::string ViewStatement(double Lat, double Lon, int Zoom) {
  return "map.setView([" + SixDecimals(Lat) + ", " + SixDecimals(Lon) + "], " + std::to_string(Zoom) + ", { animate: false });";
}

void SetView(IMapBrowser& Web, double Lat, double Lon, int Zoom) {
  ASSERT_EQ(RunAll(Web, {ViewStatement(Lat, Lon, Zoom)}), std::vector<int>{1});
}

// A map window, shown, with what Queue gives it to show, once its page is ready (the loading
// page, the map page, three quiet seconds and the first tick); nullptr, the window gone, when
// the page is not ready within 60 s.
TMapForm* ReadyMapWindow(const std::function<void(TMapForm&)>& Queue = {}) {
  auto* map = new TMapForm;
  MapForm = map;
  map->show();
  if (Queue) Queue(*map);
  if (!PumpUntil([&] { return map->FMapReady; }, 60000)) {
    delete map;
    return nullptr;
  }
  return map;
}

int CountPixels(const QImage& Image, const std::function<bool(QColor)>& Match) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) n += Match(Image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

const QColor kTile(240, 160, 40);
bool IsTile(QColor C) { return std::abs(C.red() - 240) <= 6 && std::abs(C.green() - 160) <= 6 && std::abs(C.blue() - 40) <= 6; }
bool IsBlue(QColor C) { return C.blue() > C.red() + 60 && C.blue() > C.green() + 40; }
bool IsGridLine(QColor C) { return std::abs(C.red() - 200) <= 8 && std::abs(C.green() - 198) <= 8 && std::abs(C.blue() - 192) <= 8; }
bool IsGreen(QColor C) { return C.green() > C.red() + 60 && C.green() > C.blue() + 60; }

const std::vector<std::string> kRoute = {
    JsStatement("NewPinList", {"0"}),
    JsStatement("NewPinList", {"1"}),
    JsStatement("SetPushPin", {"1", "0", "38.5", "-120.2", "A", "9"}),
    JsStatement("SetPushPin", {"1", "1", "40.7", "-120.95", "B", "21"}),
    JsStatement("SetPushPin", {"1", "2", "43.252", "-126.453", "C", "9"}),
    JsStatement("AddRoute", {"1", "0", "_p~iF~ps|U_ulLnnqC_mqNvxq`@", "BBB", "32", "4"}),
    JsStatement("ViewPushPin", {"1", "0"}),
};

TEST(MapWebPage, BundledPageOffersTheCallsTheWindowMakes) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = NewWebMapBrowser();
  int begun = 0, completed = 0;
  web->OnDownloadBegin = [&] { ++begun; };
  web->OnDownloadComplete = [&] { ++completed; };
  web->Widget()->resize(300, 200);
  web->Widget()->show();
  web->Navigate(MapPageAddress());
  if (!PumpUntil([&] { return completed > 0; }, 60000))
    GTEST_SKIP() << "the web engine did not load a page within 60 s here (no GPU or sandbox support?)";
  EXPECT_GE(begun, 1);

  // Each statement reports whether it raised; the answers come back in order.
  std::vector<int> answers;
  auto run = [&](const std::string& code) {
    web->RunScript(code, [&answers](bool ok) { answers.push_back(ok ? 1 : 0); });
  };
  const std::string statements[] = {
      JsStatement("NewPinList", {"0"}),
      JsStatement("SetPushPin", {"0", "0", "45.5", "-73.5", "Joe's \"bar\" \\ \n", "7"}),
      JsStatement("SetPushPin", {"0", "1", "46", "-74", "Two", "7"}),
      JsStatement("NewPinList", {"1"}),
      JsStatement("SetPushPin", {"1", "0", "38.5", "-120.2", "A", "9"}),
      JsStatement("SetPushPin", {"1", "1", "40.7", "-120.95", "B", "21"}),
      JsStatement("SetPushPin", {"1", "2", "43.252", "-126.453", "C", "9"}),
      JsStatement("AddRoute", {"1", "0", "_p~iF~ps|U_ulLnnqC_mqNvxq`@", "BBB", "32", "4"}),
      JsStatement("ViewPushPin", {"1", "0"}),
      JsStatement("DelPushPin", {"0", "0"}),
      // the page's own state: one waypoint left, three route pins on a line of three points
      "var s = JSON.parse(MapState()); if (s.lists['0'].pins !== 1 || s.lists['1'].pins !== 3 || "
      "s.lists['1'].route !== 3) throw new Error(MapState());",
      JsStatement("DelRoute", {"1", "0"}),
      "if (JSON.parse(MapState()).lists['1'].route !== 0) throw 0;",
      JsStatement("NoSuchFunction", {"1"}),
  };
  for (const std::string& s : statements) run(s);
  const size_t n = std::size(statements);
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == n; }, 20000)) << answers.size() << " of " << n;
  std::vector<int> expected(n, 1);
  expected.back() = 0;
  EXPECT_EQ(answers, expected);

  const QImage view = web->Grab(300, 200);
  EXPECT_FALSE(view.isNull());
  web.reset();  // answers still on their way are dropped
  QCoreApplication::processEvents();
}

TEST(MapWebPage, WindowLoadsTheLoadingPageThenTheMapAndSendsItsQueue) {
  WEBENGINE_OR_SKIP();
  TScriptedDialogs dialogs;
  TGeoItem home;
  home.Kind = kPoint;
  home.SubKind = skWaypoint;
  home.Name = "Home \"1\"";
  home.Coord = {"45.5", "-73.5", "0"};
  TTileServer server(kTile);
  TTileUrlScope tiles(server.Template());
  TMapForm* map = ReadyMapWindow([&](TMapForm& m) { EXPECT_TRUE(m.AddPinEntry(&home)); });
  if (!map) GTEST_SKIP() << "the map page did not become ready within 60 s here";
  map->UpdateTimer->stop();
  map->SendPendingItems();
  EXPECT_TRUE(home.OnMap);
  int answer = -1;
  map->WebBrowser()->RunScript("var s = JSON.parse(MapState()); if (s.lists['0'].pins !== 1) throw 0;",
                               [&answer](bool ok) { answer = ok ? 1 : 0; });
  EXPECT_TRUE(PumpUntil([&] { return answer >= 0; }, 20000));
  EXPECT_EQ(answer, 1);
  // The picture shows the tiles as the window does.
  const int w = map->WebBrowserWidget->width(), h = map->WebBrowserWidget->height();
  EXPECT_TRUE(PumpUntil([&] { return CountPixels(map->WebBrowser()->Grab(w, h), IsTile) > w * h / 2; }, 20000));
  ScratchDir dir;
  map->SaveMapAsJpeg(dir.file("map.jpg"), w, h, w, h);
  const QImage picture(QString::fromStdString(dir.file("map.jpg")));
  ASSERT_EQ(picture.size(), QSize(w, h));
  EXPECT_GT(CountPixels(picture, [](QColor c) { return std::abs(c.red() - 240) + std::abs(c.green() - 160) + std::abs(c.blue() - 40) < 30; }),
            w * h / 2);
  EXPECT_TRUE(dialogs.Calls.empty()) << dialogs.Calls[0].Instruction;
  map->close();  // clears the flags; the window deletes itself
  EXPECT_FALSE(home.OnMap);
  EXPECT_FALSE(MapShown);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(MapForm, nullptr);
}

TEST(MapWebPage, TilesFromTheTileServerLieUnderTheRouteAndTheRequestsNameTheProgram) {
  WEBENGINE_OR_SKIP();
  TTileServer server(kTile);
  ASSERT_TRUE(server.Listening());
  TTileUrlScope tiles(server.Template());
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  ASSERT_EQ(RunAll(*web, kRoute), std::vector<int>(kRoute.size(), 1));
  // The first pin of a route brings the whole line into view.
  EXPECT_TRUE(PageHolds(*web, "if (!map.getBounds().contains(L.latLngBounds([38.5, -126.453], [43.252, -120.2]))) throw 0;", 5000));

  QImage view;
  const int area = 500 * 350;
  const bool shown = PumpUntil(
      [&] {
        view = web->Grab(500, 350);
        return !view.isNull() && CountPixels(view, IsTile) > area / 2 && CountPixels(view, IsBlue) > 200;
      },
      20000);
  EXPECT_TRUE(shown) << "tile pixels " << CountPixels(view, IsTile) << ", route pixels " << CountPixels(view, IsBlue);
  EXPECT_GT(CountPixels(view, IsGreen), 20);  // the route's two ends
  EXPECT_TRUE(PageHolds(*web, "if (JSON.parse(MapState()).note) throw 0;", 2000));

  // The tiles seen are kept on disk for the next time without the network.
  const auto cachedFiles = [] {
    int n = 0;
    for (QDirIterator it(QString::fromStdString(MapCacheFolder() + "/Cache"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
      ++n;
    return n;
  };
  EXPECT_TRUE(PumpUntil([&] { return cachedFiles() > 0; }, 10000));
  ASSERT_FALSE(server.UserAgents.empty());
  for (size_t i = 0; i < server.UserAgents.size(); ++i) {
    EXPECT_EQ(server.UserAgents[i], MapUserAgent()) << server.Paths[i];
    EXPECT_EQ(server.Paths[i].rfind("/tiles/", 0), 0u) << server.Paths[i];
  }
  web.reset();
  QCoreApplication::processEvents();
}

TEST(MapWebPage, WithoutTilesTheItemsShowOverTheGridWithANote) {
  WEBENGINE_OR_SKIP();
  // The run's tile address is a closed port on this machine.
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  ASSERT_EQ(RunAll(*web, kRoute), std::vector<int>(kRoute.size(), 1));
  EXPECT_TRUE(PageHolds(*web, "if (!JSON.parse(MapState()).note) throw 0;"));
  EXPECT_TRUE(PageHolds(*web,
                        "var s = JSON.parse(MapState()).lists['1']; if (s.shown !== 3 || s.route !== 3) throw 0;"
                        "if (document.getElementById('tilenote').textContent !== 'No map tiles could be loaded') throw 0;",
                        2000));
  QImage view;
  EXPECT_TRUE(PumpUntil(
      [&] {
        view = web->Grab(500, 350);
        return !view.isNull() && CountPixels(view, IsGreen) > 20 && CountPixels(view, IsBlue) > 200 &&
               CountPixels(view, IsGridLine) > 300;
      },
      10000))
      << CountPixels(view, IsGridLine);
}

TEST(MapWebPage, NamesStayTextAndUnusableCoordinatesAreRefusedWithoutStoppingThePage) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  const std::string names[] = {"<img src=x onerror=\"window.ran=1\">", "<script>window.ran=2</script>x",
                               "a&amp;b <b>bold</b>"};
  std::vector<std::string> statements = {JsStatement("NewPinList", {"0"})};
  for (int i = 0; i < 3; ++i)
    statements.push_back(JsStatement("SetPushPin", {"0", std::to_string(i), "45." + std::to_string(i), "7", names[i], "7"}));
  // Every label opened, so any markup in it would be parsed now.
  statements.push_back("lists['0'].layers.forEach(function (p) { p.openTooltip(); });");
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  PumpUntil([] { return false; }, 500);  // a failed image load would run its handler by now
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(RunAll(*web, {"var e = lists['0'].layers[" + std::to_string(i) +
                            "].getTooltip().getElement();"
                            "if (e.textContent !== " + JsString(names[i]) + " || e.querySelector('img, script, b')) throw 0;"}),
              std::vector<int>{1})
        << names[i];
  EXPECT_EQ(RunAll(*web, {"if (window.ran) throw 0;"}), std::vector<int>{1});
  // The waypoint marker's pictures come with the program.
  EXPECT_TRUE(PageHolds(*web,
                        "var m = document.querySelector('img.leaflet-marker-icon'), s = document.querySelector('img.leaflet-marker-shadow');"
                        "if (!m || !m.complete || m.naturalWidth !== 25 || !s || s.naturalWidth !== 41) throw 0;",
                        5000));

  // Damaged coordinates keep their pin's place in the list but never reach the map; a later
  // pin still shows and moves the view to street level.
  const char* bad[][2] = {{"1e16", "5"}, {"5", "1e16"}, {"NaN", "5"}, {"Infinity", "5"}, {"90.5", "0"},
                          {"0", "-180.01"}, {"", "5"}, {"north", "5"}};
  statements = {JsStatement("NewPinList", {"2"})};
  int index = 0;
  for (const auto& b : bad) {
    statements.push_back(JsStatement("SetPushPin", {"2", std::to_string(index), b[0], b[1], "bad", "7"}));
    statements.push_back(JsStatement("ViewPushPin", {"2", std::to_string(index)}));
    ++index;
  }
  statements.push_back(JsStatement("SetPushPin", {"2", std::to_string(index), "-33.8568", "151.2153", "Opera", "7"}));
  statements.push_back(JsStatement("ViewPushPin", {"2", std::to_string(index)}));
  statements.push_back(
      "var s = JSON.parse(MapState()); if (s.lists['2'].pins !== 9 || s.lists['2'].shown !== 1) throw 0;"
      "if (Math.abs(s.view.lat + 33.8568) > 1e-6 || Math.abs(s.view.lon - 151.2153) > 1e-6 || s.view.zoom < 14) throw 0;");
  // Removing a refused pin renumbers the later ones like any other.
  statements.push_back(JsStatement("DelPushPin", {"2", "0"}));
  statements.push_back("if (lists['2'].n !== 8 || !lists['2'].layers[7]) throw 0;");
  std::vector<int> expected(statements.size(), 1);
  EXPECT_EQ(RunAll(*web, statements), expected);
}

// A route as the window sends it: its ends as pins of their own, the points between as one
// batch, then the line. Points holds latitude, longitude and name of each point.
std::vector<std::string> RouteStatements(const std::string& No, const std::vector<std::array<const char*, 3>>& Points,
                                         std::vector<TGeoItem>& Items) {
  Items.assign(Points.size(), TGeoItem{});
  std::vector<PGeoItem> route;
  for (size_t i = 0; i < Points.size(); ++i) {
    Items[i].Coord.Lat = Points[i][0];
    Items[i].Coord.Lon = Points[i][1];
    Items[i].Name = Points[i][2];
    route.push_back(&Items[i]);
  }
  const size_t last = Points.size() - 1;
  const TRouteLine line = EncodeRouteLine(route);
  return {JsStatement("NewPinList", {No}),
          JsStatement("SetPushPin", {No, "0", Points[0][0], Points[0][1], Points[0][2], "9"}),
          PinBatchStatement(No, 1, std::span<const PGeoItem>(route.data() + 1, last - 1), "21"),
          JsStatement("SetPushPin", {No, std::to_string(last), Points[last][0], Points[last][1], Points[last][2], "9"}),
          JsStatement("AddRoute", {No, "0", line.Points, line.Levels, "32", "4"}),
          JsStatement("ViewPushPin", {No, "0"})};
}

TEST(MapWebPage, RoutePointsSentInBatchesAreMarkedAndNamedUnderTheMouse) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  // The route as the window sends it: the ends on their own, the points between in a batch
  // (one of them unreadable, one beyond the pole), then the line.
  std::vector<TGeoItem> items;
  std::vector<std::string> statements = {JsStatement("NewPinList", {"0"})};
  for (std::string& r : RouteStatements("1",
                                        {{{"45.5", "-73.6", "Start"},
                                          {"45.51", "-73.59", "Mid 1"},
                                          {"north", "-73.58", "Lost"},
                                          {"45.52", "-73.57", "Mid <b>3</b>"},
                                          {"95", "-73.56", "Beyond"},
                                          {"45.53", "-73.55", "End"}}},
                                        items))
    statements.push_back(std::move(r));
  statements.insert(statements.end(), {
      "var s = JSON.parse(MapState()); if (s.drawing || s.lists['1'].pins !== 6 || s.lists['1'].shown !== 4 || "
      "s.lists['1'].route !== 4) throw 0;",
      // a batch that does not pair its numbers with its names is refused
      "SetPushPins('1', '6', [1, 2, 3], ['a', 'b'], '21');",
  });
  std::vector<int> expected(statements.size(), 1);
  expected.back() = 0;
  ASSERT_EQ(RunAll(*web, statements), expected);

  // Each mark shows its name as text when the mouse is over it, and none away from the marks.
  const struct {
    const char* At;
    const char* Name;  // nullptr: no name shown
  } hovers[] = {{"[45.51, -73.59]", "Mid 1"}, {"[45.52, -73.57]", "Mid <b>3</b>"}, {"[45.5, -73.55]", nullptr}};
  for (const auto& h : hovers) {
    MoveMouseTo(*web, h.At);
    const std::string check =
        h.Name ? "var t = document.querySelector('.leaflet-tooltip');"
                 "if (!t || t.textContent !== " + JsString(h.Name) + " || t.querySelector('b')) throw 0;"
               : "if (document.querySelector('.leaflet-tooltip')) throw 0;";
    EXPECT_TRUE(PageHolds(*web, check, 5000)) << h.At;
  }

  // Without the line, what is blue on the map is the two marks.
  ASSERT_EQ(RunAll(*web, {JsStatement("DelRoute", {"1", "0"}), "marks.flush(); lines.flush();"}), (std::vector<int>{1, 1}));
  EXPECT_TRUE(PumpUntil([&] { return CountPixels(web->Grab(500, 350), IsBlue) > 40; }, 5000));
  // Removing pins from the batch renumbers the rest; the removed ones lose their marks.
  ASSERT_EQ(RunAll(*web, {JsStatement("DelPushPins", {"1", "1", "3"}),
                          "var s = JSON.parse(MapState()).lists['1']; if (s.pins !== 3 || s.shown !== 2) throw 0;"
                          "if (lists['1'].names.join('|') !== 'Start|Beyond|End') throw 0;"}),
            (std::vector<int>{1, 1}));
  MoveMouseTo(*web, "[45.51, -73.59]");
  EXPECT_TRUE(PageHolds(*web, "if (JSON.parse(MapState()).drawing || document.querySelector('.leaflet-tooltip')) throw 0;", 5000));
  EXPECT_TRUE(PumpUntil([&] { return CountPixels(web->Grab(500, 350), IsBlue) < 5; }, 5000));
}

// Removing one pin leaves every other pin of its list on the map, whether the removed one is a
// waypoint, a mark along a route or a route's end; a list left with neither pins nor a line goes
// from the page, and one emptied of most of its pins gives back the room they took.
TEST(MapWebPage, RemovingPinsLeavesTheOthersShownAndAnEmptiedListGoes) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  std::vector<TGeoItem> items;
  std::vector<std::string> statements = {JsStatement("NewPinList", {"0"})};
  for (int i = 0; i < 3; ++i)
    statements.push_back(JsStatement("SetPushPin", {"0", std::to_string(i), "45.5" + std::to_string(i), "-73.6", "W" + std::to_string(i), "7"}));
  for (const std::string& r : RouteStatements("1",
                                              {{{"45.50", "-73.60", "Start"}},
                                               {{"45.51", "-73.59", "M1"}},
                                               {{"45.52", "-73.58", "M2"}},
                                               {{"45.53", "-73.57", "M3"}},
                                               {{"45.54", "-73.56", "End"}}},
                                              items))
    statements.push_back(r);
  const auto state = [](const std::string& List, int Pins, int Shown, int Route, const std::string& Names) {
    return "var l = JSON.parse(MapState()).lists['" + List + "']; if (!l || l.pins !== " + std::to_string(Pins) +
           " || l.shown !== " + std::to_string(Shown) + " || l.route !== " + std::to_string(Route) +
           ") throw new Error(MapState()); if (lists['" + List + "'].names.join('|') !== " + JsString(Names) +
           ") throw new Error(lists['" + List + "'].names.join('|'));";
  };
  statements.push_back(state("0", 3, 3, 0, "W0|W1|W2"));
  statements.push_back(state("1", 5, 5, 5, "Start|M1|M2|M3|End"));
  // A waypoint, a mark, a route's end.
  statements.push_back(JsStatement("DelPushPin", {"0", "1"}));
  statements.push_back(state("0", 2, 2, 0, "W0|W2"));
  statements.push_back(JsStatement("DelPushPin", {"1", "2"}));
  statements.push_back(state("1", 4, 4, 5, "Start|M1|M3|End"));
  statements.push_back(JsStatement("DelPushPin", {"1", "0"}));
  statements.push_back(state("1", 3, 3, 5, "M1|M3|End"));
  // Emptied: pins first, then the line; and the line first, then the pins.
  statements.push_back(JsStatement("DelPushPins", {"1", "0", "3"}));
  statements.push_back(state("1", 0, 0, 5, ""));
  statements.push_back(JsStatement("DelRoute", {"1", "0"}));
  statements.push_back("if (JSON.parse(MapState()).lists['1'] || lists['1']) throw new Error(MapState());");
  for (const std::string& r : RouteStatements("2", {{{"45.5", "-73.6", "A"}}, {{"45.6", "-73.5", "B"}}}, items))
    statements.push_back(r);
  statements.push_back(JsStatement("DelRoute", {"2", "0"}));
  statements.push_back(JsStatement("DelPushPins", {"2", "0", "2"}));
  statements.push_back(JsStatement("DelPushPins", {"0", "0", "2"}));
  statements.push_back("if (Object.keys(JSON.parse(MapState()).lists).length) throw new Error(MapState());");
  // A list that went comes back with the next pin.
  statements.push_back(JsStatement("SetPushPin", {"0", "0", "45.5", "-73.6", "Again", "7"}));
  statements.push_back(state("0", 1, 1, 0, "Again"));
  // A list of 100,000 marks cut to 10 keeps room for a few more, not for the 100,000.
  statements.push_back(
      "var pts = [], names = []; for (var i = 0; i < 100000; i++) { pts.push(45 + i * 1e-6, -73 + i * 1e-6); "
      "names.push('P' + i); } SetPushPins('3', '0', pts, names, '21');");
  statements.push_back("var l = JSON.parse(MapState()).lists['3']; if (l.pins !== 100000 || l.shown !== 100000) throw 0;");
  statements.push_back(JsStatement("DelPushPins", {"3", "5", "99990"}));
  statements.push_back(state("3", 10, 10, 0, "P0|P1|P2|P3|P4|P99995|P99996|P99997|P99998|P99999"));
  statements.push_back("var l = lists['3']; if (l.lat.length > 64 || l.lon.length > 64 || l.wx.length > 64 || "
                       "l.wy.length > 64 || l.mark.length > 64) throw new Error(l.lat.length);"
                       "if (l.lat[5] !== 45 + 99995e-6 || l.lon[9] !== -73 + 99999e-6) throw new Error('moved wrong');");
  // Of 100 pins, 45 left keep the room of 100; 20 left, a fifth of it, have the room of 40.
  statements.push_back(
      "var pts = [], names = []; for (var i = 0; i < 100; i++) { pts.push(45 + i * 1e-4, -73); names.push('Q' + i); }"
      "SetPushPins('4', '0', pts, names, '21');");
  const auto room = [](int Pins, int Room, const std::string& First) {
    return "var l = lists['4'], rooms = [l.lat, l.lon, l.wx, l.wy, l.mark].map(function (a) { return a.length; });"
           "if (l.n !== " + std::to_string(Pins) + " || rooms.join() !== Array(6).join('," + std::to_string(Room) +
           "').slice(1)) throw new Error(l.n + ': ' + rooms.join());"
           "if (l.names.length !== l.n || l.names[0] !== '" + First + "' || l.lat[0] !== 45 + " + First.substr(1) +
           " * 1e-4) throw new Error(l.names[0] + ' ' + l.lat[0]);";
  };
  statements.push_back(room(100, 100, "Q0"));
  statements.push_back(JsStatement("DelPushPins", {"4", "0", "55"}));
  statements.push_back(room(45, 100, "Q55"));
  statements.push_back(JsStatement("DelPushPins", {"4", "0", "25"}));
  statements.push_back(room(20, 40, "Q80"));
  const std::vector<int> answers = RunAll(*web, statements);
  ASSERT_EQ(answers.size(), statements.size());
  for (size_t i = 0; i < statements.size(); ++i) EXPECT_EQ(answers[i], 1) << statements[i].substr(0, 200);
}

// What a new file does to a route on the map (its line taken off, its list made again): nothing
// of it stays on the map, not its two end pins either.
TEST(MapWebPage, ANewPinListOverARoutesListLeavesNoMarker) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  std::vector<TGeoItem> items;
  std::vector<std::string> statements = RouteStatements(
      "1", {{{"45.50", "-73.60", "Start"}}, {{"45.51", "-73.58", "M1"}}, {{"45.52", "-73.56", "End"}}}, items);
  statements.insert(statements.begin(), JsStatement("NewPinList", {"0"}));
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  const std::string markers =
      "var n = 0; map.eachLayer(function (x) { if (x instanceof L.CircleMarker || x instanceof L.Marker) n++; });";
  ASSERT_EQ(RunAll(*web, {markers + "if (n !== 2) throw new Error(n);"}), std::vector<int>{1});
  EXPECT_TRUE(PumpUntil(
      [&] {
        const QImage view = web->Grab(500, 350);
        return CountPixels(view, IsGreen) > 20 && CountPixels(view, IsBlue) > 100;
      },
      10000));
  ASSERT_EQ(RunAll(*web, {JsStatement("DelRoute", {"1", "0"}), JsStatement("NewPinList", {"1"}),
                          markers + "if (n !== 0) throw new Error(n);",
                          "var l = JSON.parse(MapState()).lists['1']; if (!l || l.pins || l.shown || l.route) throw 0;"
                          "marks.flush(); lines.flush();"}),
            (std::vector<int>{1, 1, 1, 1}));
  QImage view;
  EXPECT_TRUE(PumpUntil(
      [&] {
        view = web->Grab(500, 350);
        return CountPixels(view, IsGreen) == 0 && CountPixels(view, IsBlue) == 0;
      },
      5000))
      << CountPixels(view, IsGreen) << " green, " << CountPixels(view, IsBlue) << " blue";
}

// Route as the input tree holds one: its points, named P0, P1, ..., at the latitude and longitude
// texts that Coord gives for each index.
void MakeRoute(TGeoItem& Route, std::vector<TGeoItem>& Points, size_t N,
               const std::function<std::pair<std::string, std::string>(size_t)>& Coord) {
  Points.assign(N, TGeoItem{});
  Route.Kind = kContainer;
  Route.SubKind = skRoute;
  Route.Name = "Route";
  Route.Children.emplace();
  for (size_t i = 0; i < N; ++i) {
    Points[i].Kind = kPoint;
    Points[i].SubKind = skRoutePoint;
    Points[i].Name = "P" + std::to_string(i);
    std::tie(Points[i].Coord.Lat, Points[i].Coord.Lon) = Coord(i);
    Route.Children->push_back(&Points[i]);
  }
}

// A map window, shown and ready, that has sent Route to its page ("Show map" on it); nullptr when
// the page did not become ready within 60 s.
TMapForm* WindowShowing(TGeoItem& Route) {
  TMapForm* map = ReadyMapWindow([&](TMapForm& m) { EXPECT_TRUE(m.AddRouteEntry(&Route)); });
  if (!map) return nullptr;
  map->UpdateTimer->stop();
  map->SendPendingItems();
  EXPECT_TRUE(PumpUntil([&] { return !map->Sending() && !map->PageWorking(); }, 30000));
  return map;
}

// A route of one batch and one point more through the window: the page holds every pin, the
// last one shown as the route's end, and the whole line.
TEST(MapWebPage, ARouteOfOneBatchAndOnePointReachesThePageWhole) {
  WEBENGINE_OR_SKIP();
  TScriptedDialogs dialogs;
  const size_t n = TMapForm::kPinBatch + 1;
  TGeoItem route;
  std::vector<TGeoItem> points;
  MakeRoute(route, points, n, [](size_t i) {
    return std::pair{SixDecimals(45.0 + static_cast<double>(i) * 1e-5),
                     SixDecimals(-73.0 + static_cast<double>(i % 100) * 1e-4)};
  });
  TMapForm* map = WindowShowing(route);
  if (!map) GTEST_SKIP() << "the map page did not become ready within 60 s here";
  EXPECT_TRUE(points.back().OnMap);
  const std::string last = std::to_string(n - 1);
  EXPECT_TRUE(PageHolds(*map->WebBrowser(),
                        "var s = JSON.parse(MapState()).lists['1']; if (!s || s.pins !== " + std::to_string(n) +
                            " || s.shown !== " + std::to_string(n) + " || s.route !== " + std::to_string(n) +
                            ") throw new Error(MapState());"
                            "var l = lists['1'], p = l.layers[" + last + "];"
                            "if (!p || !map.hasLayer(p) || l.names[" + last + "] !== 'P" + last + "') throw 0;"
                            "if (Math.abs(l.line.lat[" + last + "] - " + points.back().Coord.Lat + ") > 1e-9) throw 0;",
                        10000));
  EXPECT_TRUE(dialogs.Calls.empty());
  map->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(points.back().OnMap);
}

// A list's points as a script array of [latitude, longitude] pairs.
std::string JsPoints(const std::vector<std::pair<double, double>>& Points) {
  std::string s = "[";
  for (const auto& [lat, lon] : Points) s += (s.size() > 1 ? ",[" : "[") + FormatFixed(lat, 5) + "," + FormatFixed(lon, 5) + "]";
  return s + "]";
}

// A line goes the shorter way between two points, across the antimeridian where that is shorter,
// and its pins lie on the copy of the world where it passes them; the view fitted to the route
// takes the line as drawn. A line that does not cross lies where its points say, as before.
TEST(MapWebPage, ALineAcrossTheAntimeridianGoesTheShortWay) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  const struct {
    const char* What;
    std::vector<double> Sent, Drawn;  // longitudes
    double Centre;                    // of the fitted view
    int LeastZoom;
  } rows[] = {
      {"across and back", {179.0, 179.6, -179.8, -179.2, -179.7, 179.7, 179.2},
       {179.0, 179.6, 180.2, 180.8, 180.3, 179.7, 179.2}, 179.9, 7},
      {"right round the world", {0, 90, 180, -90, 0, 90}, {0, 90, 180, 270, 360, 450}, 225, 0},
      {"through 0 instead", {170, 90, 0, -90, -170}, {170, 90, 0, -90, -170}, 0, 0},
      {"up to the antimeridian", {175.5, 179.9, 180, 179.5}, {175.5, 179.9, 180, 179.5}, 177.75, 7},
      {"westward across", {-179.0, -179.6, 179.8, 179.2}, {-179.0, -179.6, -180.2, -180.8}, -179.9, 7},
      {"across on the first step", {179.8, -179.8, -179.4}, {179.8, 180.2, 180.6}, 180.2, 7},
      {"twice round the world", {0, 90, 180, -90, 0, 90, 180, -90}, {0, 90, 180, 270, 360, 450, 540, 630}, 315, 0},
  };
  int no = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    const std::string list = std::to_string(++no);
    std::vector<std::array<std::string, 3>> texts;
    std::vector<std::pair<double, double>> drawn;
    for (size_t i = 0; i < r.Sent.size(); ++i) {
      texts.push_back({"-17", FormatFixed(r.Sent[i], 5), "P" + std::to_string(i)});
      drawn.emplace_back(-17, r.Drawn[i]);
    }
    std::vector<std::array<const char*, 3>> points;
    for (const auto& t : texts) points.push_back({t[0].c_str(), t[1].c_str(), t[2].c_str()});
    std::vector<TGeoItem> items;
    const std::vector<std::string> statements = RouteStatements(list, points, items);
    ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
    EXPECT_EQ(PageError(*web, "var l = lists['" + list + "'], drawn = " + JsPoints(drawn) + ";"
                            "if (!l.line || l.line.n !== drawn.length || l.n !== drawn.length) throw new Error('points');"
                            "drawn.forEach(function (p, i) {"
                            "  if (Math.abs(l.line.lon[i] - p[1]) > 1e-9 || Math.abs(l.lon[i] - p[1]) > 1e-9)"
                            "    throw new Error('point ' + i + ': line ' + l.line.lon[i] + ', pin ' + l.lon[i]);"
                            "  if (!map.getBounds().contains(p)) throw new Error('point ' + i + ' out of view');"
                            "});"
                            // to the pixel: a view moved at the same zoom moves by whole pixels
                            "var c = map.getCenter(), pixel = 360 / (256 * Math.pow(2, map.getZoom()));"
                            "if (Math.abs(c.lng - " + FormatFixed(r.Centre, 5) + ") > pixel || map.getZoom() < " +
                            std::to_string(r.LeastZoom) + ") throw new Error(c.lng + ' at zoom ' + map.getZoom());"),
              "");
  }
}

// "Show map" for a route of 41 points from 178 E to 178 W along 16.5 S, 11 km apart: the view
// is centred by the antimeridian, close enough to tell the points apart, with the whole line
// through its middle; and when a drag carries the view to the other copy of the world (as the
// map does past 180 degrees), the line, its marks and its two ends come along.
TEST(MapWebPage, ARouteAcrossTheAntimeridianIsShownAroundIt) {
  WEBENGINE_OR_SKIP();
  TScriptedDialogs dialogs;
  std::vector<std::pair<double, double>> sent;
  for (int i = 0; i <= 40; ++i) {
    const double lon = 178 + 0.1 * i;
    sent.emplace_back(-16.5, lon > 180 ? lon - 360 : lon);
  }
  TGeoItem route;
  std::vector<TGeoItem> points;
  MakeRoute(route, points, sent.size(), [&](size_t i) { return std::pair{std::string("-16.5"), FormatFixed(sent[i].second, 5)}; });
  TMapForm* map = WindowShowing(route);
  if (!map) GTEST_SKIP() << "the map page did not become ready within 60 s here";
  IMapBrowser& web = *map->WebBrowser();
  const int w = map->WebBrowserWidget->width(), h = map->WebBrowserWidget->height();
  // Each point in view on some copy of the world.
  EXPECT_EQ(PageError(web, "var c = map.getCenter(), b = map.getBounds(), off = ((c.lng - 180) % 360 + 540) % 360 - 180;"
                            "if (Math.abs(off) > 5 || map.getZoom() < 5) throw new Error(c.lng + ' at zoom ' + map.getZoom());"
                            "if (!" + JsPoints(sent) +
                                ".every(function (p) { return [-360, 0, 360].some(function (k) { return b.contains([p[0], p[1] + k]); }); }))"
                                "throw new Error('a point out of view');"),
            "");
  const QRect middle(w / 2 - 20, h / 2 - 10, 40, 20);
  QImage view;
  EXPECT_TRUE(PumpUntil(
      [&] {
        view = web.Grab(w, h);
        return CountPixels(view.copy(middle), IsBlue) > 100 && CountPixels(view, IsGreen) > 40;
      },
      10000))
      << CountPixels(view.copy(middle), IsBlue) << " blue in the middle, " << CountPixels(view, IsGreen) << " green";
  // The page's own drawing, wherever the view is: painted pixels of the line's and the marks'
  // canvases in the middle of the view, and the two ends (drawn on their own) in view.
  const std::string drawnAround =
      "lines.flush(); marks.flush();"
      "var painted = function (layer) {"
      "  var o = map.containerPointToLayerPoint(map.getSize().divideBy(2)).subtract(layer._bounds.min), n = 0;"
      "  var r = layer._pixelRatio, d = layer._ctx.getImageData(r * (o.x - 20), r * (o.y - 10), r * 40, r * 20).data;"
      "  for (var i = 3; i < d.length; i += 4) if (d[i] > 0) n++;"
      "  return n;"
      "};"
      "var ends = 0; map.eachLayer(function (x) { if (x instanceof L.CircleMarker && map.getBounds().contains(x.getLatLng())) ends++; });"
      "if (painted(lines) < 100 || painted(marks) < 20 || ends !== 2) throw new Error(painted(lines) + ' ' + painted(marks) + ' ' + ends);";
  EXPECT_EQ(PageError(web, drawnAround), "");
  ASSERT_EQ(RunAll(web, {"var c = map.getCenter();"
                         "map.setView([c.lat, c.lng + (c.lng > 0 ? -360 : 360)], map.getZoom(), { animate: false });"}),
            std::vector<int>{1});
  EXPECT_EQ(PageError(web, drawnAround), "") << "on the other copy";
  EXPECT_TRUE(dialogs.Calls.empty());
  map->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A route as the window sends it, from numbers: point i at Points[i] (latitude, longitude), named
// P0, P1, ...
std::vector<std::string> RouteStatements(const std::string& No, const std::vector<std::pair<double, double>>& Points,
                                         std::vector<TGeoItem>& Items) {
  std::vector<std::array<std::string, 3>> texts;
  for (size_t i = 0; i < Points.size(); ++i)
    texts.push_back({FormatFixed(Points[i].first, 5), FormatFixed(Points[i].second, 5), "P" + std::to_string(i)});
  std::vector<std::array<const char*, 3>> points;
  for (const auto& t : texts) points.push_back({t[0].c_str(), t[1].c_str(), t[2].c_str()});
  return RouteStatements(No, points, Items);
}

// The route line's statement for points at these longitudes along 17 S.
std::string LineStatement(const std::string& No, const std::vector<double>& Lons) {
  std::vector<TGeoItem> items(Lons.size());
  std::vector<PGeoItem> route;
  for (size_t i = 0; i < Lons.size(); ++i) {
    items[i].Coord.Lat = "-17";
    items[i].Coord.Lon = FormatFixed(Lons[i], 5);
    route.push_back(&items[i]);
  }
  const TRouteLine line = EncodeRouteLine(route);
  return JsStatement("AddRoute", {No, "0", line.Points, line.Levels, "32", "4"});
}

// A route from 120 E to 120 W along 10 S, seen from afar in a wide window: wherever the view's
// centre is, the route's two ends stand on one copy of the world, at the two ends of one copy of
// its line, on the copy where that line comes nearest the centre; close by the antimeridian they
// stand either side of it.
TEST(MapWebPage, ARoutesEndsStandOnOneCopyOfItsLineWhereverTheViewIs) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap(1200, 500);
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 25; ++i) {
    const double lon = 120 + 5 * i;
    points.emplace_back(-10, lon > 180 ? lon - 360 : lon);
  }
  std::vector<TGeoItem> items;
  const std::vector<std::string> statements = RouteStatements("1", points, items);
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  const std::string ends =
      "var l = lists['1'], a = l.layers[0].getLatLng().lng, b = l.layers[24].getLatLng().lng, c = map.getCenter().lng;"
      "if (Math.abs(b - a - 120) > 1e-9) throw new Error('ends at ' + a + ' and ' + b);"
      "if (Math.abs(a + 60 - c) > 180) throw new Error('the line from ' + a + ' is not the one nearest ' + c);";
  for (const double centre : {0.0, 17.0, 40.0, -17.0, -60.0, 100.0, 180.0}) {
    SCOPED_TRACE(centre);
    SetView(*web, -10, centre, 1);
    EXPECT_EQ(PageError(*web, ends), "");
  }
  SetView(*web, -10, 180, 7);
  EXPECT_EQ(PageError(*web, ends + "if (a !== 120 || b !== 240) throw new Error(a + ' ' + b);"), "");
}

// Statements A, then B.
std::vector<std::string> Then(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Where a route's pins stand as they come, one pin at a time or with the line: each within 180
// degrees of the shown pin before it, then on the line where the line passes through them; and
// the view fitted to them before the line has come.
TEST(MapWebPage, ARoutesPinsGoTheWayItsLineGoes) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  const auto pins = [](const std::string& No, const std::vector<const char*>& Lons) {
    std::vector<std::string> s = {JsStatement("NewPinList", {No})};
    for (size_t i = 0; i < Lons.size(); ++i)
      s.push_back(JsStatement("SetPushPin", {No, std::to_string(i), Lons[i][0] == 'x' ? "north" : "-17",
                                             Lons[i][0] == 'x' ? "0" : Lons[i], "P" + std::to_string(i),
                                             i == 0 || i + 1 == Lons.size() ? "9" : "21"}));
    return s;
  };
  const double kCut = std::nan("");
  const struct {
    const char* What;
    std::vector<std::string> Statements;
    std::vector<double> Lons;  // of the pins as they stand; NaN: not shown
    std::string Fit;           // a check of the view after ViewPushPin(list, 0); empty: none
  } rows[] = {
      {"a cut pin between pins across 180, fitted before the line comes", pins("1", {"179.5", "x", "-179.0"}),
       {179.5, kCut, 181.0},
       "if (map.getZoom() !== 8 || Math.abs(map.getCenter().lng - 180.25) > 0.01) throw 0;"},
      {"westward", pins("2", {"-179.5", "179.5"}), {-179.5, -180.5}, ""},
      {"round the world", pins("3", {"0", "90", "180", "-90", "0"}), {0, 90, 180, 270, 360}, ""},
      {"pin 0 again, then the line",
       Then(pins("4", {"179.5", "-179.5", "-179.0"}),
            {JsStatement("SetPushPin", {"4", "0", "-17", "-179.9", "P0", "9"}), LineStatement("4", {-179.9, -179.5, -179.0})}),
       {-179.9, -179.5, -179.0}, "if (map.getZoom() < 7) throw 0;"},
      {"three pins and a line of two", Then(pins("5", {"179.5", "-179.5", "-179.0"}), {LineStatement("5", {-179.5, -179.0})}),
       {179.5, 180.5, 181.0}, ""},
  };
  int no = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    const std::string list = std::to_string(++no);
    ASSERT_EQ(RunAll(*web, r.Statements), std::vector<int>(r.Statements.size(), 1));
    std::string want = "[";
    for (double lon : r.Lons) want += (want.size() > 1 ? "," : "") + (std::isnan(lon) ? "null" : FormatFixed(lon, 5));
    want += "]";
    EXPECT_EQ(PageError(*web, "var l = lists['" + list + "'], want = " + want + ";"
                              "if (l.n !== want.length) throw new Error(l.n + ' pins');"
                              "want.forEach(function (lon, i) {"
                              "  if (lon === null) { if (l.shown(i)) throw new Error('pin ' + i + ' shown'); return; }"
                              "  if (Math.abs(l.lon[i] - lon) > 1e-9 || Math.abs(l.wx[i] - worldX(lon)) > 1e-12)"
                              "    throw new Error('pin ' + i + ' at ' + l.lon[i] + ', drawn at ' + l.wx[i]);"
                              "});"),
              "");
    if (r.Fit.empty()) continue;
    ASSERT_EQ(RunAll(*web, {JsStatement("ViewPushPin", {list, "0"})}), std::vector<int>{1});
    EXPECT_EQ(PageError(*web, r.Fit + ";"), "") << Eval(*web, "map.getCenter().lng + ' at zoom ' + map.getZoom()").toString().toStdString();
  }
  // A waypoint at longitude 0 comes along when the view moves one world east.
  ASSERT_EQ(RunAll(*web, {JsStatement("NewPinList", {"0"}), JsStatement("SetPushPin", {"0", "0", "10", "0", "Zero", "7"}),
                          "map.setView([10, 360], 5, { animate: false });"}),
            (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(PageError(*web, "var at = lists['0'].layers[0].getLatLng().lng; if (at !== 360) throw new Error(at);"), "");
}

// The markers as the map draws them: each pin drawn on its own (a waypoint, a route's end) stands
// on the copy of the world its list gives it in the view at hand. A route's ends stand on the copy
// that brings its line nearest the view's centre, also when a pin comes again or the line comes
// after its pins, and however narrow the line; a waypoint stands on the copy nearest the centre.
TEST(MapWebPage, EachMarkerStandsOnTheCopyOfTheWorldItsListGivesIt) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  const auto pin = [](const std::string& No, int Index, const char* Lat, const char* Lon, const char* Name, const char* Icon) {
    return JsStatement("SetPushPin", {No, std::to_string(Index), Lat, Lon, Name, Icon});
  };
  std::vector<TGeoItem> items;
  // From 120 E to 120 W along 10 S: seen from far west or far east of its middle, the nearest
  // copy of one end is not the copy of the other.
  const std::vector<std::pair<double, double>> wide = {{-10, 120}, {-10, 160}, {-10, -160}, {-10, -120}};
  const struct {
    const char* What;
    std::vector<std::string> Statements;
    std::string List;
    double Centre;  // of the view the statements leave
    std::vector<std::pair<int, double>> Markers;  // every marker of the list: its pin and longitude
    bool InView;                                  // all of them
  } rows[] = {
      {"a route's first pin sent again across 180, then its line, the view at 180",
       {ViewStatement(-17, 180, 7), JsStatement("NewPinList", {"1"}), pin("1", 0, "-17", "179.5", "P0", "9"),
        pin("1", 1, "-17", "-179.5", "P1", "21"), pin("1", 2, "-17", "-179", "P2", "9"),
        pin("1", 0, "-17", "-179.9", "P0", "9"), LineStatement("1", {-179.9, -179.5, -179.0})},
       "1", 180, {{0, 180.1}, {2, 181}}, true},
      {"a route due north along 10 E, the view one world east",
       Then(RouteStatements("2", {{40, 10}, {41, 10}, {42, 10}}, items), {ViewStatement(41, 370, 6)}), "2", 370,
       {{0, 370}, {2, 370}}, true},
      {"waypoints either side of 180, then the view centred there",
       {JsStatement("NewPinList", {"0"}), pin("0", 0, "10", "-170", "W", "7"), pin("0", 1, "10", "170", "E", "7"),
        ViewStatement(10, 180, 4)},
       "0", 180, {{0, 190}, {1, 170}}, true},
      {"waypoints either side of 180 sent to a view centred there",
       {JsStatement("NewPinList", {"0"}), ViewStatement(10, 180, 4), pin("0", 0, "10", "-170", "W", "7"),
        pin("0", 1, "10", "170", "E", "7")},
       "0", 180, {{0, 190}, {1, 170}}, true},
      {"a route's end renamed, the view far west of its middle",
       Then(RouteStatements("3", wide, items),
            {ViewStatement(-10, 50, 1), pin("3", 3, "-10", "-120", "Renamed", "9")}),
       "3", 50,
       {{0, 120}, {3, 240}}, false},
      {"a route's start renamed, the view far east of its middle",
       Then(RouteStatements("4", wide, items),
            {ViewStatement(-10, 310, 1), pin("4", 0, "-10", "120", "Renamed", "9")}),
       "4", 310,
       {{0, 120}, {3, 240}}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.What);
    ASSERT_EQ(RunAll(*web, r.Statements), std::vector<int>(r.Statements.size(), 1));
    std::string want = "[";
    for (const auto& [index, lon] : r.Markers)
      want += (want.size() > 1 ? ",[" : "[") + std::to_string(index) + "," + FormatFixed(lon, 5) + "]";
    want += "]";
    EXPECT_EQ(PageError(*web, "var l = lists['" + r.List + "'], want = " + want + ", c = map.getCenter(), size = map.getSize();"
                              "if (Math.abs(c.lng - " + FormatFixed(r.Centre, 5) + ") > 1e-6) throw new Error('the view moved to ' + c.lng);"
                              "var n = l.layers.filter(function (p) { return p; }).length;"
                              "if (n !== want.length) throw new Error(n + ' markers');"
                              "want.forEach(function (w) {"
                              "  var p = l.layers[w[0]], at = p && p.getLatLng();"
                              "  if (!p || !map.hasLayer(p)) throw new Error('pin ' + w[0] + ' has no marker on the map');"
                              "  if (Math.abs(at.lng - w[1]) > 1e-9) throw new Error('the marker of pin ' + w[0] + ' at ' + at.lng);"
                              "  var pt = map.latLngToContainerPoint(at);" +
                              (r.InView ? "  if (!(pt.x >= 0 && pt.x <= size.x && pt.y >= 0 && pt.y <= size.y) || !map.getBounds().contains(at))"
                                          "    throw new Error('the marker of pin ' + w[0] + ' out of view, at ' + pt);"
                                        : "") +
                              "});"),
              "");
  }
}

// The page's hover as the mouse would give it, at a latitude and longitude.
const char kHoverAt[] =
    "function hoverAt(lat, lon) {"
    "  var ll = L.latLng(lat, lon);"
    "  map.fire('mousemove', { latlng: ll, layerPoint: map.latLngToLayerPoint(ll),"
    "                          containerPoint: map.latLngToContainerPoint(ll), originalEvent: {} });"
    "}";

// The name of the mark under the mouse is shown by the mark, on the copy of the world the mouse is
// over, and never for a mark just removed.
TEST(MapWebPage, AMarksNameShowsWhereTheMouseFindsIt) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  std::vector<std::pair<double, double>> fiji;
  for (int i = 0; i <= 40; ++i) {
    const double lon = 178 + 0.1 * i;
    fiji.emplace_back(-16.5, lon > 180 ? lon - 360 : lon);
  }
  std::vector<TGeoItem> items;
  std::vector<std::string> statements = RouteStatements("1", fiji, items);
  statements.push_back(kHoverAt);
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  // Every mark in turn, in the fitted view and on the other copy of the world: the name shows
  // beside the mouse, in view.
  const std::string everyMark =
      "marks.flush(); var l = lists['1'], size = map.getSize(), c = map.getCenter().lng;"
      "for (var i = 1; i < l.n - 1; i++) {"
      "  var lon = l.lon[i] + 360 * Math.round((c - l.lon[i]) / 360);"
      "  hoverAt(l.lat[i], lon);"
      "  var mouse = map.latLngToContainerPoint([l.lat[i], lon]), tip = document.querySelector('.leaflet-tooltip');"
      "  if (!marks._shown || !tip || tip.textContent !== l.names[marks._shown.i]) throw new Error('no name at ' + i);"
      "  var at = map.latLngToContainerPoint(marks._tip.getLatLng());"
      "  if (at.distanceTo(mouse) > 6.5 || at.x < 0 || at.x > size.x || at.y < 0 || at.y > size.y)"
      "    throw new Error('the name of ' + i + ' at ' + at + ', the mouse at ' + mouse);"
      "}";
  EXPECT_EQ(PageError(*web, everyMark), "");
  ASSERT_EQ(RunAll(*web, {"var c = map.getCenter(); map.setView([c.lat, c.lng + (c.lng > 0 ? -360 : 360)], map.getZoom(), { animate: false });"}),
            std::vector<int>{1});
  EXPECT_EQ(PageError(*web, everyMark), "") << "on the other copy";
  // Close up, a mark removed and the mouse over where it was, in the same turn of the page's script.
  SetView(*web, -16.5, 180, 9);
  EXPECT_EQ(PageError(*web, "marks.flush(); var l = lists['1'], lat = l.lat[20], lon = l.lon[20];"
                            "hoverAt(lat, lon); if (!marks._shown || marks._shown.i !== 20) throw new Error('not found before');"
                            "hoverAt(lat - 1, lon);"
                            "DelPushPin('1', '20'); hoverAt(lat, lon);"
                            "if (marks._shown || document.querySelector('.leaflet-tooltip')) throw new Error('a name shows');"),
            "");
  // One mark seen twice at zoom 1 in a wide window, at 100 W and at 260 degrees.
  web->Widget()->resize(1200, 500);
  ASSERT_TRUE(PageHolds(*web, "if (map.getSize().x !== 1200) throw 0;", 5000));
  statements = RouteStatements("2", {{20, -110}, {20, -100}, {20, -90}}, items);
  statements.push_back("map.setView([20, 80], 1, { animate: false }); marks.flush();");
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  for (const double lon : {260.0, -100.0}) {
    SCOPED_TRACE(lon);
    EXPECT_EQ(PageError(*web, "hoverAt(20, " + FormatFixed(lon, 1) + "); var at = marks._tip.getLatLng();"
                              "if (!marks._shown || marks._shown.i !== 1 || Math.abs(at.lng - " + FormatFixed(lon, 1) +
                              ") > 1e-9) throw new Error(at);"),
              "");
  }
}

// The line and mark canvases as a walk of every copy of the world, each over every point, paints
// them: the drawing the page must match, whatever way it finds the steps and marks in view.
const char kWalkEveryCopy[] =
    "function walkEveryCopy() {"
    "  var v = lines._view, pad = 4;"
    "  var canvas = function (layer) {"
    "    var c = document.createElement('canvas'); c.width = layer._container.width; c.height = layer._container.height;"
    "    var ctx = c.getContext('2d'); ctx.setTransform(layer._pixelRatio, 0, 0, layer._pixelRatio, 0, 0); return ctx;"
    "  };"
    "  var turnsOver = function (wx, n, pad) {"
    "    var x0 = Infinity, x1 = -Infinity;"
    "    for (var i = 0; i < n; i++) if (!isNaN(wx[i])) { x0 = Math.min(x0, wx[i]); x1 = Math.max(x1, wx[i]); }"
    "    return { from: Math.floor((v.dx - pad) / v.scale - x1) - 1, to: Math.ceil((v.dx + v.w + pad) / v.scale - x0) + 1 };"
    "  };"
    "  var lc = canvas(lines), mc = canvas(marks), owner = new Int32Array(v.w * v.h), slot = 0;"
    "  for (var key in lists) {"
    "    var l = lists[key], line = l.line, k, i, ox;"
    "    slot++;"
    "    if (line) {"
    "      var t = turnsOver(line.wx, line.n, pad);"
    "      lc.beginPath();"
    "      for (k = t.from; k <= t.to; k++) {"
    "        var px = 0, py = 0, prev = 0, pen = false; ox = k * v.scale - v.dx;"
    "        for (i = 0; i < line.n; i++) {"
    "          var x = Math.round(line.wx[i] * v.scale) + ox, y = Math.round(line.wy[i] * v.scale) - v.dy;"
    "          var code = (x < -pad ? 1 : x > v.w + pad ? 2 : 0) | (y < -pad ? 4 : y > v.h + pad ? 8 : 0);"
    "          if (i > 0 && (code & prev) === 0) {"
    "            if (!pen) { lc.moveTo(px, py); pen = true; } else if (x === px && y === py) continue;"
    "            lc.lineTo(x, y);"
    "          } else pen = false;"
    "          px = x; py = y; prev = code;"
    "        }"
    "      }"
    "      lc.strokeStyle = kRouteColour; lc.globalAlpha = 0.8; lc.lineWidth = 4; lc.lineCap = 'round'; lc.lineJoin = 'round';"
    "      lc.stroke(); lc.globalAlpha = 1;"
    "    }"
    "    var m = turnsOver(l.wx, l.n, 0);"
    "    mc.fillStyle = kRouteColour; mc.strokeStyle = '#fff'; mc.lineWidth = 1;"
    "    for (k = m.from; k <= m.to; k++) {"
    "      ox = k * v.scale - v.dx;"
    "      for (i = 0; i < l.n; i++) {"
    "        if (!l.mark[i]) continue;"
    "        var mx = Math.round(l.wx[i] * v.scale) + ox, my = Math.round(l.wy[i] * v.scale) - v.dy;"
    "        if (!(mx >= 0 && mx < v.w && my >= 0 && my < v.h) || owner[my * v.w + mx] === slot) continue;"
    "        owner[my * v.w + mx] = slot;"
    "        mc.beginPath(); mc.arc(mx, my, 4, 0, 2 * Math.PI); mc.fill(); mc.stroke();"
    "      }"
    "    }"
    "  }"
    "  return { lines: lc, marks: mc };"
    "}"
    // How many pixels of a layer's canvas differ from the walk's, and how many the walk painted.
    "function differ(layer, ctx) {"
    "  var w = ctx.canvas.width, h = ctx.canvas.height, a = layer._ctx.getImageData(0, 0, w, h).data,"
    "      b = ctx.getImageData(0, 0, w, h).data, n = 0, painted = 0;"
    "  for (var i = 0; i < a.length; i += 4) {"
    "    if (b[i + 3]) painted++;"
    "    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) n++;"
    "  }"
    "  return { n: n, painted: painted };"
    "}";

// Lines and marks are painted as a walk of every copy of the world over every point paints them:
// a line of a few kilometres, one across the antimeridian, one right round the world, and one
// whose every step goes 179 degrees east, so that it winds round the world 150 times, in views
// from the whole world (several copies side by side) to close by.
TEST(MapWebPage, LinesAndMarksArePaintedOnEveryCopyOfTheWorldTheyMeet) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap(1200, 500);
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  std::vector<std::pair<double, double>> boston, fiji, round, winding;
  for (int i = 0; i < 40; ++i) boston.emplace_back(42.43 + 0.002 * (i % 7), -71.12 + 0.003 * i);
  for (int i = 0; i <= 40; ++i) fiji.emplace_back(-16.5 + 0.05 * (i % 3), 178 + 0.1 * i > 180 ? 178 + 0.1 * i - 360 : 178 + 0.1 * i);
  for (int i = 0; i <= 12; ++i) round.emplace_back(50 - 2 * i, std::remainder(30.0 * i, 360.0));
  for (int i = 0; i < 300; ++i) winding.emplace_back(40 * std::sin(i * 0.37), std::remainder(-170.0 + 179.0 * i, 360.0));
  std::vector<TGeoItem> a, b, c, d;
  std::vector<std::string> statements;
  for (const auto& part : {RouteStatements("1", boston, a), RouteStatements("2", fiji, b), RouteStatements("3", round, c),
                           RouteStatements("4", winding, d)})
    statements.insert(statements.end(), part.begin(), part.end());
  statements.push_back(kWalkEveryCopy);
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  EXPECT_EQ(PageError(*web, "if (lists['4'].line.x1 - lists['4'].line.x0 < 140) throw new Error('it does not wind');"), "");
  const struct {
    double Lat, Lon;
    int Zoom;
  } views[] = {{20, 0, 0},     {20, 180, 0},      {0, 0, 1},    {-30, 100, 1},    {40, -20, 2},  {0, 170, 3},
               {-16.5, 180, 5}, {-16.5, -179.9, 8}, {0, 0, 6},  {42.44, -71.06, 10}, {10, 1e4, 2}};
  for (const auto& v : views) {
    SCOPED_TRACE(testing::Message() << v.Lat << ", " << v.Lon << " at zoom " << v.Zoom);
    SetView(*web, v.Lat, v.Lon, v.Zoom);
    EXPECT_EQ(PageError(*web, "lines._draw(); marks._draw(); var walk = walkEveryCopy(), l = differ(lines, walk.lines),"
                              "    m = differ(marks, walk.marks);"
                              "if (l.n || m.n) throw new Error('lines: ' + l.n + ' pixels differ of ' + l.painted +"
                              "                                '; marks: ' + m.n + ' of ' + m.painted);"
                              "if (!l.painted) throw new Error('no line in view');"),
              "");
  }
}

// A route out east and back west, seen close by at its eastern turn with its last point out of
// view to the west, is painted there; fitted, it paints nothing beyond its points' box and the
// line's and marks' width.
TEST(MapWebPage, ARouteIsPaintedWhereItsPointsAreAndNowhereElse) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i <= 8; ++i) points.emplace_back(45 + 0.01 * i, 10 + 0.25 * i);
  for (int i = 1; i <= 10; ++i) points.emplace_back(45.08 - 0.01 * i, 12 - 0.25 * i);
  std::vector<TGeoItem> items;
  std::vector<std::string> statements = RouteStatements("1", points, items);
  ASSERT_EQ(RunAll(*web, statements), std::vector<int>(statements.size(), 1));
  // Painted pixels of a layer's canvas, in container pixels: all of them, and those in a box.
  const std::string painted =
      "function painted(layer, box) {"
      "  var c = layer._container, d = layer._ctx.getImageData(0, 0, c.width, c.height).data, r = layer._pixelRatio;"
      "  var o = map.layerPointToContainerPoint(layer._bounds.min), all = 0, inside = 0;"
      "  for (var y = 0; y < c.height; y++) for (var x = 0; x < c.width; x++) {"
      "    if (!d[4 * (y * c.width + x) + 3]) continue;"
      "    all++;"
      "    var px = o.x + x / r, py = o.y + y / r;"
      "    if (px >= box.x0 && px <= box.x1 && py >= box.y0 && py <= box.y1) inside++;"
      "  }"
      "  return { all: all, inside: inside };"
      "}";
  SetView(*web, 45.08, 12, 8);
  EXPECT_EQ(PageError(*web, painted + "lines.flush(); marks.flush(); var s = map.getSize();"
                                      "if (map.getBounds().contains([45, 10])) throw new Error('the last point in view');"
                                      "var view = { x0: 0, y0: 0, x1: s.x, y1: s.y }, l = painted(lines, view), m = painted(marks, view);"
                                      "if (l.inside < 500 || m.inside < 50) throw new Error(l.inside + ' ' + m.inside);"),
            "");
  ASSERT_EQ(RunAll(*web, {JsStatement("ViewPushPin", {"1", "0"})}), std::vector<int>{1});
  EXPECT_EQ(PageError(*web, painted + "lines.flush(); marks.flush(); var l = lists['1'], box = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };"
                                      "for (var i = 0; i < l.n; i++) {"
                                      "  var p = map.latLngToContainerPoint([l.lat[i], l.lon[i]]);"
                                      "  box.x0 = Math.min(box.x0, p.x - 6); box.x1 = Math.max(box.x1, p.x + 6);"
                                      "  box.y0 = Math.min(box.y0, p.y - 6); box.y1 = Math.max(box.y1, p.y + 6);"
                                      "}"
                                      "var a = painted(lines, box), b = painted(marks, box);"
                                      "if (a.all < 500 || b.all < 50 || a.all !== a.inside || b.all !== b.inside)"
                                      "  throw new Error('line ' + a.inside + ' of ' + a.all + ', marks ' + b.inside + ' of ' + b.all);"),
            "");
}

// Web Mercator's y of a latitude, in units of the world's height.
double MercatorY(double Lat) {
  const double s = std::sin(Lat * M_PI / 180.0);
  return 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI);
}

struct TBox {
  double X, Y, W, H;
};

bool Overlap(const TBox& A, const TBox& B) {
  return A.X < B.X + B.W && B.X < A.X + A.W && A.Y < B.Y + B.H && B.Y < A.Y + A.H;
}

TBox BoxOf(const QJsonValue& V) { return {V["x"].toDouble(), V["y"].toDouble(), V["w"].toDouble(), V["h"].toDouble()}; }

QJsonObject JsonOf(IMapBrowser& Web, const std::string& Expression) {
  return QJsonDocument::fromJson(Eval(Web, Expression).toString().toUtf8()).object();
}

// A longitude label's degrees, east positive: "120°W" is -120.
double LabelDegrees(const std::string& Text) {
  const size_t deg = Text.find("\u00b0");
  const double v = NumberOf(Text.substr(0, deg));
  return Text.substr(deg + 2) == "W" ? -v : v;
}

// The grid as drawn for the page's view labels every line in view once, along the top edge for
// longitudes and the left edge for latitudes: beside its line, wholly in view, clear of the map's
// controls and of each other, with one step per axis for the whole view, as many decimals as that
// step has, and the hemisphere's letter. Longitude steps divide 360, so the labels read west to
// east in order across the antimeridian and every copy of the world has the same meridians.
// Longitude lines lie 128 to 320 pixels apart, latitude lines 64 to 160 where the view comes
// nearest the equator.
void ExpectGridLabelled(IMapBrowser& Web) {
  const QJsonObject grid = JsonOf(Web, "GridLabels()");
  const QJsonObject bounds = JsonOf(Web, "var b = map.getBounds(); JSON.stringify({w: b.getWest(), e: b.getEast(), "
                                         "n: b.getNorth(), s: b.getSouth()})");
  const double W = grid["view"]["w"].toDouble(), H = grid["view"]["h"].toDouble();
  ASSERT_GT(W, 0);
  ASSERT_GT(H, 0);
  const double west = bounds["w"].toDouble(), east = bounds["e"].toDouble();
  const double north = bounds["n"].toDouble(), south = bounds["s"].toDouble();
  // Where a line lies across the view, in pixels from the left or the top edge.
  const auto at = [&](bool Lon, double Value) {
    return Lon ? (Value - west) / (east - west) * W
               : (MercatorY(Value) - MercatorY(north)) / (MercatorY(south) - MercatorY(north)) * H;
  };
  std::vector<TBox> boxes, controls;
  for (const QJsonValue& c : grid["controls"].toArray()) controls.push_back(BoxOf(c));
  EXPECT_GE(controls.size(), 3u);  // zoom, scale, attribution
  for (const bool lon : {true, false}) {
    const char* axis = lon ? "lon" : "lat";
    SCOPED_TRACE(axis);
    const double step = grid[axis]["step"].toDouble();
    const int digits = grid[axis]["digits"].toInt();
    ASSERT_GT(step, 0);
    // The step has as many decimals as the labels show, the last of them not zero.
    const double scaled = step * std::pow(10.0, digits);
    EXPECT_NEAR(scaled, std::round(scaled), 1e-6) << step;
    if (digits > 0) EXPECT_NE(std::llround(scaled) % 10, 0) << step;
    // The lines' distance: the same everywhere for longitudes; for latitudes, where the view
    // comes nearest the equator, Mercator's stretch there.
    const double pxPerLonDegree = W / (east - west);
    if (lon) {
      EXPECT_NEAR(360 / step, std::round(360 / step), 1e-6) << step << " does not divide 360";
      EXPECT_TRUE(step * pxPerLonDegree >= 128 - 0.5 && step * pxPerLonDegree <= 320 + 0.5) << step * pxPerLonDegree;
    } else {
      const double n = std::min(north, 85.0511), s = std::max(south, -85.0511);
      const double nearest = n >= 0 && s <= 0 ? 0 : std::min(std::fabs(n), std::fabs(s));
      const double apart = step * pxPerLonDegree / std::cos(nearest * M_PI / 180);
      EXPECT_TRUE(apart >= 64 - 0.5 && apart <= 160 + 0.5) << apart << " at " << nearest;
    }
    // Every line of the step in view, by its multiple of the step: how many labels it has.
    std::map<long long, int> labels;
    const double from = lon ? west : std::max(south, -85.0511), to = lon ? east : std::min(north, 85.0511);
    for (long long k = static_cast<long long>(std::ceil(from / step)); k * step <= to; ++k) {
      const double p = at(lon, k * step);
      if (p > 1 && p < (lon ? W : H) - 1) labels[k] = 0;  // well inside the view
    }
    EXPECT_GE(labels.size(), 1u);
    std::map<std::string, double> seen;
    std::vector<std::pair<double, std::string>> westToEast;
    for (const QJsonValue& l : grid["labels"].toArray()) {
      if (l["axis"].toString() != axis) continue;
      const double value = l["value"].toDouble();
      const std::string text = l["text"].toString().toStdString();
      SCOPED_TRACE(text);
      const long long k = std::llround(value / step);
      EXPECT_NEAR(k * step, value, 1e-9) << "not a line of the step";
      const double p = at(lon, value);
      EXPECT_TRUE(p > -1 && p < (lon ? W : H) + 1) << "a line out of view, at " << p;
      if (labels.count(k)) ++labels[k];
      // The text: the degrees with the step's decimals and the hemisphere's letter.
      const double shown = lon ? std::fmod(std::fmod(value, 360.0) + 540.0, 360.0) - 180.0 : value;
      const size_t deg = text.find("\u00b0");
      ASSERT_NE(deg, std::string::npos);
      const std::string number = text.substr(0, deg), letter = text.substr(deg + 2);
      if (std::fabs(shown) < 1e-9 || (lon && std::fabs(std::fabs(shown) - 180) < 1e-9)) {
        EXPECT_EQ(letter, "");
        EXPECT_EQ(number, std::fabs(shown) < 1e-9 ? "0" : "180");
      } else {
        EXPECT_EQ(letter, lon ? (shown > 0 ? "E" : "W") : (shown > 0 ? "N" : "S"));
        const size_t dot = number.find('.');
        EXPECT_EQ(dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1), digits);
        EXPECT_NEAR(NumberOf(number), std::fabs(shown), 1e-9);
      }
      // Two labels read alike only on copies of one meridian.
      auto [it, fresh] = seen.emplace(text, value);
      if (!fresh) {
        const double apart = std::fabs(it->second - value);
        EXPECT_NEAR(lon ? std::remainder(apart, 360.0) : apart, 0, 1e-9) << "two lines read alike";
      }
      // Wholly in view, clear of the controls.
      const TBox b = BoxOf(l);
      EXPECT_TRUE(b.X >= 0 && b.Y >= 0 && b.X + b.W <= W && b.Y + b.H <= H && b.W > 0 && b.H > 0)
          << b.X << "," << b.Y << " " << b.W << "x" << b.H;
      for (const TBox& c : controls)
        EXPECT_FALSE(Overlap(b, c)) << "under a control at " << c.X << "," << c.Y << " " << c.W << "x" << c.H;
      // Longitudes along the top, latitudes along the left; beside the line, not over it.
      const double nearSide = lon ? b.X : b.Y, farSide = lon ? b.X + b.W : b.Y + b.H;
      EXPECT_TRUE((nearSide >= p - 1 && nearSide <= p + 6) || (farSide <= p + 1 && farSide >= p - 6))
          << "the line at " << p << ", the label from " << nearSide << " to " << farSide;
      if (lon) {
        EXPECT_LT(b.Y, H / 2);
        westToEast.emplace_back(b.X, text);
      } else {
        EXPECT_LT(b.X, W / 2);
      }
      boxes.push_back(b);
    }
    for (const auto& [k, n] : labels) EXPECT_EQ(n, 1) << "the line at " << k * step;
    std::sort(westToEast.begin(), westToEast.end());
    for (size_t i = 1; i < westToEast.size(); ++i) {
      const double next = LabelDegrees(westToEast[i].second) - LabelDegrees(westToEast[i - 1].second);
      EXPECT_NEAR(std::remainder(next - step, 360.0), 0, 1e-9)
          << westToEast[i - 1].second << " then " << westToEast[i].second;
    }
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << i << " over " << j;
}

// At the world, at the zoom that shows a waypoint of expertgps.gpx, where lines fall on tile
// edges (the equator and the prime meridian at every zoom), across the antimeridian, far north,
// at a few others; and at the world zooms in a wide window too.
TEST(MapWebPage, EveryGridLineInViewHasOneWholeLabel) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  struct TView {
    std::string What;
    double Lat, Lon;
    int Zoom;
  };
  std::vector<TView> views = {{"zoom 15 at 42.44,-71.12", 42.438878, -71.119277, 15},
                              {"zoom 12 at 42.44,-71.12", 42.438878, -71.119277, 12},
                              {"zoom 18 at 42.44,-71.12", 42.438878, -71.119277, 18},
                              {"lines on tile edges", 0, 0, 6},
                              {"lines on tile edges, close", 0, 0, 13},
                              {"47N 7.4E", 47.0, 7.402, 12},
                              {"across the antimeridian", -17.5, 179.6, 6},
                              {"across the antimeridian, west of it", 52.0, -179.9, 9},
                              {"Sydney", -33.8568, 151.2153, 14},
                              {"Reykjavik", 64.1466, -21.9426, 16},
                              {"by the equator", 0.5, 0.5, 9},
                              {"50N 0E", 50, 0, 3},
                              {"Svalbard", 78.2, 15.6, 10}};
  std::vector<TView> worlds;
  for (int zoom = 0; zoom <= 4; ++zoom) {
    worlds.push_back({"the world at zoom " + std::to_string(zoom), 20, 0, zoom});
    worlds.push_back({"the world round 180 at zoom " + std::to_string(zoom), -10, 180, zoom});
  }
  views.insert(views.begin(), worlds.begin(), worlds.end());
  for (const auto& v : views) {
    SCOPED_TRACE(v.What);
    SetView(*web, v.Lat, v.Lon, v.Zoom);
    ExpectGridLabelled(*web);
  }
  // From afar, the meridians every 180, 90, 45, 30, 15 and 10 degrees.
  const double lonSteps[] = {180, 90, 45, 30, 15, 10};
  for (int zoom = 0; zoom < 6; ++zoom) {
    SetView(*web, 20, 0, zoom);
    const QJsonObject grid = JsonOf(*web, "GridLabels()");
    EXPECT_EQ(grid["lon"]["step"].toDouble(), lonSteps[zoom]) << "zoom " << zoom;
  }
  web->Widget()->resize(1200, 500);
  ASSERT_TRUE(PageHolds(*web, "if (map.getSize().x !== 1200) throw 0;", 5000));
  for (const auto& v : worlds) {
    SCOPED_TRACE(v.What + ", 1200 pixels wide");
    SetView(*web, v.Lat, v.Lon, v.Zoom);
    ExpectGridLabelled(*web);
  }
}

// The grid is drawn again when the note about missing tiles comes and goes (its labels keep
// clear of it, and come back when it has gone), and while a drag moves the view before it ends.
TEST(MapWebPage, TheGridFollowsTheTileNoteAndADragUnderWay) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = LoadedMap();
  if (!web) GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  // Tile errors no longer heard, so that only the test shows and hides the note; the equator at
  // the height of the note's foot, so that its label stands where the note shows.
  ASSERT_EQ(RunAll(*web, {"tiles.off('tileerror tileload'); map.setView([0, 10], 6, { animate: false }); showNote(true);"
                          "var n = document.getElementById('tilenote').getBoundingClientRect();"
                          "var y = n.bottom - map.getContainer().getBoundingClientRect().top;"
                          "showNote(false); map.panBy([0, map.getSize().y / 2 - y], { animate: false });"}),
            std::vector<int>{1});
  const auto labels = [&] {
    return QJsonDocument(JsonOf(*web, "GridLabels()")["labels"].toArray()).toJson().toStdString();
  };
  const std::string without = labels();
  {
    SCOPED_TRACE("the note shown");
    ASSERT_EQ(RunAll(*web, {"showNote(true);"}), std::vector<int>{1});
    ExpectGridLabelled(*web);
    EXPECT_NE(labels(), without) << "no label was in the note's way";
  }
  {
    SCOPED_TRACE("the note gone again");
    ASSERT_EQ(RunAll(*web, {"showNote(false);"}), std::vector<int>{1});
    ExpectGridLabelled(*web);
    EXPECT_EQ(labels(), without);
  }
  // The mouse pressed on the map and moved, not yet let go: the view has moved, with no moveend.
  ASSERT_EQ(RunAll(*web, {"window.dragFrom = map.getCenter(); window.moveEnds = 0;"
                          "map.on('moveend', function () { window.moveEnds++; });"
                          "var c = map.getContainer().getBoundingClientRect(), x = c.left + 250, y = c.top + 175;"
                          "var mouse = function (type, on, dx, dy) { on.dispatchEvent(new MouseEvent(type, "
                          "{ bubbles: true, button: 0, buttons: 1, clientX: x + dx, clientY: y + dy })); };"
                          "var on = map.getContainer(); mouse('mousedown', on, 0, 0); mouse('mousemove', on, -10, -5);"
                          "mouse('mousemove', on, -170, -95);"}),
            std::vector<int>{1});
  ASSERT_TRUE(PageHolds(*web, "if (map.getCenter().lng - window.dragFrom.lng < 2) throw 0;", 5000));
  {
    SCOPED_TRACE("a drag under way");
    ExpectGridLabelled(*web);
  }
  EXPECT_EQ(Eval(*web, "window.moveEnds").toInt(), 0);
  RunAll(*web, {"map.getContainer().dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 }));"});
}

// The keyboard alone: Tab from the page reaches the tool panel's buttons, which come into
// view, and goes on into the page again; Shift+Tab comes back out to the last button.
TEST(MapWebPage, TabLeavesThePageForTheToolPanelAndComesBack) {
  WEBENGINE_OR_SKIP();
  TScriptedDialogs dialogs;
  TMapForm* map = ReadyMapWindow([](TMapForm& m) { m.activateWindow(); });
  if (!map) GTEST_SKIP() << "the map page did not become ready within 60 s here";
  QWindow* window = map->windowHandle();
  const auto inPage = [&] { return map->WebBrowserWidget->isAncestorOf(QApplication::focusWidget()); };
  const auto panelOpen = [&] {
    QWidget* f = QApplication::focusWidget();
    return f && map->UtilsRightPanel->isAncestorOf(f) && map->UtilsRightPanel->width() == 130 && map->SlideTag() == 0 &&
           map->UtilsRightPanel->rect().contains(f->geometry());
  };
  // Tab until the focus is out of the page; what it reaches is shown.
  const auto press = [&](Qt::Key Key, const std::function<bool()>& Until) {
    for (int i = 0; i < 10; ++i) {
      QTest::keyClick(window, Key, Key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      if (PumpUntil(Until, 1000)) return true;
    }
    return false;
  };
  // The page has the focus to begin with; the panel is in.
  EXPECT_TRUE(PumpUntil([&] { return inPage() && map->UtilsRightPanel->width() == 5; }, 5000));
  WBSetFocus(map->WebBrowser());
  ASSERT_TRUE(PumpUntil(inPage, 5000));
  ASSERT_TRUE(press(Qt::Key_Tab, [&] { return !inPage(); }));
  EXPECT_EQ(QApplication::focusWidget(), map->SaveWebBt);
  EXPECT_TRUE(PumpUntil(panelOpen, 3000)) << map->UtilsRightPanel->width();
  for (QToolButton* next : {map->PrintSetupBt, map->PrintPreviewBt, map->PrintMapBt}) {
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == next && panelOpen(); }, 3000))
        << next->objectName().toStdString();
  }
  // On into the page; the panel goes back.
  QTest::keyClick(window, Qt::Key_Tab);
  EXPECT_TRUE(PumpUntil([&] { return inPage() && map->UtilsRightPanel->width() == 5; }, 3000));
  // Shift+Tab through the page comes out at the last button.
  ASSERT_TRUE(press(Qt::Key_Backtab, [&] { return !inPage(); }));
  EXPECT_EQ(QApplication::focusWidget(), map->PrintMapBt);
  EXPECT_TRUE(PumpUntil(panelOpen, 3000));
  map->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MapWebPage, TheLoadingPageIsShownBeforeTheMapPage) {
  WEBENGINE_OR_SKIP();
  std::unique_ptr<IMapBrowser> web = NewWebMapBrowser();
  web->Widget()->resize(400, 300);
  web->Widget()->show();
  auto begun = std::make_shared<int>(0), completed = std::make_shared<int>(0);
  auto seen = std::make_shared<QImage>();
  IMapBrowser* raw = web.get();
  web->OnDownloadBegin = [begun, seen, raw] {
    // The map page starts loading: what is on the screen now is the loading page.
    if (++*begun == 2) *seen = raw->Grab(400, 300);
  };
  web->OnDownloadComplete = [completed] { ++*completed; };
  web->WriteDocument(LoadingPageHtml());
  web->Navigate(MapPageAddress());
  if (!PumpUntil([&] { return *completed >= 1; }, 60000))
    GTEST_SKIP() << "the web engine did not load a page within 60 s here";
  EXPECT_TRUE(PumpUntil([&] { return *completed == 2; }, 20000)) << *completed;
  EXPECT_TRUE(PageHolds(*web, "if (typeof SetPushPin !== 'function') throw 0;", 5000));
  ASSERT_FALSE(seen->isNull());
  // The navy "Initializing Trackmill map" line.
  EXPECT_GT(CountPixels(*seen, [](QColor c) { return c.blue() > 90 && c.red() < 60 && c.green() < 60; }), 20);
}

TEST(MapWebPage, ARouteFromAFileShowsOverTheTilesThroughTheWindow) {
  WEBENGINE_OR_SKIP();
  TTileServer server(kTile);
  TTileUrlScope tiles(server.Template());
  TScriptedDialogs dialogs;
  // A loop of six points beside a waypoint: only the chosen route goes to the map.
  ScratchDir dir;
  WriteFileBytes(dir.file("loop.gpx"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                 "<wpt lat=\"42.4400\" lon=\"-71.1000\"><name>Apart</name></wpt>\n"
                 "<rte><name>Loop</name>\n"
                 "<rtept lat=\"42.4310\" lon=\"-71.1076\"><name>Start</name></rtept>\n"
                 "<rtept lat=\"42.4350\" lon=\"-71.1099\"><name>Gate</name></rtept>\n"
                 "<rtept lat=\"42.4390\" lon=\"-71.1145\"><name>Meadow</name></rtept>\n"
                 "<rtept lat=\"42.4420\" lon=\"-71.1230\"><name>Hill</name></rtept>\n"
                 "<rtept lat=\"42.4360\" lon=\"-71.1250\"><name>Pond</name></rtept>\n"
                 "<rtept lat=\"42.4315\" lon=\"-71.1160\"><name>Back</name></rtept>\n"
                 "</rte>\n</gpx>\n");
  TMainForm form;
  form.show();
  ASSERT_EQ(ReadGpxFile(dir.file("loop.gpx")), 1);
  TTreeNode* route = nullptr;
  TTreeNodes& items = form.InputTree().Items;
  for (int i = 0; i < items.Count() && !route; ++i)
    if (TTreeNode* n = items.Item(i); n->Data && n->Data->Kind == kContainer && n->Data->SubKind == skRoute) route = n;
  ASSERT_NE(route, nullptr);
  form.InputTree().SetSelected(route);
  form.FInNode = route;
  form.ShowMapBtClick();
  ASSERT_TRUE(MapShown);
  // Readiness takes three quiet seconds; the queue goes with the next tick.
  if (!PumpUntil([&] { return route->Data->OnMap; }, 60000)) GTEST_SKIP() << "the map page did not become ready here";
  IMapBrowser* web = MapForm->WebBrowser();
  const int w = MapForm->WebBrowserWidget->width(), h = MapForm->WebBrowserWidget->height();
  QImage view;
  EXPECT_TRUE(PumpUntil(
      [&] {
        view = web->Grab(w, h);
        return CountPixels(view, IsTile) > w * h / 2 && CountPixels(view, IsBlue) > 200 && CountPixels(view, IsGreen) > 20;
      },
      20000))
      << CountPixels(view, IsTile) << " " << CountPixels(view, IsBlue) << " " << CountPixels(view, IsGreen);
  EXPECT_TRUE(PageHolds(*web, "var s = JSON.parse(MapState()).lists['1']; if (s.pins !== 6 || s.shown !== 6 || s.route !== 6) throw 0;", 2000));
  EXPECT_TRUE(dialogs.Calls.empty()) << dialogs.Calls[0].Instruction;
  for (const std::string& agent : server.UserAgents) EXPECT_EQ(agent, "Trackmill/5.3");
}

}  // namespace
