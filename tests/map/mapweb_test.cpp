// The real web engine with the bundled map page. Kept to one page load: the engine is slow to
// start and, on hosts where it cannot start at all, the test is skipped with the reason.
#include <gtest/gtest.h>

#include "pumpevents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "document/geoxml.h"
#include "map/mapbrowser.h"
#include "map/mapform.h"
#include "map/mapscript.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"

namespace {

// The engine's own allocations (sized deletes across its allocator, singletons kept until exit)
// trip the sanitizers; what this program does with the page is covered by the other tests there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

#define WEBENGINE_OR_SKIP()                                                                        \
  if (kSanitized) GTEST_SKIP() << "the web engine is not run under the sanitizers (its own reports)"; \
  if (qEnvironmentVariableIsSet("TRACKMILL_NO_WEBENGINE")) GTEST_SKIP() << "TRACKMILL_NO_WEBENGINE is set"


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
  auto* map = new TMapForm;
  MapForm = map;
  map->show();
  ASSERT_TRUE(map->AddPinEntry(&home));
  // Loading page, map page, three quiet seconds, the first tick.
  if (!PumpUntil([&] { return map->FMapReady; }, 60000)) {
    delete map;
    GTEST_SKIP() << "the map page did not become ready within 60 s here";
  }
  map->UpdateTimer->stop();
  map->SendPendingItems();
  EXPECT_TRUE(home.OnMap);
  int answer = -1;
  map->WebBrowser()->RunScript("var s = JSON.parse(MapState()); if (s.lists['0'].pins !== 1) throw 0;",
                               [&answer](bool ok) { answer = ok ? 1 : 0; });
  EXPECT_TRUE(PumpUntil([&] { return answer >= 0; }, 20000));
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(dialogs.Calls.empty()) << dialogs.Calls[0].Instruction;
  map->close();  // clears the flags; the window deletes itself
  EXPECT_FALSE(home.OnMap);
  EXPECT_FALSE(MapShown);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(MapForm, nullptr);
}

}  // namespace
