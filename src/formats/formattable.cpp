#include "formats/formattable.h"

#include <array>

#include "formats/formats.h"

namespace {

constexpr const char* kCannotLoad = "Cannot load file";

// Name, mask, reader, by extension, 0 text, -2, -3, -20 text, KML codes, MapSend types.
const TOpenEntry kOpen[] = {
    {"Please select...",
     "*.kmz; *.kml; *.gpx; *.ov2; *.itn; *.wpt; *.trk; *.gpi; *.aba; *.nmea; *.sdf; *.rte; *.storage; *.asc; *.csv",
     nullptr, false, kCannotLoad, true, false, nullptr, false, false},
    {"KMZ/KML files (Keyhole Markup Language)", "*.kmz; *.kml", ReadKmlFile, false, "Error loading file", true, true,
     nullptr, true, false},
    {"KMZ files (Keyhole Markup Language)", "*.kmz", ReadKmlFile, true, "Error loading file", true, true, nullptr, true,
     false},
    {"KML files (Keyhole Markup Language)", "*.kml", ReadKmlFile, true, "Error loading file", true, true, nullptr, true,
     false},
    {"GPS exchange format", "*.gpx", ReadGpxFile, true, kCannotLoad, true, true, nullptr, false, false},
    {"TomTom Navigator overlay", "*.ov2", ReadOv2File, true, kCannotLoad, true, false, nullptr, false, false},
    {"TomTom Navigator itinerary", "*.itn", ReadItnFile, true, kCannotLoad, false, false, nullptr, false, false},
    {"Magellan MapSend files", "*.wpt; *.trk", ReadMapSendFile, false, kCannotLoad, true, true,
     "File version not supported", false, true},
    {"Magellan MapSend Waypoint/Route files", "*.wpt", ReadMapSendFile, true, kCannotLoad, true, true,
     "File version not supported", false, true},
    {"Magellan MapSend Track files", "*.trk", ReadMapSendFile, true, kCannotLoad, true, true,
     "File version not supported", false, true},
    {"Garmin Point of Interest (non encrypted files only)", "*.gpi", ReadGpiFile, true, kCannotLoad, true, true,
     "Encrypted file", false, false},
    {"Palm Address Book files", "*.aba", ReadAbaFile, true, kCannotLoad, true, true, nullptr, false, false},
    {"NMEA 0183 sentences files", "*.nmea", ReadNmeaFile, true, kCannotLoad, false, false, nullptr, false, false},
    {"SUUNTO Data files", "*.sdf", ReadSdfFile, true, kCannotLoad, true, false, "File type not supported", false,
     false},
    {"Navigon MN6 files", "*.rte", ReadNavigonMn6File, false, kCannotLoad, true, false, nullptr, false, false},
    {"Navigon MN6 storage files", "*.storage", ReadNavigonMn6File, true, kCannotLoad, true, false, nullptr, false,
     false},
    {"Navigon MN5 files", "*.rte", ReadNavigonMn5File, false, kCannotLoad, true, false, nullptr, false, false},
    {"Navigon MN4 files", "*.rte", ReadNavigonMn4File, false, kCannotLoad, true, false, nullptr, false, false},
    {"iGO (comma delimited)", "*.asc", ReadCsvFile, true, kCannotLoad, false, false, nullptr, false, false},
    {"Garmin POI, Magellan POI, Route66, Navman (comma delim.)", "*.csv", ReadCsvFile, true, kCannotLoad, false,
     false, nullptr, false, false},
};

// ---- writers by entry ----

int Kml(const TOutDocument& D, TOutFile& F, int) { return WriteKmlFile(D, F); }
int Gpx(const TOutDocument& D, TOutFile& F, int) { return WriteGpxFile(D, F) ? 1 : 0; }
int Ov2(const TOutDocument& D, TOutFile& F, int) { return WriteOv2File(D, F); }
int Itn(const TOutDocument& D, TOutFile& F, int) { return WriteItnFile(D, F); }
int MapSendWpt(const TOutDocument& D, TOutFile& F, int) { return WriteMapSendWptFile(D, F); }
int MapSendTrk(const TOutDocument& D, TOutFile& F, int) { return WriteMapSendTrkFile(D, F); }
int SdfWaypoints(const TOutDocument& D, TOutFile& F, int) { return WriteSdfFile(D, F, true); }
int SdfTrack(const TOutDocument& D, TOutFile& F, int) { return WriteSdfFile(D, F, false); }
// Entries MN6, MN5, MN4: version 7 minus the entry.
int Navigon(const TOutDocument& D, TOutFile& F, int Entry) { return WriteNavigonFile(D, F, 7 - Entry); }
int Csv(const TOutDocument& D, TOutFile& F, int) { return WriteCsvFile(D, F); }
int Xls(const TOutDocument& D, TOutFile& F, int) { return WriteXlsFile(D, F) ? 1 : 0; }

const TSaveEntry kKmlEntries[] = {{"KMZ files (Keyhole Markup Language)", "*.kmz", ".kmz"},
                                  {"KML files (Keyhole Markup Language)", "*.kml", ".kml"}};
const TSaveEntry kGpxEntries[] = {{"GPS exchange format", "*.gpx", ".gpx"}};
const TSaveEntry kOv2Entries[] = {{"TomTom Navigator overlay", "*.ov2", ".ov2"}};
const TSaveEntry kItnEntries[] = {{"TomTom Navigator itinerary", "*.itn", ".itn"}};
const TSaveEntry kWptEntries[] = {{"Magellan MapSend Waypoint/Route files", "*.wpt", ".wpt"}};
const TSaveEntry kTrkEntries[] = {{"Magellan MapSend Track files", "*.trk", ".trk"}};
const TSaveEntry kSdfWptEntries[] = {{"SUUNTO Waypoint files", "*.sdf", ".sdf"}};
const TSaveEntry kSdfTrkEntries[] = {{"SUUNTO Track files", "*.sdf", ".sdf"}};
const TSaveEntry kNavigonEntries[] = {{"Navigon MN6 files", "*.rte", ".rte"},
                                      {"Navigon MN5 files", "*.rte", ".rte"},
                                      {"Navigon MN4 files", "*.rte", ".rte"}};
const TSaveEntry kAscEntries[] = {{"iGO (comma delimited)", "*.asc", ".asc"}};
const TSaveEntry kCsvEntries[] = {{"Garmin POI, Magellan POI, Route66, Navman (comma delim.)", "*.csv", ".csv"}};
const TSaveEntry kXlsEntries[] = {{"Microsoft Office Excel 97-2003", "*.xls", ".xls"}};

constexpr const char* kCannotSave = "Cannot save file";

const TOutputFormat kFormats[kOutputFormatCount] = {
    {1, "GoogleEarthBt",
     "Keyhole files\n[KMZ] [KML]", {0, 0, 0}, kKmlEntries, true, Kml, "Cannot save KML file", "Cannot compress KMZ file", 0,
     0x2882C8},
    {2, "GpsGpxBt",
     "GPS Exchange\n[GPX]", {0, 0, 0}, kGpxEntries, false, Gpx, kCannotSave, nullptr, 0, 0x1E965A},
    {3, "TomTomOv2Bt",
     "TomTom overlays\n[OV2]", {0, 1, 1}, kOv2Entries, false, Ov2, kCannotSave, nullptr, 0, 0xC82828},
    {4, "TomTomItnBt",
     "TomTom itinerary\n[ITN]", {1, 0, 1}, kItnEntries, false, Itn, kCannotSave, nullptr, 2, 0xC85A1E},
    {5, "MapSendWptBt",
     "Magellan MapSend\n[WPT]", {0, 0, 1}, kWptEntries, false, MapSendWpt, kCannotSave, nullptr, 0, 0x783CA0},
    {6, "MapSendTrkBt",
     "Magellan MapSend\n[TRK]", {1, 1, 0}, kTrkEntries, false, MapSendTrk, kCannotSave, nullptr, 3, 0x783CA0},
    {7, "SuuntoWptBt",
     "Suunto Waypoints\n[SDF]", {0, 1, 1}, kSdfWptEntries, false, SdfWaypoints, kCannotSave, nullptr, 0, 0x14788C},
    {8, "SuuntoTrkBt",
     "Suunto Tracks\n[SDF]", {1, 1, 0}, kSdfTrkEntries, false, SdfTrack, kCannotSave, nullptr, 3, 0x14788C},
    {9, "NavigonBt",
     "Navigon 6,5,4 \n[RTE]", {0, 1, 1}, kNavigonEntries, false, Navigon, kCannotSave, nullptr, 0, 0x3C3CB4},
    {10, "IgoBt",
     "iGO\n[ASC comma delim.]", {0, 1, 1}, kAscEntries, false, Csv, kCannotSave, nullptr, 0, 0x967814},
    {11, "Route66Bt",
     "Garmin POI\nMagellan POI\nRoute66, Navman\n[CSV comma delim.]", {0, 1, 1}, kCsvEntries, false, Csv, kCannotSave, nullptr, 0, 0x5A5A5A},
    {12, "ExcelBt",
     "Microsoft Office Excel\n97-2003\n[XLS]", {0, 1, 1}, kXlsEntries, false, Xls, kCannotSave, nullptr, 0, 0x1E783C},
};

}  // namespace

std::span<const TOpenEntry> OpenEntries() { return kOpen; }

const TOpenEntry* OpenEntry(int Entry) {
  if (Entry < 1 || Entry > static_cast<int>(std::size(kOpen))) return nullptr;
  return &kOpen[Entry - 1];
}

const TOutputFormat* OutputFormat(int Tag) {
  if (Tag < 1 || Tag > kOutputFormatCount) return nullptr;
  return &kFormats[Tag - 1];
}
