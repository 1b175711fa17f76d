// Feeds arbitrary bytes to the itn reader: it must return a code, never crash, hang or leak.
#include "document/geoxml.h"
#include "formats/formats.h"
#include "fuzzfile_h7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
  ReadItnFile(FuzzInputFile(d, n, "itn"));  // content never makes a reader throw
  TGeoXmlMod::ClearInputTree();
  return 0;
}
