#include "ui/savelogic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "document/geoxml.h"
#include "document/numfmt.h"
#include "document/thsrvc.h"
#include "formats/formats.h"
#include "ui/openlogic.h"

const char* const kNoDataInstruction = "No data to save.";
const char* const kNoDataContent =
    "Please transfer waypoints, routes or tracks from the left panel to the center panel, then select your "
    "desired output format and press the \"Save\" button again...";
const char* const kCannotOverwrite = "The specified file already exists and cannot be overwritten.";

const TOutputFormat* OutputFormat(int Tag) {
  static const std::vector<TOutputFormat> formats = {
      {1, "GoogleEarthBt", {0, 0, 0},
       {{"KMZ files (Keyhole Markup Language)", "*.kmz"}, {"KML files (Keyhole Markup Language)", "*.kml"}},
       "KMZ files (Keyhole Markup Language)(*.kmz)|*.kmz|KML files (Keyhole Markup Language)(*.kml)|*.kml"},
      {2, "GpsGpxBt", {0, 0, 0}, {{"GPS exchange format", "*.gpx"}}, "GPS exchange format (*.gpx)|*.gpx"},
      {3, "TomTomOv2Bt", {0, 1, 1}, {{"TomTom Navigator overlay", "*.ov2"}},
       "TomTom Navigator overlay (*.ov2)|*.ov2"},
      {4, "TomTomItnBt", {1, 0, 1}, {{"TomTom Navigator itinerary", "*.itn"}},
       "TomTom Navigator itinerary (*.itn)|*.itn"},
      {5, "MapSendWptBt", {0, 0, 1}, {{"Magellan MapSend Waypoint/Route files", "*.wpt"}},
       "Magellan MapSend Waypoint/Route files (*.wpt)|*.wpt"},
      {6, "MapSendTrkBt", {1, 1, 0}, {{"Magellan MapSend Track files", "*.trk"}},
       "Magellan MapSend Track files (*.trk)|*.trk"},
      {7, "SuuntoWptBt", {0, 1, 1}, {{"SUUNTO Waypoint files", "*.sdf"}}, "SUUNTO Waypoint files (*.sdf)|*.sdf"},
      {8, "SuuntoTrkBt", {1, 1, 0}, {{"SUUNTO Track files", "*.sdf"}}, "SUUNTO Track files (*.sdf)|*.sdf"},
      {9, "NavigonBt", {0, 1, 1},
       {{"Navigon MN6 files", "*.rte"}, {"Navigon MN5 files", "*.rte"}, {"Navigon MN4 files", "*.rte"}},
       "Navigon MN6 files (*.rte)|*.rte|Navigon MN5 files (*.rte)|*.rte|Navigon MN4 files (*.rte)|*.rte"},
      {10, "IgoBt", {0, 1, 1}, {{"iGO (comma delimited)", "*.asc"}}, "iGO (comma delimited)(*.asc)|*.asc"},
      {11, "Route66Bt", {0, 1, 1}, {{"Garmin POI, Magellan POI, Route66, Navman (comma delim.)", "*.csv"}},
       "Garmin POI, Magellan POI, Route66, Navman (comma delim.)(*.csv)|*.csv"},
      {12, "ExcelBt", {0, 1, 1}, {{"Microsoft Office Excel 97-2003", "*.xls"}},
       "Microsoft Office Excel 97-2003 (*.xls)|*.xls"},
  };
  if (Tag < 1 || Tag > 12) return nullptr;
  return &formats[static_cast<size_t>(Tag - 1)];
}

std::string DefaultExtension(int Tag, int Entry) {
  static const char* const exts[] = {"", ".gpx", ".ov2", ".itn", ".wpt", ".trk", ".sdf", ".sdf", ".rte", ".asc", ".csv", ".xls"};
  if (Tag == 1) return Entry == 1 ? ".kmz" : Entry == 2 ? ".kml" : "";
  if (Tag < 1 || Tag > 12) return {};
  return exts[Tag - 1];
}

std::string SaveTargetName(const std::string& FileName, int Tag, int Entry) {
  if (!LowerExtension(FileName).empty()) return FileName;
  return FileName + DefaultExtension(Tag, Entry);
}

std::optional<TSaveWarning> SaveWarning(int Tag, int RouteCount, int TrackCount) {
  if (Tag == 4 && RouteCount > 1)
    return TSaveWarning{"Only the first route will be saved.", "This file format can not store more than one route."};
  if ((Tag == 6 || Tag == 8) && TrackCount > 1)
    return TSaveWarning{"Only the first track will be saved.", "This file format can not store more than one track."};
  return std::nullopt;
}

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// A name beside Target that no file has yet, with Target's extension (writers decide
// details such as KMZ or KML by it). Empty when no file can be made in that folder.
std::string SiblingTempName(const std::string& Target) {
  std::string folder = FolderOf(Target);
  std::string ext = LowerExtension(Target).empty() ? "" : Target.substr(Target.find_last_of('.'));
  for (;;) {
    std::string r;
    RandomString(8, r);
    std::string name = folder + "/.trackmill-" + r + ext;
    // Made and removed at once: a writer that has nothing to write must leave no file behind.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    close(fd);
    std::remove(name.c_str());
    return name;
  }
}

// What the user is told when the writer failed (result 0, or -1 from the KML/KMZ writer).
std::string WriteFailure(int Tag, int Result) {
  if (Tag == 1) return Result == -1 ? "Cannot compress KMZ file" : "Cannot save KML file";
  return "Cannot save file";
}

}  // namespace

bool CanReplace(const std::string& Target) {
  struct stat st{};
  // Nothing there to replace: whether the file can be made is the writer's part.
  if (lstat(Target.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  // Write bits cleared means read-only, also for a user whom the system would let write.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (access(Target.c_str(), W_OK) != 0) return false;
  return access(FolderOf(Target).c_str(), W_OK) == 0;
}

namespace {
TWriterHook g_writerHook;
}

void SetWriterHook(TWriterHook Hook) { g_writerHook = std::move(Hook); }

int CallWriter(int Tag, int Entry, const std::string& FileName) {
  if (g_writerHook) return g_writerHook(Tag, Entry, FileName);
  switch (Tag) {
    case 1: return WriteKmlFile(FileName);
    case 2: return WriteGpxFile(FileName) ? 1 : 0;
    case 3: return WriteOv2File(FileName);
    case 4: return WriteItnFile(FileName);
    case 5: return WriteMapSendWptFile(FileName);
    case 6: return WriteMapSendTrkFile(FileName);
    case 7: return WriteSdfFile(FileName, true);
    case 8: return WriteSdfFile(FileName, false);
    case 9: return WriteNavigonFile(FileName, 7 - Entry);
    case 10: case 11: return WriteCsvFile(FileName);
    case 12: return WriteXlsFile(FileName) ? 1 : 0;
    default: return 0;
  }
}

std::optional<std::string> SaveOutput(const std::string& Target, int Tag, int Entry) {
  if (!CanReplace(Target)) return std::string(kCannotOverwrite);
  const std::string temp = SiblingTempName(Target);
  // The folder takes no new file: the writer could not have made one either.
  if (temp.empty()) return WriteFailure(Tag, 0);
  auto mod = std::make_unique<TGeoXmlMod>();
  GeoXmlMod = mod.get();
  struct Cleanup {
    std::unique_ptr<TGeoXmlMod>& m;
    const std::string& temp;
    bool keep = false;
    ~Cleanup() {
      m->CloseDocument();
      m.reset();
      GeoXmlMod = nullptr;
      if (!keep) std::remove(temp.c_str());
    }
  } cleanup{mod, temp};
  mod->NewDocument();
  mod->BuildOutputDocument();
  const int rc = CallWriter(Tag, Entry, temp);
  if (rc == 0 || (Tag == 1 && rc == -1)) return WriteFailure(Tag, rc);
  if (!Exists(temp)) return std::nullopt;  // the format had nothing to write; the old file stays
  struct stat old{};
  if (stat(Target.c_str(), &old) == 0) chmod(temp.c_str(), old.st_mode & 07777);
  if (std::rename(temp.c_str(), Target.c_str()) != 0) return std::string(kCannotOverwrite);
  cleanup.keep = true;
  return std::nullopt;
}
