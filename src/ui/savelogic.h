// What the save command does once a format, a file name and a dialog entry are chosen: the
// default extension, the warnings, the output document and the safe replacement of the
// target. The formats themselves are rows of the format table (formats/formattable.h). No
// window is needed, so it is tested headless.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "formats/formattable.h"

// The default extension of a format and dialog entry (".kmz"/".kml" by entry for KML).
std::string DefaultExtension(int Tag, int Entry);
// The name a save writes: the default extension appended when the name has none.
std::string SaveTargetName(const std::string& FileName, int Tag, int Entry);

struct TSaveWarning {
  std::string instruction, content;
};
// The one-route / one-track warning shown before the dialog, if any.
std::optional<TSaveWarning> SaveWarning(int Tag, int RouteCount, int TrackCount);

// Told when the output lists hold no item of a kind the format stores, so nothing was written.
TSaveWarning NothingStoredWarning(int Tag);

extern const char* const kNoDataInstruction;
extern const char* const kNoDataContent;
extern const char* const kCannotOverwrite;
extern const char* const kLinkToNothing;
extern const char* const kLinkToNoFile;

// Why Target may not be replaced, or nullopt when it may: it does not exist, or it is a
// regular file that is not read-only in a folder where a new file can be made. A symbolic
// link stands for the file it leads to (through any further links), which must be such a
// file; a link that leads nowhere, or to something other than a regular file, is refused
// with a text that says so.
std::optional<std::string> ReplaceRefusal(const std::string& Target);

// Builds the output document from the output trees and runs the writer of the format,
// telling it Target's name. What the writer makes goes, as it is made, into a new file
// beside the target, created for this save alone and written through the descriptor it was
// created with; that file replaces the target only once it is completely on disk. When
// Target is a symbolic link, the target is the file it leads to: the new file is made in
// that file's folder and takes its place, and the link stays as it was. Returns
// the failure text, which names the target and never the new file, or nullopt on success.
// Written, when given, says whether a file was written: none is when the output lists hold
// no item of a kind the format stores (or the writer made no file), and the target is then
// left as it was. Exceptions from a writer pass through after the new file is removed; the
// old target is never touched then.
std::optional<std::string> SaveOutput(const std::string& Target, int Tag, int Entry, bool* Written = nullptr);

// Tests put a writer of their own in place of the format's; an empty function restores it.
using TWriterHook = std::function<int(const TOutDocument& Doc, TOutFile& File, int Tag, int Entry)>;
void SetWriterHook(TWriterHook Hook);

// The system calls by which a save makes its new file, puts it on disk and in the target's
// place. Tests put their own in to watch or refuse them; these defaults are the system's.
class ISaveCalls {
 public:
  virtual ~ISaveCalls() = default;
  virtual int Open(const char* Name, int Flags, unsigned Mode);
  virtual int Fsync(int Fd);
  virtual int Rename(const char* From, const char* To);
};
// Installs Calls (nullptr: the system's); returns the previous one (nullptr for those).
ISaveCalls* SetSaveCalls(ISaveCalls* Calls);
