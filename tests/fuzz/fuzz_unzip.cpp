// Walks an archive held in memory the way the KMZ reader does: list, take out, inflate, check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/unzip08.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view archive(reinterpret_cast<const char*>(Data), Size);
  TZipFileList list;
  ListZipEntriesInMemory(archive, list);
  // A few names from the list plus one that is never there, to walk the whole archive.
  std::string names[3] = {"doc.kml", "missing/none.kml", ""};
  if (!list.empty()) names[2] = (list[0].Path == "\\" ? "" : list[0].Path) + list[0].FileName;
  for (const std::string& name : names) {
    std::string packed, text;
    uint32_t crc = 0, size = 0;
    if (UnzipEntryInMemory(archive, name, packed, crc, &size) != uzOk) continue;
    if (InflateStream(packed, text, size) == 0) CheckStreamCrc(text, crc);
  }
  return 0;
}
