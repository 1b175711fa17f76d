// The browser control of the map window behind an interface: the window drives a page through
// it, and tests put a scripted stand-in in its place so no web engine starts.
#pragma once
#include <QImage>
#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QWidget;

class IMapBrowser {
 public:
  virtual ~IMapBrowser() = default;
  // The control shown in the window; owned by the browser object.
  virtual QWidget* Widget() = 0;
  // A document is there (something was loaded or written).
  virtual bool HasDocument() const = 0;
  // Replaces the content with Html (the local loading page); Html is Windows-1252 text.
  virtual void WriteDocument(const std::string& Html) = 0;
  // Starts loading Url (an address the control understands: qrc:, file:, http:).
  virtual void Navigate(const std::string& Url) = 0;
  // True while a download runs.
  virtual bool Busy() const = 0;
  // Runs one statement in the page's global scope; Done(false) when it raised an error.
  // Done may run later, but never after the browser object is gone.
  virtual void RunScript(const std::string& Code, std::function<void(bool Ok)> Done) = 0;
  // Keyboard focus into the page.
  virtual void FocusPage() = 0;
  // The current view, Width x Height pixels.
  virtual QImage Grab(int Width, int Height) = 0;

  // Raised by the control: one pair per download of the page.
  std::function<void()> OnDownloadBegin;
  std::function<void()> OnDownloadComplete;
};

using TMapBrowserFactory = std::function<std::unique_ptr<IMapBrowser>()>;
// The browser a new map window gets: the web engine's unless a test installed its own.
std::unique_ptr<IMapBrowser> NewMapBrowser();
// Installs a factory (empty: back to the web engine); returns the previous one.
TMapBrowserFactory SetMapBrowserFactory(TMapBrowserFactory Factory);

// The web engine's control.
std::unique_ptr<IMapBrowser> NewWebMapBrowser();
