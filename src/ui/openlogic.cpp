#include "ui/openlogic.h"

#include "document/numfmt.h"
#include "formats/formats.h"

const char* const kOpenEntryNames[kOpenEntryCount] = {
    "Please select...",
    "KMZ/KML files (Keyhole Markup Language)",
    "KMZ files (Keyhole Markup Language)",
    "KML files (Keyhole Markup Language)",
    "GPS exchange format",
    "TomTom Navigator overlay",
    "TomTom Navigator itinerary",
    "Magellan MapSend files",
    "Magellan MapSend Waypoint/Route files",
    "Magellan MapSend Track files",
    "Garmin Point of Interest (non encrypted files only)",
    "Palm Address Book files",
    "NMEA 0183 sentences files",
    "SUUNTO Data files",
    "Navigon MN6 files",
    "Navigon MN6 storage files",
    "Navigon MN5 files",
    "Navigon MN4 files",
    "iGO (comma delimited)",
    "Garmin POI, Magellan POI, Route66, Navman (comma delim.)",
};

const char* const kOpenEntryMasks[kOpenEntryCount] = {
    "*.kmz; *.kml; *.gpx; *.ov2; *.itn; *.wpt; *.trk; *.gpi; *.aba; *.nmea; *.sdf; *.rte; *.storage; *.asc; *.csv",
    "*.kmz; *.kml", "*.kmz", "*.kml", "*.gpx", "*.ov2", "*.itn", "*.wpt; *.trk", "*.wpt", "*.trk",
    "*.gpi", "*.aba", "*.nmea", "*.sdf", "*.rte", "*.storage", "*.rte", "*.rte", "*.asc", "*.csv",
};

const char* const kOpenClassicFilter =
    "Please select...|*.kmz; *.kml; *.gpx; *.ov2; *.itn; *.wpt; *.trk; *.gpi; *.aba; *.nmea; *.sdf; *.rte; "
    "*.storage; *.asc; *.csv|KMZ/KML files (Keyhole Markup Language)(*.kmz; *.kml)|*.kmz; *.kml|KMZ files "
    "(Keyhole Markup Language)(*.kmz)|*.kmz|KML files (Keyhole Markup Language)(*.kml)|*.kml|GPS exchange "
    "format (*.gpx)|*.gpx|TomTom Navigator overlay (*.ov2)|*.ov2|TomTom Navigator itinerary (*.itn)|*.itn|"
    "Magellan MapSend files (*.wpt; *.trk)|*.wpt; *.trk|Magellan MapSend Waypoint/Route files (*.wpt)|*.wpt|"
    "Magellan MapSend Track files (*.trk)|*.trk|Garmin Point of Interest (non encrypted only)(*.gpi)|*.gpi|"
    "Palm Address Book files (*.aba)|*.aba|NMEA 0183 sentences files (*.nmea)|*.nmea|SUUNTO Data files "
    "(*.sdf)|*.sdf|Navigon MN6 files (*.rte)|*.rte|Navigon MN6 storage files (*.storage)|*.storage|Navigon "
    "MN5 files (*.rte)|*.rte|Navigon MN4 files (*.rte)|*.rte|iGO (comma delimited)(*.asc)|*.asc|Garmin POI, "
    "Magellan POI, Route66, Navman (comma delim.)(*.csv)|*.csv";

const char* const kDirectOpenContent =
    "This file may be processed by more than one loader, please click the \"Open\" button and select your "
    "desired file type manually, and try it again...";

std::string LowerExtension(const std::string& FileName) {
  size_t slash = FileName.find_last_of('/');
  size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerAscii(FileName.substr(dot));
}

int EntryForExtension(const std::string& LowerExt) {
  static const std::pair<const char*, int> table[] = {
      {".kmz", 3}, {".kml", 4}, {".gpx", 5}, {".ov2", 6}, {".itn", 7}, {".wpt", 9}, {".trk", 10},
      {".gpi", 11}, {".aba", 12}, {".nmea", 13}, {".sdf", 14}, {".storage", 16}, {".asc", 19}, {".csv", 20},
  };
  for (const auto& [ext, entry] : table)
    if (LowerExt == ext) return entry;
  return 1;
}

std::string DirectOpenInstruction(const std::string& Ext) {
  return "Direct Open is not supported for \"" + Ext + "\" files";
}

namespace {

int ReadWith(int entry, const std::string& name) {
  switch (entry) {
    case 2: case 3: case 4: return ReadKmlFile(name);
    case 5: return ReadGpxFile(name);
    case 6: return ReadOv2File(name);
    case 7: return ReadItnFile(name);
    case 8: case 9: case 10: return ReadMapSendFile(name);
    case 11: return ReadGpiFile(name);
    case 12: return ReadAbaFile(name);
    case 13: return ReadNmeaFile(name);
    case 14: return ReadSdfFile(name);
    case 15: case 16: return ReadNavigonMn6File(name);
    case 17: return ReadNavigonMn5File(name);
    case 18: return ReadNavigonMn4File(name);
    case 19: case 20: return ReadCsvFile(name);
    default: return 1;
  }
}

}  // namespace

std::optional<std::string> OpenMessage(int Entry, int Result, const std::string& FileName) {
  const bool kml = Entry >= 2 && Entry <= 4;
  const bool mapsend = Entry >= 8 && Entry <= 10;
  switch (Result) {
    case 0: return kml ? "Error loading file" : "Cannot load file";
    case -1: return std::string("File not found");
    case -2:
      if (Entry == 7 || Entry == 13 || Entry == 19 || Entry == 20) return std::nullopt;
      return std::string("File invalid or corrupt");
    case -3:
      if (kml || Entry == 5 || mapsend || Entry == 11 || Entry == 12) return std::string("Unknown file format");
      return std::nullopt;
    case -20:
      if (mapsend) return std::string("File version not supported");
      if (Entry == 11) return std::string("Encrypted file");
      if (Entry == 14) return std::string("File type not supported");
      return std::nullopt;
    case -21:
      if (kml) return std::string("Invalid ZIP file");
      if (mapsend) {
        std::string ext = LowerExtension(FileName);
        if (ext == ".wpt") return std::string("File type mismatch (Waypoint/Route expected)");
        if (ext == ".trk") return std::string("File type mismatch (Track expected)");
      }
      return std::nullopt;
    default: break;
  }
  if (!kml) return std::nullopt;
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
  if (Entry == 1) Entry = EntryForExtension(ext);
  if (Entry == 1) {
    out.kind = TOpenOutcome::DirectOpenNotice;
    out.extension = ext;
    return out;
  }
  if (Entry < 2 || Entry > kOpenEntryCount) {
    out.kind = TOpenOutcome::Success;
    return out;
  }
  out.result = ReadWith(Entry, FileName);
  if (auto msg = OpenMessage(Entry, out.result, FileName)) {
    out.kind = TOpenOutcome::Error;
    out.message = *msg;
  } else {
    out.kind = TOpenOutcome::Success;
  }
  return out;
}
