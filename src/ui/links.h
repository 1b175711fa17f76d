// Opening web addresses in the user's browser (xdg-open). Only web and mail links are ever
// opened: the update answer can supply links, and it is outside input.
#pragma once
#include <string>

// http or https with a host, or mailto with an address; no blanks or control characters.
bool IsWebLink(const std::string& Target);
bool IsOpenableLink(const std::string& Target);

// Starts the program that opens Target; tests install their own.
class ILinkOpener {
 public:
  virtual ~ILinkOpener() = default;
  // True when the program could be started.
  virtual bool Open(const std::string& Url) = 0;
};
// Installs Opener (nullptr: back to xdg-open); returns the previous one (nullptr for that).
ILinkOpener* SetLinkOpener(ILinkOpener* Opener);

// True when the program that opens Target was started; false for a link that is not a web or
// mail link, or when nothing could be started. Never shows a message.
bool OpenInBrowser(const std::string& Target);
