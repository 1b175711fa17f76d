// The update check: the worker fetches the server's answer into a temporary file, the main
// window reads it on its own thread, shows an announcement and offers another build at most
// once a day.
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/ansitext.h"
#include "document/literals.h"
#include "document/strcodec.h"
#include "document/thsrvc.h"
#include "document/workth.h"
#include "platform/settings.h"
#include "ui/links.h"
#include "ui/mainform.h"
#include "ui/taskdialog.h"
#include "ui/update.h"

namespace {

std::string& AddressOverride() {
  static std::string address;
  return address;
}

bool EnvSet(const char* Name) {
  const char* v = std::getenv(Name);
  return v && *v && std::strcmp(v, "0") != 0;
}

// The answer file, at most kMaxDownloadBytes of it (the worker keeps no more anyway).
std::string ReadAnswer(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  std::string bytes(static_cast<size_t>(kMaxDownloadBytes), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void StoreLastShown(const std::string& Day) {
  std::string encoded;
  EncodeStr(Day, encoded);
  WriteStoredValue(DecodeStr(kLitSettingsKey), DecodeStr(kLitLastShownName), encoded);
}

std::string StoredLastShown() {
  return DecodeStr(ReadStoredValue(DecodeStr(kLitSettingsKey), DecodeStr(kLitLastShownName)));
}

}  // namespace

bool UpdateCheckEnabled() {
  if (EnvSet("TRACKMILL_NO_UPDATE_CHECK")) return false;
  if (!AddressOverride().empty()) return true;
  return QGuiApplication::platformName() != "offscreen" && !EnvSet("TRACKMILL_SMOKE_MS");
}

void SetUpdateAddress(const std::string& Address) { AddressOverride() = Address; }

std::string UpdateRequestUrl() {
  const std::string address = AddressOverride().empty() ? DecodeStr(kLitUpdateUrl) : AddressOverride();
  // The identifier goes out in its encoded form; the answer must repeat it.
  return address + "?" + DecodeStr(kLitUpdateQueryProduct) + "=" + kLitProductId + "&" +
         DecodeStr(kLitUpdateQueryBuild) + "=" + kOwnBuild;
}

std::string UpdateDayText() {
  return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

void TMainForm::InitUpdateDefaults() {
  Proxy = TProxy{};
  Proxy.Flag = true;
  Service = TService{};
  Service.HomeLink = DecodeStr(kLitHomeLink);
  Service.CommentsLink = DecodeStr(kLitCommentsLink);
  Service.DevelopLink = DecodeStr(kLitDevelopLink);
}

void TMainForm::ReadUpdateSettings() {
  std::string host, port;
  const bool on = GetIEProxy("http", host, port);
  Proxy.Host = host;
  Proxy.Port = port;
  Proxy.Enabled = on && !host.empty() && !port.empty();
  Service.LastShown = StoredLastShown();
}

void TMainForm::StartUpdateCheck() {
  if (!UpdateCheckEnabled() || FWorking || FWorkThread || Closed()) return;
  GetUniqueTempFile(FTempFile);
  FWorking = true;
  // A child of the window: should the window go without closing, the worker is stopped with it.
  auto* worker = new TWorkTh(this);
  FWorkThread = worker;
  worker->Info.URL = UpdateRequestUrl();
  worker->Info.FileName = FTempFile;
  worker->Info.Proxy.Flag = Proxy.Flag;
  worker->Info.Proxy.Enabled = Proxy.Enabled;
  worker->Info.Proxy.Host = Proxy.Host;
  worker->Info.Proxy.Port = Proxy.Port;
  worker->Info.Proxy.Authenticate = Proxy.Authenticate;
  worker->FreeOnTerminate = true;
  // WorkThreadDone: the answer is read later, from the event loop, once the worker is gone.
  worker->OnDone = [this](TWorkTh& Worker) {
    if (Worker.Success && FileExists(FTempFile))
      QMetaObject::invokeMethod(this, [this] { RunCommand([this] { UpdateAnswerReady(); }); }, Qt::QueuedConnection);
  };
  // WorkThreadTerminate
  worker->OnTerminate = [this](TWorkTh&) {
    FWorkThread = nullptr;
    FWorking = false;
  };
  worker->Start(TThreadPriority::Lower);
}

void TMainForm::UpdateAnswerReady() {
  // Closing took the file away already; there is nothing to answer.
  if (Closed() || FTempFile.empty() || !FileExists(FTempFile)) return;
  const std::string bytes = ReadAnswer(FTempFile);
  QFile::remove(QString::fromStdString(FTempFile));
  const TIniText ini(AnsiToUtf8(bytes));

  const std::string identity = DecodeStr(kLitIniIdentitySection);
  const std::string versionSection = DecodeStr(kLitIniVersionSection);
  const std::string linkSection = DecodeStr(kLitIniLinkSection);
  std::string offer;
  if (ini.SectionExists(identity) && ini.ReadString(identity, DecodeStr(kLitIniIdentityKey)) == kLitProductId) {
    const std::string build = ini.ReadString(versionSection, DecodeStr(kLitIniBuildKey));
    if (!build.empty() && build != kOwnBuild) {
      const std::string version = ini.ReadString(versionSection, DecodeStr(kLitIniVersionKey));
      Service.DownloadLink = ini.ReadString(versionSection, DecodeStr(kLitIniHomeKey));
      // Without a page to open, accepting would only close the program.
      if (IsWebLink(Service.DownloadLink))
        offer = ProductTitle() + " version " + version + " (build version " + build + ") is available, download it now?";
    }
    auto replace = [&](std::string& Link, const char* Key) {
      const std::string value = ini.ReadString(linkSection, DecodeStr(Key));
      // A comments or development link may be a mail address; anything that could not be
      // opened keeps the link there was.
      if (!value.empty() && IsOpenableLink(value)) Link = value;
    };
    replace(Service.HomeLink, kLitIniHomeKey);
    replace(Service.CommentsLink, kLitIniCommentsKey);
    replace(Service.DevelopLink, kLitIniDevelopKey);
    Service.MessageText = ini.ReadString(linkSection, DecodeStr(kLitIniMessageKey));
    Service.MessageLink = ini.ReadString(linkSection, DecodeStr(kLitIniMessageLinkKey));
  }

  const std::string today = UpdateDayText();
  if (today == Service.LastShown) return;
  Service.LastShown = today;
  StoreLastShown(today);
  if (!Service.MessageText.empty())
    ShowTaskDialog(this, ProductTitle(), Service.MessageText, tdOk, tdiInformation, "");
  if (!Service.MessageLink.empty()) OpenInBrowser(Service.MessageLink);
  if (!offer.empty() && ShowTaskDialog(this, ProductTitle(), offer, tdYesNoCancel, tdiQuestion, "") == idYes) {
    OpenInBrowser(Service.DownloadLink);
    close();
  }
}

void TMainForm::StopWorkThread() {
  if (FWorking && FWorkThread) {
    TWorkTh* worker = FWorkThread;
    worker->SetPriority(TThreadPriority::Normal);
    worker->FreeOnTerminate = false;
    worker->OnTerminate = nullptr;
    worker->Terminate();
    // The worker never waits for this thread, so waiting here cannot lock; its completion
    // runs here, sees no success and posts nothing.
    worker->WaitFor();
    delete worker;
  }
  FWorkThread = nullptr;
  FWorking = false;
}
