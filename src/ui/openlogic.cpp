/*
 * Turns a chosen file and Open dialog entry into a reader run and an outcome. OpenFileAs takes the
 * lower-cased extension from LowerExtension, resolves entry 1 through EntryForExtension, calls
 * that entry's Reader and passes its result to OpenMessage. OpenMessage decides whether the result
 * is an error text or counts as success. Entry 1 with no matching extension gives a notice instead
 * of a read.
 */
#include "ui/openlogic.h"

#include "document/numfmt.h"
#include "formats/formattable.h"

const char* const kDirectOpenContent =
    "This file may be processed by more than one loader, please click the \"Open\" button and select your "
    "desired file type manually, and try it again...";

std::string LowerExtension(const std::string& FileName) {
  size_t slash = FileName.find_last_of('/');
  size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "/a.b/c" has no extension, while
  // "/a/c.GPX" gives ".gpx".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerAscii(FileName.substr(dot));
}

int EntryForExtension(const std::string& LowerExt) {
  if (LowerExt.empty()) return 1;
  // Masks are compared whole, so ".gpx" becomes "*.gpx". Only rows marked ByExtension take part,
  // and row i maps to entry i + 1.
  const std::string mask = "*" + LowerExt;
  std::span<const TOpenEntry> entries = OpenEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].ByExtension && mask == entries[i].Mask) return static_cast<int>(i) + 1;
  return 1;
}

std::string DirectOpenInstruction(const std::string& Ext) {
  return "Direct Open is not supported for \"" + Ext + "\" files";
}

std::optional<std::string> OpenMessage(int Entry, int Result, const std::string& FileName) {
  const TOpenEntry* e = OpenEntry(Entry);
  // When OpenEntry gives no row for Entry, entry 1's texts are used instead.
  if (!e) e = OpenEntry(1);
  switch (Result) {
    case 0: return std::string(e->LoadFailure);
    case -1: return std::string("File not found");
    case -2:
      if (!e->InvalidIsError) return std::nullopt;
      return std::string("File invalid or corrupt");
    case -3:
      if (e->UnknownIsError) return std::string("Unknown file format");
      return std::nullopt;
    case -20:
      if (e->NotSupported) return std::string(e->NotSupported);
      return std::nullopt;
    case -21:
      if (e->Kml) return std::string("Invalid ZIP file");
      if (e->MapSendType) {
        std::string ext = LowerExtension(FileName);
        if (ext == ".wpt") return std::string("File type mismatch (Waypoint/Route expected)");
        if (ext == ".trk") return std::string("File type mismatch (Track expected)");
      }
      return std::nullopt;
    default: break;
  }
  // Codes not handled above produce a message only for a KML entry; for any other entry they count
  // as success.
  if (!e->Kml) return std::nullopt;
  switch (Result) {
    case -22: case -24: return std::string("KML file not found");
    case -23: return std::string("KMZ compression method not supported");
    case -25: return std::string("KMZ unknown header");
    case -26: return std::string("KMZ data error");
    case -27: return std::string("KMZ CRC error");
    case -40: return std::string("Cannot convert UTF-8");
    case -41: return std::string("The file encoding seems to be \"UTF-16 Big Endian\", this format is no supported");
    case -43: return std::string("Cannot convert UTF-16 Little Endian");
    case -44: return std::string("The file encoding seems be \"UTF-32 Big Endian\", this format is no supported");
    case -46: return std::string("The file encoding seems be \"UTF-32 Little Endian\", this format is no supported");
    case -48: return std::string("Cannot convert UTF-16 Little Endian format");
    case -49: return std::string("Cannot convert to ANSI format");
    case -50: return std::string("Cannot open source file");
    default: return std::nullopt;
  }
}

TOpenOutcome OpenFileAs(const std::string& FileName, int Entry) {
  TOpenOutcome out;
  if (FileName.empty()) return out;
  std::string ext = LowerExtension(FileName);
  if (ext.empty()) return out;
  // Entry 1 is the automatic choice: a table match switches it to that reader's entry, otherwise
  // it stays 1 and only the notice is returned.
  if (Entry == 1) Entry = EntryForExtension(ext);
  if (Entry == 1) {
    out.kind = TOpenOutcome::DirectOpenNotice;
    out.extension = ext;
    return out;
  }
  // An entry outside 2..kOpenEntryCount runs no reader and is reported as success with result 0.
  if (Entry < 2 || Entry > kOpenEntryCount) {
    out.kind = TOpenOutcome::Success;
    return out;
  }
  out.result = OpenEntry(Entry)->Reader(FileName);
  if (auto msg = OpenMessage(Entry, out.result, FileName)) {
    out.kind = TOpenOutcome::Error;
    out.message = *msg;
  } else {
    out.kind = TOpenOutcome::Success;
  }
  return out;
}
