// What the save command does once a format, a file name and a dialog entry are chosen: the
// format table, the default extension, the safe replacement of the target and the writer
// call. No window is needed, so it is tested headless.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TSaveEntry {
  const char* name;
  const char* mask;
};

struct TOutputFormat {
  int tag;
  const char* button;        // objectName of the format button
  int icons[3];              // waypoints, routes, tracks tab: 0 stored, 1 not stored
  std::vector<TSaveEntry> entries;
  const char* classicFilter;
};

// Formats by tag 1..12; nullptr for any other tag.
const TOutputFormat* OutputFormat(int Tag);

// The default extension of a format and dialog entry (".kmz"/".kml" by entry for tag 1).
std::string DefaultExtension(int Tag, int Entry);
// The name a save writes: the default extension appended when the name has none.
std::string SaveTargetName(const std::string& FileName, int Tag, int Entry);

struct TSaveWarning {
  std::string instruction, content;
};
// The one-route / one-track warning shown before the dialog, if any.
std::optional<TSaveWarning> SaveWarning(int Tag, int RouteCount, int TrackCount);

extern const char* const kNoDataInstruction;
extern const char* const kNoDataContent;
extern const char* const kCannotOverwrite;

// True when Target may be replaced: it does not exist, or it is a regular file that is not
// read-only in a folder where a new file can be made.
bool CanReplace(const std::string& Target);

// Builds the output document from the output trees, runs the writer of the format into a
// new file beside the target and replaces the target only when the writer succeeded and made
// a file. Returns the failure text, or nullopt on success. Exceptions from a writer pass
// through after the new file is removed; the old target is never touched then.
std::optional<std::string> SaveOutput(const std::string& Target, int Tag, int Entry);

// Runs the writer of a format on the live data module's document (no file safety).
int CallWriter(int Tag, int Entry, const std::string& FileName);

// Tests put a writer of their own in place of the real ones; an empty function restores them.
using TWriterHook = std::function<int(int Tag, int Entry, const std::string& FileName)>;
void SetWriterHook(TWriterHook Hook);
