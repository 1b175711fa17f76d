// Feeds arbitrary bytes to the csv reader: it must return a code, never crash, hang or leak.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
  static const std::string file = [] {
    char tmpl[] = "/tmp/fuzz_csv.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return std::string(dir ? dir : "/tmp") + "/input.csv";
  }();
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(d, 1, n, f);
    std::fclose(f);
  }
  ReadCsvFile(file);  // content never makes a reader throw
  TGeoXmlMod::ClearInputTree();
  return 0;
}
