#include "map/mapbrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "document/thsrvc.h"
#include "map/maptiles.h"

namespace {

// The loading page stays up at least this long once it has loaded, so it is actually seen.
constexpr int kLoadingPageMs = 200;
constexpr int kLoadingPageLimitMs = 5000;

QPointer<QWebEngineProfile>& ProfileSlot() {
  static QPointer<QWebEngineProfile> p;
  return p;
}

// One profile for every map page: it names the program to the tile servers and keeps the tiles
// it has seen on disk, so areas seen before also show without the network. It has to go before
// the web engine itself, which shuts down from the application's destructor.
QWebEngineProfile* MapProfile() {
  QPointer<QWebEngineProfile>& p = ProfileSlot();
  if (!p) {
    const QString folder = QString::fromStdString(MapCacheFolder());
    QDir().mkpath(folder);
    p = new QWebEngineProfile(QStringLiteral("trackmill"));
    p->setCachePath(folder);
    p->setPersistentStoragePath(folder + "/storage");
    p->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    p->setHttpUserAgent(QString::fromStdString(MapUserAgent()));
    // The page itself counts as secure; a user's own tile server may well speak plain http, and
    // its tiles must not be turned into https requests or refused as mixed content.
    p->settings()->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
    qAddPostRoutine([] { delete ProfileSlot().data(); });
  }
  return p;
}

TMapBrowserFactory& Factory() {
  static TMapBrowserFactory f;
  return f;
}

class TWebMapBrowser : public IMapBrowser {
 public:
  TWebMapBrowser() : view_(new QWebEngineView), alive_(std::make_shared<bool>(true)) {
    view_->setPage(new QWebEnginePage(MapProfile(), view_));
    QObject::connect(view_, &QWebEngineView::loadStarted, view_, [this] {
      busy_ = true;
      if (OnDownloadBegin) OnDownloadBegin();
    });
    QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool) {
      busy_ = false;
      if (writing_) {
        writing_ = false;
        // A page asked for while the loading page was on its way comes after it has been shown.
        if (!pendingUrl_.isEmpty()) QTimer::singleShot(kLoadingPageMs, view_, [this] { LoadPending(); });
      }
      if (OnDownloadComplete) OnDownloadComplete();
    });
  }

  ~TWebMapBrowser() override {
    *alive_ = false;
    if (view_) {
      QObject::disconnect(view_, nullptr, nullptr, nullptr);
      delete view_.data();
    }
    if (!loadingFile_.isEmpty()) QFile::remove(loadingFile_);
  }

  QWidget* Widget() override { return view_; }
  bool HasDocument() const override { return hasDocument_; }
  bool Busy() const override { return busy_; }

  void WriteDocument(const std::string& Html) override {
    hasDocument_ = true;
    writing_ = true;
    pendingUrl_.clear();
    // Written to a file of the temporary folder and loaded from there, like any other page;
    // without that folder the text goes in directly.
    if (loadingFile_.isEmpty() && !TempDir.empty())
      loadingFile_ = QString::fromStdString(TempDir + "maploading.htm");
    if (!loadingFile_.isEmpty()) {
      QFile f(loadingFile_);
      if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
          f.write(Html.data(), static_cast<qint64>(Html.size())) == static_cast<qint64>(Html.size())) {
        f.close();
        view_->load(QUrl::fromLocalFile(loadingFile_));
        return;
      }
    }
    view_->setHtml(QString::fromLatin1(Html.data(), static_cast<qsizetype>(Html.size())));
  }

  void Navigate(const std::string& Url) override {
    hasDocument_ = true;
    const QUrl url(QString::fromStdString(Url));
    if (writing_) {
      // Loading another page at once would replace the loading page before it was ever drawn.
      // Should the loading page never report back, the page asked for comes all the same.
      pendingUrl_ = url;
      QTimer::singleShot(kLoadingPageLimitMs, view_, [this] {
        if (pendingUrl_.isEmpty()) return;
        writing_ = false;
        LoadPending();
      });
      return;
    }
    pendingUrl_.clear();
    view_->load(url);
  }

  void RunScript(const std::string& Code, std::function<void(bool)> Done) override {
    // The completion value of the try statement tells whether the call raised.
    const QString wrapped = "try { " + QString::fromStdString(Code) + " true; } catch (e) { false; }";
    std::weak_ptr<bool> alive = alive_;
    view_->page()->runJavaScript(wrapped, [alive, Done = std::move(Done)](const QVariant& r) {
      auto a = alive.lock();
      if (!a || !*a || !Done) return;
      Done(r.typeId() == QMetaType::Bool && r.toBool());
    });
  }

  void FocusPage() override {
    if (!view_) return;
    view_->setFocus();
    view_->page()->runJavaScript("window.focus();");
  }

  QImage Grab(int Width, int Height) override {
    QImage img = view_->grab(QRect(0, 0, Width, Height)).toImage();
    return img;
  }

 private:
  void LoadPending() {
    if (pendingUrl_.isEmpty() || writing_) return;
    const QUrl url = pendingUrl_;
    pendingUrl_.clear();
    view_->load(url);
  }

  QPointer<QWebEngineView> view_;
  std::shared_ptr<bool> alive_;
  QString loadingFile_;
  bool hasDocument_ = false;
  bool busy_ = false;
  bool writing_ = false;  // the loading page is on its way
  QUrl pendingUrl_;
};

}  // namespace

std::unique_ptr<IMapBrowser> NewWebMapBrowser() { return std::make_unique<TWebMapBrowser>(); }

std::unique_ptr<IMapBrowser> NewMapBrowser() {
  if (Factory()) return Factory()();
  return NewWebMapBrowser();
}

TMapBrowserFactory SetMapBrowserFactory(TMapBrowserFactory F) {
  TMapBrowserFactory previous = std::move(Factory());
  Factory() = std::move(F);
  return previous;
}
