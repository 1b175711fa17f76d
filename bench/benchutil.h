#pragma once
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include "document/outdoc.h"
#include "document/treehost.h"
#include "formats/frame.h"
#include "platform/treenodes.h"

// Peak resident memory of this process so far, in MiB.
inline double PeakRssMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Resident memory of this process now, in MiB (0 when it cannot be read).
inline double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The output document of the current host's three output lists, as the save command builds it.
inline TOutDocument HostOutput() {
  ITreeHost& h = TreeHost();
  return BuildOutputDocument(h.WaypointsTree().Items, h.RoutesTree().Items, h.TracksTree().Items);
}

// Runs a writer over Doc with Path as the target's name and puts its file at Path.
template <typename Writer, typename... Args>
auto WriteTo(const TOutDocument& Doc, const std::string& Path, Writer&& Write, Args&&... Extra) {
  TOutFile file(Path);
  auto rc = Write(Doc, file, std::forward<Args>(Extra)...);
  if (file.Made()) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(file.Bytes().data(), static_cast<std::streamsize>(file.Bytes().size()));
  }
  return rc;
}
