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

struct TOpenEntry {
  const char* Name;  // shown in the dialog
  const char* Mask;
  TReaderFn Reader;  // nullptr: the entry picks a reader by the file's extension
  // A file of this one extension opened under the first entry is read as this entry.
  bool ByExtension;
  // The reader's own failures and what is said about them.
  const char* LoadFailure;     // result 0
  bool InvalidIsError;         // -2 "File invalid or corrupt"; else the reader kept what it read
  bool UnknownIsError;         // -3 "Unknown file format"
  const char* NotSupported;    // -20, or nullptr when that result counts as success
  bool Kml;                    // -21 "Invalid ZIP file" and the archive and encoding codes
  bool MapSendType;            // -21 names the type the extension wants
};

// Entries 1..N of the open dialog (index 0 = entry 1).
std::span<const TOpenEntry> OpenEntries();
// The entry of a number, or nullptr outside 1..N.
const TOpenEntry* OpenEntry(int Entry);

// ---- output formats -------------------------------------------------------------------------

struct TSaveEntry {
  const char* name;  // shown in the dialog
  const char* mask;
  const char* extension;  // added to a name typed without one
};

struct TOutputFormat {
  int tag;
  const char* button;   // objectName of the format button
  const char* caption;  // its text, one or more lines
  int icons[3];        // waypoints, routes, tracks tab: 0 stored, 1 not stored
  std::span<const TSaveEntry> entries;
  // The default extension goes with the chosen entry (none for an entry not listed);
  // otherwise it is the first entry's whatever the entry.
  bool extensionByEntry;
  TWriterFn writer;
  const char* failure;          // the writer returned 0
  const char* compressFailure;  // the writer returned -1, which then is a failure too
  int onlyFirst;                // 2: keeps only the first route, 3: only the first track
  uint32_t colour;              // of the button's picture, 0xRRGGBB
};

// Formats by tag 1..12; nullptr for any other tag.
const TOutputFormat* OutputFormat(int Tag);
constexpr int kOutputFormatCount = 12;
