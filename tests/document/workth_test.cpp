#include "document/workth.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include "document/literals.h"
#include "document/strcodec.h"
#include "document/thsrvc.h"
#include "testserver.h"
#include "pumpevents.h"
#include "testutil.h"

namespace {


struct TRun {
  int Done = 0, Terminated = 0;
  bool SuccessSeen = false;
  bool OnMainThread = true;
};

// Starts a worker for Url into FileName and waits for its end event.
void Fetch(TWorkTh& W, const std::string& Url, const std::string& FileName, TRun& Run) {
  W.Info.URL = Url;
  W.Info.FileName = FileName;
  W.OnDone = [&Run](TWorkTh& T) {
    ++Run.Done;
    Run.SuccessSeen = T.Success;
    Run.OnMainThread = Run.OnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  W.OnTerminate = [&Run](TWorkTh&) { ++Run.Terminated; };
  W.Start();
  ASSERT_TRUE(PumpUntil([&] { return Run.Terminated > 0; }));
}

TEST(WorkTh, DownloadsTheBodyAndSendsItsHeaders) {
  ScratchDir dir;
  TTestHttpServer server(TTestHttpServer::Ok("[a]\r\nb=c\r\n"));
  TWorkTh w;
  TRun run;
  Fetch(w, server.Url("/check?x=1"), dir.file("answer.dat"), run);
  EXPECT_TRUE(w.Success);
  EXPECT_FALSE(w.Busy);
  EXPECT_EQ(run.Done, 1);
  EXPECT_TRUE(run.SuccessSeen);
  EXPECT_TRUE(run.OnMainThread);
  EXPECT_EQ(ReadFileBytes(dir.file("answer.dat")), "[a]\r\nb=c\r\n");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].rfind("GET /check?x=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: " + DecodeStr(kLitUserAgent) + "\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("From: " + DecodeStr(kLitSender) + "\r\n"), std::string::npos);
  EXPECT_EQ(requests[0].find("Referer"), std::string::npos);
  EXPECT_EQ(requests[0].find("If-Modified-Since"), std::string::npos);
}

TEST(WorkTh, FailedDownloadsLeaveNoFileAndStillComplete) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"404 with a body", TTestHttpServer::Status(404, "not here")},
      {"500", TTestHttpServer::Status(500, "oops")},
      {"200 with an empty body", TTestHttpServer::Ok("")},
      {"200 cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial"},
      {"answer above the size limit", TTestHttpServer::Ok(std::string(kMaxDownloadBytes + 1, 'x'))},
      {"not HTTP", "garbage\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TTestHttpServer server(c.reply);
    TWorkTh w;
    TRun run;
    Fetch(w, server.Url(), dir.file("answer.dat"), run);
    EXPECT_FALSE(w.Success);
    EXPECT_EQ(run.Done, 1);
    EXPECT_FALSE(run.SuccessSeen);
    EXPECT_FALSE(FileExists(dir.file("answer.dat")));
  }
}

TEST(WorkTh, UnreachableServerAndForbiddenSchemesFailSilently) {
  int port;
  {
    TTestHttpServer closed("");
    port = closed.Port();
  }  // nothing listens there any more
  const std::string urls[] = {"http://127.0.0.1:" + std::to_string(port) + "/", "file:///etc/hostname", "not a url"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    ScratchDir dir;
    TWorkTh w;
    TRun run;
    Fetch(w, url, dir.file("answer.dat"), run);
    EXPECT_FALSE(w.Success);
    EXPECT_EQ(run.Done, 1);
    EXPECT_FALSE(FileExists(dir.file("answer.dat")));
  }
}

TEST(WorkTh, StopDuringTheTransferAbortsQuicklyAndStillCompletes) {
  ScratchDir dir;
  TTestHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nthe first part", /*Hang=*/true);
  TWorkTh w;
  TRun run;
  w.Info.URL = server.Url();
  w.Info.FileName = dir.file("answer.dat");
  w.OnDone = [&run](TWorkTh& T) {
    ++run.Done;
    run.SuccessSeen = T.Success;
  };
  w.OnTerminate = [&run](TWorkTh&) { ++run.Terminated; };
  w.Start(TThreadPriority::Lower);
  ASSERT_TRUE(PumpUntil([&] { return FileExists(dir.file("answer.dat")); }));
  EXPECT_TRUE(w.Busy);
  w.SetPriority(TThreadPriority::Normal);
  w.OnTerminate = nullptr;
  QElapsedTimer t;
  t.start();
  w.Terminate();
  w.WaitFor();
  RecordProperty("StopMs", static_cast<int>(t.elapsed()));
  EXPECT_LT(t.elapsed(), 1000);  // one 10 ms poll, with room for a slow (sanitized) build
  EXPECT_TRUE(w.Finished());
  EXPECT_FALSE(w.Success);
  EXPECT_FALSE(w.Busy);
  EXPECT_EQ(run.Done, 1);
  EXPECT_FALSE(run.SuccessSeen);
  EXPECT_FALSE(FileExists(dir.file("answer.dat")));
  // The end event that was already posted does not run the completion a second time.
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(run.Done, 1);
  EXPECT_EQ(run.Terminated, 0);
}

TEST(WorkTh, StoppedBeforeItBeginsMakesNoCompletionCall) {
  TWorkTh w;
  int done = 0, terminated = 0;
  w.Info.URL = "http://127.0.0.1:1/";
  w.OnDone = [&](TWorkTh&) { ++done; };
  w.OnTerminate = [&](TWorkTh&) { ++terminated; };
  w.Terminate();
  w.Start();
  ASSERT_TRUE(PumpUntil([&] { return terminated > 0; }));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(terminated, 1);
}

TEST(WorkTh, FreesItselfWhenAsked) {
  ScratchDir dir;
  TTestHttpServer server(TTestHttpServer::Ok("x"));
  QPointer<TWorkTh> w = new TWorkTh;
  w->Info.URL = server.Url();
  w->Info.FileName = dir.file("a.dat");
  w->FreeOnTerminate = true;
  bool success = false;
  w->OnTerminate = [&](TWorkTh& T) { success = T.Success; };
  w->Start();
  EXPECT_TRUE(PumpUntil([&] { return w.isNull(); }));
  EXPECT_TRUE(success);
}

TEST(WorkTh, DestroyingARunningWorkerStopsIt) {
  ScratchDir dir;
  TTestHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nabc", true);
  int done = 0;
  {
    TWorkTh w;
    w.Info.URL = server.Url();
    w.Info.FileName = dir.file("a.dat");
    w.OnDone = [&](TWorkTh&) { ++done; };
    w.Start();
    ASSERT_TRUE(PumpUntil([&] { return server.ReplySent(); }));
  }
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(FileExists(dir.file("a.dat")));
}

TEST(WorkTh, GoesThroughTheProxyWithItsCredentials) {
  ScratchDir dir;
  TEnvScope env;  // a no_proxy list naming 127.0.0.1 would send the request past the proxy
  env.Set("no_proxy", nullptr);
  env.Set("NO_PROXY", nullptr);
  TTestHttpServer proxy(TTestHttpServer::Ok("via proxy"));
  struct Case {
    bool authenticate;
    bool expectAuthorization;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    TWorkTh w;
    w.Info.Proxy.Enabled = true;
    w.Info.Proxy.Host = "127.0.0.1";
    w.Info.Proxy.Port = std::to_string(proxy.Port());
    w.Info.Proxy.Authenticate = c.authenticate;
    w.Info.Proxy.User = "user";
    w.Info.Proxy.Password = "secret";
    TRun run;
    // The name never resolves: only the proxy is asked.
    Fetch(w, "http://update.invalid/check?p=1", dir.file("a.dat"), run);
    EXPECT_TRUE(w.Success);
  }
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& r : requests) EXPECT_EQ(r.rfind("GET http://update.invalid/check?p=1 HTTP/1.1\r\n", 0), 0u) << r;
  EXPECT_NE(requests[0].find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << requests[0];
  EXPECT_EQ(requests[1].find("Proxy-Authorization"), std::string::npos);
}

TEST(WorkTh, ADisabledProxyIsNotUsedEvenWhenTheEnvironmentNamesOne) {
  ScratchDir dir;
  TTestHttpServer server(TTestHttpServer::Ok("direct"));
  TEnvScope env;
  env.Set("http_proxy", "http://127.0.0.1:1");
  TWorkTh w;
  TRun run;
  Fetch(w, server.Url(), dir.file("a.dat"), run);
  EXPECT_TRUE(w.Success);
  EXPECT_EQ(ReadFileBytes(dir.file("a.dat")), "direct");
}

// ---- proxy settings ----

TEST(ProxySettings, ServerTextRules) {
  struct Case {
    const char* text;
    const char* protocol;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"http=proxy1:8080;ftp=proxy2:21", "http", "proxy1", "8080"},
      {"https=proxy3:443;http=proxy4:3128", "http", "proxy4", "3128"},
      {"https=proxy3:443;http=proxy4:3128", "https", "proxy3", "443"},
      {"HTTP=Proxy6:80", "http", "proxy6", "80"},  // the text is lower-cased
      {"proxy5:8080", "http", "old", "1"},          // no protocol entries: unchanged
      {"ftp=proxy2:21", "http", "old", "1"},
      {"", "http", "", ""},                         // empty: both emptied
      {"http=proxy7", "http", "", "proxy7"},        // no colon: the rules leave no host
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.protocol);
    std::string host = "old", port = "1";
    ParseProxyServer(c.text, c.protocol, host, port);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST(ProxySettings, EnvironmentValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://proxy.lan:3128/", "proxy.lan:3128"},
      {"http://user:p%40ss@proxy.lan:3128", "proxy.lan:3128"},  // credentials never copied
      {"proxy.lan:8080", "proxy.lan:8080"},
      {"  http://proxy.lan  ", "proxy.lan:1080"},
      {"https://secure.lan", "secure.lan:443"},
      {"", ""},
      {"http://", ""},
      {"http://:8080", ""},
      {"http://[::1]:3128", ""},
      {"a=b;c", ""},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(ProxyHostPort(value), expected) << value;
}

TEST(ProxySettings, LookupThroughTheEnvironment) {
  std::map<std::string, std::string> env;
  auto get = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_FALSE(ReadProxySettings(get).Found);

  env = {{"HTTP_PROXY", "http://u:pw@proxy1:8080"}, {"ftp_proxy", "proxy2:21"}};
  TProxySettings s = ReadProxySettings(get);
  EXPECT_TRUE(s.Found);
  EXPECT_TRUE(s.Enabled);
  EXPECT_EQ(s.Server, "http=proxy1:8080;ftp=proxy2:21");
  EXPECT_EQ(s.Server.find("pw"), std::string::npos);

  env = {{"http_proxy", "proxy9:1"}, {"HTTP_PROXY", "proxy8:2"}};  // lower case first
  EXPECT_EQ(ReadProxySettings(get).Server, "http=proxy9:1");

  env = {{"http_proxy", ""}};
  s = ReadProxySettings(get);
  EXPECT_TRUE(s.Found);
  EXPECT_FALSE(s.Enabled);
  EXPECT_EQ(s.Server, "");
}

TEST(ProxySettings, GetIEProxyReadsTheProcessEnvironment) {
  TEnvScope env;
  for (const char* n : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY"})
    env.Set(n, nullptr);

  std::string host = "h", port = "p";
  EXPECT_FALSE(GetIEProxy("http", host, port));
  EXPECT_EQ(host, "h");  // nothing set: left as they were
  EXPECT_EQ(port, "p");

  env.Set("https_proxy", "https://proxy3:443");
  env.Set("http_proxy", "http://proxy4:3128");
  EXPECT_TRUE(GetIEProxy("http", host, port));
  EXPECT_EQ(host, "proxy4");
  EXPECT_EQ(port, "3128");
}

}  // namespace
