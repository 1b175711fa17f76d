/*
 * Tests the main window's update check, from reading one answer to a whole round trip over HTTP.
 * Most tests use the UpdateCheck fixture, which builds a hidden TMainForm with its own settings
 * file, scripted dialogs and a fake link opener. Its Deliver helper writes an answer into the
 * form's temp file and calls UpdateAnswerReady, as the worker would. The answer is INI text: its
 * product id must match the encoded identifier, its build decides between an announcement and a
 * download offer, and its links section may replace the Service links. The day the answer is read
 * is stored, so later answers that day show nothing. The last tests point SetUpdateAddress at a
 * TTestHttpServer to run the worker thread for real, and check that failure, closing and
 * destruction leave no temp file and no dialog.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "../document/testserver.h"
#include "document/literals.h"
#include "document/strcodec.h"
#include "document/thsrvc.h"
#include "document/workth.h"
#include "platform/settings.h"
#include "pumpevents.h"
#include "testutil.h"
#include "ui/fakedialogs.h"
#include "ui/links.h"
#include "ui/mainform.h"
#include "ui/update.h"

namespace {

// Installs itself as the link opener for its lifetime and records each URL instead of opening it.
// Only the previous opener is remembered, so instances must be created and destroyed in nested
// order.
class TFakeOpener : public ILinkOpener {
 public:
  std::vector<std::string> Opened;
  TFakeOpener() : previous_(SetLinkOpener(this)) {}
  ~TFakeOpener() override { SetLinkOpener(previous_); }
  // Reports success, so the code under test goes on as if a browser had opened the link.
  bool Open(const std::string& Url) override {
    Opened.push_back(Url);
    return true;
  }

 private:
  ILinkOpener* previous_;
};


// The id is compared in its encoded form, so answers carry kLitProductId exactly as it stands.
const std::string kId = kLitProductId;  // the answer repeats the encoded identifier

// The version section's home is the download page; Links ends the links section, and Id lets a
// test send a foreign identity.
std::string Answer(const std::string& Build, const std::string& Links = "", const std::string& Id = kId) {
  return "[product]\r\nid=" + Id + "\r\n[version]\r\nbuild=" + Build +
         "\r\nversion=5.4\r\nhome=https://dl.example.org/new\r\n[links]\r\n" + Links;
}

// The switches that turn the check off, and the proxies that would stand between the worker
// and a test's own local server, cleared for one test.
void ClearUpdateEnvironment(TEnvScope& Env) {
  // Both lower- and upper-case spellings of the proxy variables are listed, and each is cleared.
  for (const char* name : {"TRACKMILL_NO_UPDATE_CHECK", "TRACKMILL_SMOKE_MS", "http_proxy", "HTTP_PROXY",
                           "https_proxy", "HTTPS_PROXY"})
    Env.Set(name, nullptr);
}

// A main window that is never shown, with scripted dialogs, a fake browser and its own
// settings file.
class UpdateCheck : public ::testing::Test {
 protected:
  // The environment and the settings file are set before the form is made, so the form starts from
  // them. LastShown is reset because Service is shared by every form and test.
  void SetUp() override {
    ClearUpdateEnvironment(env_);
    SetSettingsFileName(dir_.file("settings.ini"));
    form_ = std::make_unique<TMainForm>();
    Service.LastShown = "";
  }
  // The form goes first, while its settings file is still in place. Clearing the address sends
  // later tests back to the built-in update URL.
  void TearDown() override {
    form_.reset();
    SetSettingsFileName("");
    SetUpdateAddress("");
  }
  // Puts Text where the worker leaves its answer and lets the window read it.
  void Deliver(const std::string& Text) {
    // A new unique name each time, because reading the answer is expected to delete the file, as
    // the check below holds.
    GetUniqueTempFile(form_->FTempFile);
    WriteFileBytes(form_->FTempFile, Text);
    form_->UpdateAnswerReady();
    EXPECT_FALSE(FileExists(form_->FTempFile));
  }

  TEnvScope env_;
  ScratchDir dir_;
  // Reset in TearDown, before dialogs_ and browser_ are destroyed, so the form never outlives the
  // scripted dialogs or the fake opener.
  std::unique_ptr<TMainForm> form_;
  TScriptedDialogs dialogs_;
  TFakeOpener browser_;
};

// Before any answer, the links are the decoded built-in ones, and there is no message and no
// download link.
TEST_F(UpdateCheck, DefaultsAtCreation) {
  EXPECT_TRUE(Proxy.Flag);
  EXPECT_FALSE(Proxy.Enabled);
  EXPECT_EQ(Service.HomeLink, DecodeStr(kLitHomeLink));
  EXPECT_EQ(Service.CommentsLink, DecodeStr(kLitCommentsLink));
  EXPECT_EQ(Service.DevelopLink, DecodeStr(kLitDevelopLink));
  EXPECT_EQ(Service.MessageText, "");
  EXPECT_EQ(Service.DownloadLink, "");
}

// Build 053000 is the program's own build, the one the request URL carries, so there is no offer.
// Only the message is shown, with OK, and its link is opened; the window stays open.
TEST_F(UpdateCheck, OwnBuildAnnouncesWithoutOffer) {
  Deliver(Answer("053000", "message=Maps are back\r\nmessagelink=https://news.example.org/1\r\n"));
  ASSERT_EQ(dialogs_.Calls.size(), 1u);
  EXPECT_EQ(dialogs_.Calls[0].Title, "Trackmill");
  EXPECT_EQ(dialogs_.Calls[0].Instruction, "Maps are back");
  EXPECT_EQ(dialogs_.Calls[0].Buttons, tdOk);
  EXPECT_EQ(dialogs_.Calls[0].Icon, tdiInformation);
  EXPECT_EQ(browser_.Opened, std::vector<std::string>{"https://news.example.org/1"});
  EXPECT_FALSE(form_->Closed());
}

TEST_F(UpdateCheck, OtherBuildsAreOffered) {
  struct Case {
    const char* build;
    int answer;
    bool closes;
  };
  // Older builds are offered too; only Yes opens the page and ends the program.
  for (const Case c : {Case{"054000", idYes, true}, Case{"052000", idYes, true}, Case{"054000", idNo, false},
                       Case{"054000", idCancel, false}}) {
    // Labels failures with the build and the scripted answer of the current case.
    SCOPED_TRACE(std::string(c.build) + " " + std::to_string(c.answer));
    // Each case gets a fresh form swapped into form_, so Deliver uses it. A form closed by an
    // earlier Yes is never reused, and the old form is destroyed when form goes out of scope.
    auto form = std::make_unique<TMainForm>();
    std::swap(form, form_);
    Service.LastShown = "";
    dialogs_.Calls.clear();
    browser_.Opened.clear();
    dialogs_.Answers = {c.answer};
    Deliver(Answer(c.build, "messagelink=https://news.example.org/2\r\n"));
    ASSERT_EQ(dialogs_.Calls.size(), 1u);  // no message text: only the offer
    EXPECT_EQ(dialogs_.Calls[0].Instruction,
              "Trackmill version 5.4 (build version " + std::string(c.build) + ") is available, download it now?");
    EXPECT_EQ(dialogs_.Calls[0].Buttons, tdYesNoCancel);
    EXPECT_EQ(dialogs_.Calls[0].Icon, tdiQuestion);
    std::vector<std::string> opened = {"https://news.example.org/2"};  // the announcement's link, even without text
    if (c.closes) opened.push_back("https://dl.example.org/new");
    EXPECT_EQ(browser_.Opened, opened);
    EXPECT_EQ(form_->Closed(), c.closes);
    // The download page from the answer is kept whatever the user answered.
    EXPECT_EQ(Service.DownloadLink, "https://dl.example.org/new");
  }
}

TEST_F(UpdateCheck, AtMostOnceADayAndTheDayIsStored) {
  Deliver(Answer("054000", "message=Hello\r\n"));
  // A message plus another build gives two dialogs: the announcement and the offer.
  EXPECT_EQ(dialogs_.Calls.size(), 2u);
  EXPECT_EQ(Service.LastShown, UpdateDayText());
  // Kept encoded between runs, and read back at the next start.
  EXPECT_EQ(ReadStoredValue("Trackmill", "LastShown"), [] {
    std::string e;
    EncodeStr(UpdateDayText(), e);
    return e;
  }());
  Service.LastShown = "";
  // Reading the settings back restores the day, so the encoded value decodes to the same text.
  form_->ReadUpdateSettings();
  EXPECT_EQ(Service.LastShown, UpdateDayText());

  dialogs_.Calls.clear();
  Deliver(Answer("054000", "message=Hello\r\n"));  // a second run the same day
  EXPECT_TRUE(dialogs_.Calls.empty());
  EXPECT_TRUE(browser_.Opened.empty());

  // Any other stored text counts as a different day, so the next answer is shown again.
  Service.LastShown = "another day";
  Deliver(Answer("054000", "message=Hello\r\n"));
  EXPECT_EQ(dialogs_.Calls.size(), 2u);
}

TEST_F(UpdateCheck, WrongOrMissingIdentityShowsNothingButUsesUpTheDay) {
  // Answers refused before anything is shown: a foreign id, the decoded id, no product section,
  // empty text, and bytes that are not INI text. The explicit length keeps the embedded zero byte.
  const std::string answers[] = {
      Answer("054000", "message=Hi\r\n", "someone-else"),
      Answer("054000", "message=Hi\r\n", DecodeStr(kLitProductId)),  // the plain form is not the identifier
      "[version]\r\nbuild=054000\r\n[links]\r\nmessage=Hi\r\n",
      "",
      std::string("\xFF\xFE\0\x01[product", 10),
  };
  for (const std::string& a : answers) {
    Service.LastShown = "";
    Deliver(a);
    EXPECT_TRUE(dialogs_.Calls.empty());
    EXPECT_TRUE(browser_.Opened.empty());
    // Even a refused answer uses up the day, unlike a failed download, and the links stay as they
    // were.
    EXPECT_EQ(Service.LastShown, UpdateDayText());
    EXPECT_EQ(Service.HomeLink, DecodeStr(kLitHomeLink));
  }
}

TEST_F(UpdateCheck, LinksOfTheAnswer) {
  Service.MessageText = "an earlier announcement";
  Service.MessageLink = "https://old.example.org/";
  // The program's own build means no offer, so this answer only updates the links and the message.
  Deliver(Answer("053000",
                 "HOME = https://new.example.org/\r\n"
                 "comments=\r\n"
                 "develop=file:///etc/passwd\r\n"
                 "messagelink=javascript:alert(1)\r\n"));
  EXPECT_EQ(Service.HomeLink, "https://new.example.org/");        // names without regard to case
  EXPECT_EQ(Service.CommentsLink, DecodeStr(kLitCommentsLink));  // empty: kept
  EXPECT_EQ(Service.DevelopLink, DecodeStr(kLitDevelopLink));    // not a web link: kept
  EXPECT_EQ(Service.MessageText, "");                             // a missing message clears it
  // The message link is stored as given; with no message text nothing is shown, so it is not
  // opened either.
  EXPECT_EQ(Service.MessageLink, "javascript:alert(1)");
  EXPECT_TRUE(dialogs_.Calls.empty());
  EXPECT_TRUE(browser_.Opened.empty());  // only web links are ever opened

  // A mail address is a link the program can open: it replaces the one there was.
  Service.LastShown = "";
  Deliver(Answer("053000", "comments=mailto:news@example.org\r\ndevelop=https://dev.example.org/\r\n"));
  EXPECT_EQ(Service.CommentsLink, "mailto:news@example.org");
  EXPECT_EQ(Service.DevelopLink, "https://dev.example.org/");
  EXPECT_EQ(Service.HomeLink, "https://new.example.org/");  // not in this answer: kept
}

TEST_F(UpdateCheck, NoOfferWithoutABuildOrADownloadPage) {
  // Three answers with nothing to offer: no build, no home, and a home that is not a web link.
  // None has a message, so no dialog appears at all.
  const std::string answers[] = {
      "[product]\r\nid=" + kId + "\r\n[version]\r\nversion=5.4\r\nhome=https://dl.example.org/\r\n",
      "[product]\r\nid=" + kId + "\r\n[version]\r\nbuild=054000\r\nversion=5.4\r\n",
      "[product]\r\nid=" + kId + "\r\n[version]\r\nbuild=054000\r\nhome=ftp://dl.example.org/\r\n",
  };
  for (const std::string& a : answers) {
    Service.LastShown = "";
    Deliver(a);
    EXPECT_TRUE(dialogs_.Calls.empty());
    EXPECT_FALSE(form_->Closed());
  }
}

TEST_F(UpdateCheck, AnnouncementIsPlainWindows1252OrUtf8Text) {
  // The lone byte is not valid UTF-8, so it is read as Windows-1252 and comes out in its two-byte
  // UTF-8 form. The quotes around the value are stripped, and the markup passes as plain text.
  Deliver(Answer("053000", "message=\"Caf\xE9 <b>open</b>\"\r\n"));
  ASSERT_EQ(dialogs_.Calls.size(), 1u);
  EXPECT_EQ(dialogs_.Calls[0].Instruction, "Caf\xC3\xA9 <b>open</b>");
}

TEST(IniText, ReadsLikeTheProfileFunctions) {
  // Mixed line ends are used. Keys before any section are ignored, and section and key names are
  // trimmed and matched without regard to case. The first of repeated keys wins, and a repeated
  // section adds its keys. Lines with no '=' or no name are skipped, and an unclosed bracket does
  // not start a section, so long stays in links.
  const TIniText ini(
      "; comment\r\n"
      "orphan=1\n"
      "[ Links ]\r"
      " Home =  https://a/  \n"
      "home=second\n"
      "quoted=\"  x  \"\n"
      "single='y'\n"
      "half=\"z\n"
      "noequals\n"
      "=novalue\n"
      "[links]\n"
      "more=1\n"
      "[broken\n"
      "long=" + std::string(3000, 'a') + "\n");
  EXPECT_TRUE(ini.SectionExists("LINKS"));
  EXPECT_FALSE(ini.SectionExists("orphan"));
  EXPECT_EQ(ini.ReadString("links", "HOME"), "https://a/");
  EXPECT_EQ(ini.ReadString("links", "quoted"), "  x  ");
  EXPECT_EQ(ini.ReadString("links", "single"), "y");
  // Quotes are stripped only when they match at both ends; a lone quote stays part of the value.
  EXPECT_EQ(ini.ReadString("links", "half"), "\"z");
  EXPECT_EQ(ini.ReadString("links", "more"), "1");
  // Over-long values are cut to kMaxIniValue characters.
  EXPECT_EQ(ini.ReadString("links", "long").size(), TIniText::kMaxIniValue);
  EXPECT_EQ(ini.ReadString("links", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("nope", "home", "d"), "d");
}

// Offscreen runs disable the check unless an update address is set. The switch turns it off with 1
// but not with 0.
TEST(UpdateGuard, OffWhenHeadlessOrAskedAndOnForATestServer) {
  TEnvScope env;
  ClearUpdateEnvironment(env);
  EXPECT_FALSE(UpdateCheckEnabled());  // the tests run offscreen
  SetUpdateAddress("http://127.0.0.1:9/");
  EXPECT_TRUE(UpdateCheckEnabled());
  env.Set("TRACKMILL_NO_UPDATE_CHECK", "1");
  EXPECT_FALSE(UpdateCheckEnabled());
  env.Set("TRACKMILL_NO_UPDATE_CHECK", "0");
  EXPECT_TRUE(UpdateCheckEnabled());
  SetUpdateAddress("");
  // With no address set, the request goes to the decoded built-in URL, carrying the encoded id and
  // the program's own build.
  EXPECT_EQ(UpdateRequestUrl(), DecodeStr(kLitUpdateUrl) + "?product=" + kId + "&build=053000");
}

TEST_F(UpdateCheck, ShowingTheWindowStartsNoCheckWhenHeadless) {
  form_->show();
  // A condition that is never true just runs events for 50 ms, which gives a check time to start.
  PumpUntil([] { return false; }, 50);
  EXPECT_FALSE(form_->FWorking);
  EXPECT_EQ(form_->FWorkThread, nullptr);
  form_->close();
}

TEST_F(UpdateCheck, WholeCheckAgainstALocalServer) {
  TTestHttpServer server(TTestHttpServer::Ok(Answer("053000", "message=From the server\r\n")));
  SetUpdateAddress(server.Url("/check.php"));
  // StartUpdateCheck sets FWorking and the thread at once. The answer comes back through the event
  // loop, which clears both, deletes the temp file and shows the message.
  form_->StartUpdateCheck();
  EXPECT_TRUE(form_->FWorking);
  ASSERT_NE(form_->FWorkThread, nullptr);
  // The name is copied now because the form clears or reuses its field once the check ends.
  const std::string temp = form_->FTempFile;
  ASSERT_TRUE(PumpUntil([&] { return !dialogs_.Calls.empty(); }));
  EXPECT_EQ(dialogs_.Calls[0].Instruction, "From the server");
  EXPECT_FALSE(form_->FWorking);
  EXPECT_EQ(form_->FWorkThread, nullptr);
  EXPECT_FALSE(FileExists(temp));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind at position 0 checks the request line as a prefix of the first request.
  EXPECT_EQ(requests[0].rfind("GET /check.php?product=" + kId + "&build=053000 HTTP/1.1\r\n", 0), 0u) << requests[0];
}

TEST_F(UpdateCheck, FailedDownloadIsSilent) {
  TTestHttpServer server(TTestHttpServer::Status(404, "nothing"));
  SetUpdateAddress(server.Url());
  form_->StartUpdateCheck();
  const std::string temp = form_->FTempFile;
  // A 404 ends the worker without running the answer path, so nothing is shown and LastShown stays
  // empty.
  ASSERT_TRUE(PumpUntil([&] { return !form_->FWorking; }));
  // Extra pumping makes sure no late dialog follows.
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(dialogs_.Calls.empty());
  EXPECT_FALSE(FileExists(temp));
  EXPECT_EQ(Service.LastShown, "");  // nothing was read: the day is not used up
}

TEST_F(UpdateCheck, ClosingDuringTheDownloadStopsTheWorker) {
  // The header promises 100000 bytes and the server then hangs, so the worker is still blocked in
  // the download when the window goes.
  TTestHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n[product]\r\n", /*Hang=*/true);
  SetUpdateAddress(server.Url());
  form_->StartUpdateCheck();
  const std::string temp = form_->FTempFile;
  // The temp file appearing shows the worker has begun writing the answer.
  ASSERT_TRUE(PumpUntil([&] { return FileExists(temp); }));
  // Closing stops and waits for the worker before it returns: right afterwards nothing is working
  // and the file is gone.
  form_->close();
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(form_->FWorking);
  EXPECT_EQ(form_->FWorkThread, nullptr);
  EXPECT_FALSE(FileExists(temp));
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(dialogs_.Calls.empty());
}

TEST_F(UpdateCheck, DestroyingTheWindowDuringTheDownloadStopsTheWorker) {
  TTestHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n[product]\r\n", /*Hang=*/true);
  SetUpdateAddress(server.Url());
  form_->StartUpdateCheck();
  const std::string temp = form_->FTempFile;
  ASSERT_TRUE(PumpUntil([&] { return FileExists(temp); }));
  // Destroying the window without closing it must clean up the worker and the file just the same.
  form_.reset();
  EXPECT_FALSE(FileExists(temp));
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(dialogs_.Calls.empty());
}

}  // namespace
