// Reads arbitrary bytes as a KML file, or as a KMZ archive when they start like a zip.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"
#include "formats/htmlconvert.h"

namespace {

const std::string& Folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz_kml_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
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
