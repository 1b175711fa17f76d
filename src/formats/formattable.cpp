/*
 * Holds the fixed tables behind the open dialog, the save dialog and the output buttons. kOpen
 * lists the open filters in dialog order with the reader each one calls and its error texts, and
 * OpenEntry finds a row by its one-based entry number. kFormats gives each output button its tag,
 * caption, save-dialog entries, failure texts and a writer adapter. The adapters bring every
 * writer to one int signature that also takes the chosen entry. OutputFormat finds a row by its
 * one-based tag, so a row's tag must equal its position.
 */
#include "formats/formattable.h"

#include <array>

#include "formats/formats.h"

namespace {

// Load failure texts shared by several open rows; kVersionNotSupported is the NotSupported text of
// the three MapSend rows only, while the GPI and SDF rows name their own.
constexpr const char* kCannotLoad = "Cannot load file";
constexpr const char* kErrorLoading = "Error loading file";
constexpr const char* kVersionNotSupported = "File version not supported";

// What is not named in a row is false or none (formattable.h).
const TOpenEntry kOpen[] = {
    {.Name = "Please select...",
     .Mask = "*.kmz; *.kml; *.gpx; *.ov2; *.itn; *.wpt; *.trk; *.gpi; *.aba; *.nmea; *.sdf; *.rte; "
             "*.storage; *.asc; *.csv",
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true},
    {.Name = "KMZ/KML files (Keyhole Markup Language)",
     .Mask = "*.kmz; *.kml",
     .Reader = ReadKmlFile,
     .LoadFailure = kErrorLoading,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .Kml = true},
    {.Name = "KMZ files (Keyhole Markup Language)",
     .Mask = "*.kmz",
     .Reader = ReadKmlFile,
     .ByExtension = true,
     .LoadFailure = kErrorLoading,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .Kml = true},
    {.Name = "KML files (Keyhole Markup Language)",
     .Mask = "*.kml",
     .Reader = ReadKmlFile,
     .ByExtension = true,
     .LoadFailure = kErrorLoading,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .Kml = true},
    {.Name = "GPS exchange format",
     .Mask = "*.gpx",
     .Reader = ReadGpxFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .UnknownIsError = true},
    {.Name = "TomTom Navigator overlay",
     .Mask = "*.ov2",
     .Reader = ReadOv2File,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true},
    {.Name = "TomTom Navigator itinerary",
     .Mask = "*.itn",
     .Reader = ReadItnFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad},
    {.Name = "Magellan MapSend files",
     .Mask = "*.wpt; *.trk",
     .Reader = ReadMapSendFile,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .NotSupported = kVersionNotSupported,
     .MapSendType = true},
    {.Name = "Magellan MapSend Waypoint/Route files",
     .Mask = "*.wpt",
     .Reader = ReadMapSendFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .NotSupported = kVersionNotSupported,
     .MapSendType = true},
    {.Name = "Magellan MapSend Track files",
     .Mask = "*.trk",
     .Reader = ReadMapSendFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .NotSupported = kVersionNotSupported,
     .MapSendType = true},
    {.Name = "Garmin Point of Interest (non encrypted files only)",
     .Mask = "*.gpi",
     .Reader = ReadGpiFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .UnknownIsError = true,
     .NotSupported = "Encrypted file"},
    {.Name = "Palm Address Book files",
     .Mask = "*.aba",
     .Reader = ReadAbaFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .UnknownIsError = true},
    {.Name = "NMEA 0183 sentences files",
     .Mask = "*.nmea",
     .Reader = ReadNmeaFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad},
    {.Name = "SUUNTO Data files",
     .Mask = "*.sdf",
     .Reader = ReadSdfFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true,
     .NotSupported = "File type not supported"},
    {.Name = "Navigon MN6 files",
     .Mask = "*.rte",
     .Reader = ReadNavigonMn6File,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true},
    {.Name = "Navigon MN6 storage files",
     .Mask = "*.storage",
     .Reader = ReadNavigonMn6File,
     .ByExtension = true,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true},
    {.Name = "Navigon MN5 files",
     .Mask = "*.rte",
     .Reader = ReadNavigonMn5File,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true},
    {.Name = "Navigon MN4 files",
     .Mask = "*.rte",
     .Reader = ReadNavigonMn4File,
     .LoadFailure = kCannotLoad,
     .InvalidIsError = true},
    {.Name = "iGO (comma delimited)",
     .Mask = "*.asc",
     .Reader = ReadCsvFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad},
    {.Name = "Garmin POI, Magellan POI, Route66, Navman (comma delim.)",
     .Mask = "*.csv",
     .Reader = ReadCsvFile,
     .ByExtension = true,
     .LoadFailure = kCannotLoad},
};

// ---- writers by entry ----

int Kml(const TOutDocument& D, TOutFile& F, int) { return WriteKmlFile(D, F); }
// The GPX writer reports a bool, mapped to 1 or 0 so that it fits the int result of the writer
// slot; the entry argument is ignored, as in every adapter except Navigon.
int Gpx(const TOutDocument& D, TOutFile& F, int) { return WriteGpxFile(D, F) ? 1 : 0; }
// Writers that already return int pass their value through unchanged, including a negative failure
// value.
int Ov2(const TOutDocument& D, TOutFile& F, int) { return WriteOv2File(D, F); }
int Itn(const TOutDocument& D, TOutFile& F, int) { return WriteItnFile(D, F); }
// MapSend waypoints and tracks use separate writers for the two buttons, tags 5 and 6.
int MapSendWpt(const TOutDocument& D, TOutFile& F, int) { return WriteMapSendWptFile(D, F); }
int MapSendTrk(const TOutDocument& D, TOutFile& F, int) { return WriteMapSendTrkFile(D, F); }
// Both SDF adapters call one writer; the waypoint button passes AsRoute true, the track button
// false.
int SdfWaypoints(const TOutDocument& D, TOutFile& F, int) { return WriteSdfFile(D, F, true); }
int SdfTrack(const TOutDocument& D, TOutFile& F, int) { return WriteSdfFile(D, F, false); }
// Entries MN6, MN5, MN4: version 7 minus the entry.
int Navigon(const TOutDocument& D, TOutFile& F, int Entry) { return WriteNavigonFile(D, F, 7 - Entry); }
// Both the iGO button (tag 10) and the CSV button (tag 11) use this adapter, and the entry number
// is not passed on.
int Csv(const TOutDocument& D, TOutFile& F, int) { return WriteCsvFile(D, F); }
// Like Gpx, the bool result of the XLS writer becomes 1 or 0.
int Xls(const TOutDocument& D, TOutFile& F, int) { return WriteXlsFile(D, F) ? 1 : 0; }

// Name shown in the dialog, its mask, and the extension a name typed without one gets.
const TSaveEntry kKmlEntries[] = {
    {.name = "KMZ files (Keyhole Markup Language)", .mask = "*.kmz", .extension = ".kmz"},
    {.name = "KML files (Keyhole Markup Language)", .mask = "*.kml", .extension = ".kml"}};
// Single-entry lists give the save dialog one filter and the extension that a name typed without
// one receives.
const TSaveEntry kGpxEntries[] = {{.name = "GPS exchange format", .mask = "*.gpx", .extension = ".gpx"}};
const TSaveEntry kOv2Entries[] = {{.name = "TomTom Navigator overlay", .mask = "*.ov2", .extension = ".ov2"}};
const TSaveEntry kItnEntries[] = {
    {.name = "TomTom Navigator itinerary", .mask = "*.itn", .extension = ".itn"}};
const TSaveEntry kWptEntries[] = {
    {.name = "Magellan MapSend Waypoint/Route files", .mask = "*.wpt", .extension = ".wpt"}};
const TSaveEntry kTrkEntries[] = {
    {.name = "Magellan MapSend Track files", .mask = "*.trk", .extension = ".trk"}};
// Both SDF lists use "*.sdf" and ".sdf"; only the shown name tells them apart.
const TSaveEntry kSdfWptEntries[] = {{.name = "SUUNTO Waypoint files", .mask = "*.sdf", .extension = ".sdf"}};
const TSaveEntry kSdfTrkEntries[] = {{.name = "SUUNTO Track files", .mask = "*.sdf", .extension = ".sdf"}};
// The order must stay MN6, MN5, MN4, because Navigon turns entry 2 into 7 - 2 = 5 and so on.
const TSaveEntry kNavigonEntries[] = {{.name = "Navigon MN6 files", .mask = "*.rte", .extension = ".rte"},
                                      {.name = "Navigon MN5 files", .mask = "*.rte", .extension = ".rte"},
                                      {.name = "Navigon MN4 files", .mask = "*.rte", .extension = ".rte"}};
const TSaveEntry kAscEntries[] = {{.name = "iGO (comma delimited)", .mask = "*.asc", .extension = ".asc"}};
const TSaveEntry kCsvEntries[] = {
    {.name = "Garmin POI, Magellan POI, Route66, Navman (comma delim.)",
     .mask = "*.csv",
     .extension = ".csv"}};
// No row of kOpen reads "*.xls".
const TSaveEntry kXlsEntries[] = {
    {.name = "Microsoft Office Excel 97-2003", .mask = "*.xls", .extension = ".xls"}};

// The save failure text of every format except KML, which has its own texts for writing and for
// compressing.
constexpr const char* kCannotSave = "Cannot save file";

// OutputFormat indexes this array at tag - 1, so the tags run 1 to 12 in row order. Only the KML
// row sets extensionByEntry, because its two entries carry different extensions. The rows with
// tags 6 and 8 share a caption-free colour, but each tag keeps its own writer.
const TOutputFormat kFormats[kOutputFormatCount] = {
    {.tag = 1,
     .button = "GoogleEarthBt",
     .caption = "Keyhole files\n[KMZ] [KML]",
     .icons = {0, 0, 0},
     .entries = kKmlEntries,
     .extensionByEntry = true,
     .writer = Kml,
     .failure = "Cannot save KML file",
     .compressFailure = "Cannot compress KMZ file",
     .colour = 0x2882C8},
    {.tag = 2,
     .button = "GpsGpxBt",
     .caption = "GPS Exchange\n[GPX]",
     .icons = {0, 0, 0},
     .entries = kGpxEntries,
     .writer = Gpx,
     .failure = kCannotSave,
     .colour = 0x1E965A},
    {.tag = 3,
     .button = "TomTomOv2Bt",
     .caption = "TomTom overlays\n[OV2]",
     .icons = {0, 1, 1},
     .entries = kOv2Entries,
     .writer = Ov2,
     .failure = kCannotSave,
     .colour = 0xC82828},
    {.tag = 4,
     .button = "TomTomItnBt",
     .caption = "TomTom itinerary\n[ITN]",
     .icons = {1, 0, 1},
     .entries = kItnEntries,
     .writer = Itn,
     .failure = kCannotSave,
     .onlyFirst = 2,
     .colour = 0xC85A1E},
    {.tag = 5,
     .button = "MapSendWptBt",
     .caption = "Magellan MapSend\n[WPT]",
     .icons = {0, 0, 1},
     .entries = kWptEntries,
     .writer = MapSendWpt,
     .failure = kCannotSave,
     .colour = 0x783CA0},
    {.tag = 6,
     .button = "MapSendTrkBt",
     .caption = "Magellan MapSend\n[TRK]",
     .icons = {1, 1, 0},
     .entries = kTrkEntries,
     .writer = MapSendTrk,
     .failure = kCannotSave,
     .onlyFirst = 3,
     .colour = 0x783CA0},
    {.tag = 7,
     .button = "SuuntoWptBt",
     .caption = "Suunto Waypoints\n[SDF]",
     .icons = {0, 1, 1},
     .entries = kSdfWptEntries,
     .writer = SdfWaypoints,
     .failure = kCannotSave,
     .colour = 0x14788C},
    {.tag = 8,
     .button = "SuuntoTrkBt",
     .caption = "Suunto Tracks\n[SDF]",
     .icons = {1, 1, 0},
     .entries = kSdfTrkEntries,
     .writer = SdfTrack,
     .failure = kCannotSave,
     .onlyFirst = 3,
     .colour = 0x14788C},
    {.tag = 9,
     .button = "NavigonBt",
     .caption = "Navigon 6,5,4 \n[RTE]",
     .icons = {0, 1, 1},
     .entries = kNavigonEntries,
     .writer = Navigon,
     .failure = kCannotSave,
     .colour = 0x3C3CB4},
    {.tag = 10,
     .button = "IgoBt",
     .caption = "iGO\n[ASC comma delim.]",
     .icons = {0, 1, 1},
     .entries = kAscEntries,
     .writer = Csv,
     .failure = kCannotSave,
     .colour = 0x967814},
    {.tag = 11,
     .button = "Route66Bt",
     .caption = "Garmin POI\nMagellan POI\nRoute66, Navman\n[CSV comma delim.]",
     .icons = {0, 1, 1},
     .entries = kCsvEntries,
     .writer = Csv,
     .failure = kCannotSave,
     .colour = 0x5A5A5A},
    {.tag = 12,
     .button = "ExcelBt",
     .caption = "Microsoft Office Excel\n97-2003\n[XLS]",
     .icons = {0, 1, 1},
     .entries = kXlsEntries,
     .writer = Xls,
     .failure = kCannotSave,
     .colour = 0x1E783C},
};

}  // namespace

// All rows in dialog order, with the "Please select..." row first and no reader in it.
std::span<const TOpenEntry> OpenEntries() { return kOpen; }

// One-based: entry 1 is "Please select..." and entry 20 the CSV row; 0, a negative number or 21
// and above give nullptr.
const TOpenEntry* OpenEntry(int Entry) {
  if (Entry < 1 || Entry > static_cast<int>(std::size(kOpen))) return nullptr;
  return &kOpen[Entry - 1];
}

// Tags outside 1..kOutputFormatCount give nullptr; e.g. tag 9 returns kFormats[8], the Navigon
// row.
const TOutputFormat* OutputFormat(int Tag) {
  if (Tag < 1 || Tag > kOutputFormatCount) return nullptr;
  return &kFormats[Tag - 1];
}
