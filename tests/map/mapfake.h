// A scripted map browser: records what the window writes, loads and runs, answers every
// statement at once, and draws a plain picture of a given colour.
#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map/mapbrowser.h"

class TFakeMapBrowser : public IMapBrowser {
 public:
  struct Log {
    std::vector<std::string> Scripts, Documents, Urls;
    std::function<bool(const std::string&)> Fails;  // statements that raise in the page
    bool Hold = false;  // answers wait in Held until released, as a busy page keeps them
    std::vector<std::function<void()>> Held;
    void Release() {
      std::vector<std::function<void()>> answers;
      answers.swap(Held);
      for (auto& a : answers) a();
    }
  };
  explicit TFakeMapBrowser(std::shared_ptr<Log> L) : log_(std::move(L)), widget_(std::make_unique<QWidget>()) {}
  QWidget* Widget() override { return widget_.get(); }
  bool HasDocument() const override { return !log_->Documents.empty() || !log_->Urls.empty(); }
  void WriteDocument(const std::string& Html) override { log_->Documents.push_back(Html); }
  void Navigate(const std::string& Url) override { log_->Urls.push_back(Url); }
  bool Busy() const override { return false; }
  void RunScript(const std::string& Code, std::function<void(bool)> Done) override {
    log_->Scripts.push_back(Code);
    const bool ok = !(log_->Fails && log_->Fails(Code));
    if (!Done) return;
    if (log_->Hold)
      log_->Held.push_back([Done, ok] { Done(ok); });
    else
      Done(ok);
  }
  void FocusPage() override {}
  QImage Grab(int W, int H) override {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    return img;
  }

 private:
  std::shared_ptr<Log> log_;
  std::unique_ptr<QWidget> widget_;
};

// Installs the fake for every map window made while it lives.
class TFakeMapBrowserScope {
 public:
  std::shared_ptr<TFakeMapBrowser::Log> Log = std::make_shared<TFakeMapBrowser::Log>();
  TFakeMapBrowserScope() {
    previous_ = SetMapBrowserFactory([l = Log] { return std::make_unique<TFakeMapBrowser>(l); });
  }
  ~TFakeMapBrowserScope() { SetMapBrowserFactory(std::move(previous_)); }
  TFakeMapBrowserScope(const TFakeMapBrowserScope&) = delete;
  TFakeMapBrowserScope& operator=(const TFakeMapBrowserScope&) = delete;

 private:
  TMapBrowserFactory previous_;
};
