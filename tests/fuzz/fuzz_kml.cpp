// Reads arbitrary bytes as a KML file, or as a KMZ archive when they start like a zip.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"
#include "formats/htmlconvert.h"

namespace {

// A folder of its own for the input file, removed when the run ends.
struct TFolder {
  std::string Path;
  TFolder() {
    char tmpl[] = "/tmp/fuzz_kml_XXXXXX";
    if (const char* d = mkdtemp(tmpl)) Path = d;
  }
  ~TFolder() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
};

const std::string& Folder() {
  static const TFolder dir;
  return dir.Path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const bool zip = Size >= 2 && Data[0] == 'P' && Data[1] == 'K';
  const std::string path = Folder() + (zip ? "/input.kmz" : "/input.kml");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  }
  try {
    ReadKmlFile(path);
  } catch (const EConvertError&) {
    // an invalid character reference in a description is reported to the user this way
  }
  TGeoXmlMod::ClearInputTree();
  return 0;
}
