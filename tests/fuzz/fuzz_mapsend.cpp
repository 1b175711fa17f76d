#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz_mapsend.XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

void WriteAll(const std::string& Path, const uint8_t* d, size_t n) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) std::abort();
  if (n) std::fwrite(d, 1, n, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
  for (const char* ext : {".wpt", ".trk"}) {
    std::string path = Dir() + "/in" + ext;
    WriteAll(path, d, n);
    ReadMapSendFile(path);
    TGeoXmlMod::ClearInputTree();
  }
  return 0;
}
