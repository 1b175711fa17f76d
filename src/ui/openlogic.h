// What the Open command does once a file and a dialog entry are chosen: which reader runs
// and which message its result brings. No window is needed, so it is tested headless.
#pragma once
#include <optional>
#include <string>

constexpr int kOpenEntryCount = 20;  // the rows of OpenEntries (formats/formattable.h)

// The extension of a file name from its last dot, dot included, lower-cased; empty when
// the name has none.
std::string LowerExtension(const std::string& FileName);
// Entry 1 resolved by the extension table; 1 when the extension names no single reader.
int EntryForExtension(const std::string& LowerExt);

struct TOpenOutcome {
  enum Kind { Nothing, DirectOpenNotice, Error, Success };
  Kind kind = Nothing;
  std::string extension;  // for the notice
  std::string message;    // for an error, without the "Error, " prefix
  int result = 0;         // the reader's result
};

// Runs the reader of the entry (entry 1 is resolved from the extension first).
TOpenOutcome OpenFileAs(const std::string& FileName, int Entry);
// The message for a reader's result, or nullopt when the result counts as success.
std::optional<std::string> OpenMessage(int Entry, int Result, const std::string& FileName);

// The notice for entry 1 with an extension no single reader takes.
std::string DirectOpenInstruction(const std::string& Ext);
extern const char* const kDirectOpenContent;
