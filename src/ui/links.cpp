/*
 * Decides which link strings may be opened, then hands them to the opener in use. ParseLink does
 * the shared checks, and IsWebLink and IsOpenableLink add the scheme rules. OpenInBrowser refuses
 * whatever they reject, then calls either the installed opener or the built-in xdg-open one.
 */
#include "ui/links.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

class TXdgOpener : public ILinkOpener {
 public:
  // The address is one argument of its own: no shell ever sees it.
  bool Open(const std::string& Url) override {
    // False when the process could not be started.
    return QProcess::startDetached("xdg-open", {QString::fromStdString(Url)});
  }
};

ILinkOpener* installed = nullptr;

ILinkOpener& Opener() {
  static TXdgOpener xdg;
  return installed ? *installed : xdg;
}

bool ParseLink(const std::string& Target, QUrl& Url) {
  // Empty strings and those over 2048 characters are refused.
  if (Target.empty() || Target.size() > 2048) return false;
  // Bytes above 0x7F pass this check.
  for (unsigned char c : Target)
    if (c <= ' ' || c == 0x7F) return false;
  Url = QUrl(QString::fromStdString(Target), QUrl::StrictMode);
  // A relative URL has no scheme, so it is refused.
  return Url.isValid() && !Url.isRelative();
}

}  // namespace

bool IsWebLink(const std::string& Target) {
  QUrl url;
  if (!ParseLink(Target, url)) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool IsOpenableLink(const std::string& Target) {
  if (IsWebLink(Target)) return true;
  QUrl url;
  // A mail link needs '@' in its path.
  return ParseLink(Target, url) && url.scheme().toLower() == "mailto" && url.path().contains('@');
}

ILinkOpener* SetLinkOpener(ILinkOpener* Opener) {
  ILinkOpener* previous = installed;
  installed = Opener;
  return previous;
}

bool OpenInBrowser(const std::string& Target) {
  if (!IsOpenableLink(Target)) return false;
  return Opener().Open(Target);
}
