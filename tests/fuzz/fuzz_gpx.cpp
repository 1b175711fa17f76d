// Feeds arbitrary bytes to the GPX reader through a file, as the open command does.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz-gpx-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl) + "/in.gpx";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (n) std::fwrite(d, 1, n, f);
  std::fclose(f);
  ReadGpxFile(path);
  TGeoXmlMod::ClearInputTree();
  return 0;
}
