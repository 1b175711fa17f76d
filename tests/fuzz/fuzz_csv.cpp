// Feeds arbitrary bytes to the csv reader: it must return a code, never crash, hang or leak.
#include "document/geoxml.h"
#include "formats/formats.h"
#include "fuzzfile_h7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
  ReadCsvFile(FuzzInputFile(d, n, "csv"));  // content never makes a reader throw
  TGeoXmlMod::ClearInputTree();
  return 0;
}
