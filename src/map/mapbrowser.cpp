#include "map/mapbrowser.h"

#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "document/thsrvc.h"

namespace {

TMapBrowserFactory& Factory() {
  static TMapBrowserFactory f;
  return f;
}

class TWebMapBrowser : public IMapBrowser {
 public:
  TWebMapBrowser() : view_(new QWebEngineView), alive_(std::make_shared<bool>(true)) {
    QObject::connect(view_, &QWebEngineView::loadStarted, view_, [this] {
      busy_ = true;
      if (OnDownloadBegin) OnDownloadBegin();
    });
    QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool) {
      busy_ = false;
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
    view_->load(QUrl(QString::fromStdString(Url)));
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
  QPointer<QWebEngineView> view_;
  std::shared_ptr<bool> alive_;
  QString loadingFile_;
  bool hasDocument_ = false;
  bool busy_ = false;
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
