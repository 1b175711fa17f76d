// The program's formats in one place: a row for each entry of the open dialog and a row for
// each output format of the save command. The open and save commands, the format buttons
// and their pictures read these rows; adding a format means a row here and its unit.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/frame.h"

using TReaderFn = int (*)(const std::string& FileName);
// Writes Doc into File under the dialog entry the user chose (counted from 1).
using TWriterFn = int (*)(const TOutDocument& Doc, TOutFile& File, int Entry);

// ---- open dialog ----------------------------------------------------------------------------

// A row names what it sets; the rest is false or none.
struct TOpenEntry {
  const char* Name = nullptr;  // shown in the dialog
  const char* Mask = nullptr;
  TReaderFn Reader = nullptr;  // none: the entry picks a reader by the file's extension
  // A file of this one extension opened under the first entry is read as this entry.
  bool ByExtension = false;
  // The reader's own failures and what is said about them.
  const char* LoadFailure = nullptr;   // result 0
  bool InvalidIsError = false;         // -2 "File invalid or corrupt"; else the reader kept what it read
  bool UnknownIsError = false;         // -3 "Unknown file format"
  const char* NotSupported = nullptr;  // -20, or none when that result counts as success
  bool Kml = false;                    // -21 "Invalid ZIP file" and the archive and encoding codes
  bool MapSendType = false;            // -21 names the type the extension wants
};

// Entries 1..N of the open dialog (index 0 = entry 1).
std::span<const TOpenEntry> OpenEntries();
// The entry of a number, or nullptr outside 1..N.
const TOpenEntry* OpenEntry(int Entry);

// ---- output formats -------------------------------------------------------------------------

struct TSaveEntry {
  const char* name = nullptr;  // shown in the dialog
  const char* mask = nullptr;
  const char* extension = nullptr;  // added to a name typed without one
};

// A row names what it sets; the rest is false, none or 0.
struct TOutputFormat {
  int tag = 0;
  const char* button = nullptr;   // objectName of the format button
  const char* caption = nullptr;  // its text, one or more lines
  // Waypoints, routes, tracks tab: 0 the format stores this kind of item, 1 it does not.
  int icons[3];
  std::span<const TSaveEntry> entries;
  // The default extension goes with the chosen entry (none for an entry not listed);
  // otherwise it is the first entry's whatever the entry.
  bool extensionByEntry = false;
  TWriterFn writer = nullptr;
  const char* failure = nullptr;          // the writer returned 0
  const char* compressFailure = nullptr;  // the writer returned -1, which then is a failure too
  int onlyFirst = 0;                      // 2: keeps only the first route, 3: only the first track
  uint32_t colour = 0;                    // of the button's picture, 0xRRGGBB

  // Whether the format writes items of a list (1 waypoints, 2 routes, 3 tracks).
  bool Stores(int List) const { return List >= 1 && List <= 3 && icons[List - 1] == 0; }
};

// Formats by tag 1..12; nullptr for any other tag.
const TOutputFormat* OutputFormat(int Tag);
constexpr int kOutputFormatCount = 12;
