// Feeds arbitrary bytes to the GPI reader.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"

namespace {

// Makes a private folder on the first call only and returns the same file path for every run.
const std::string& InputFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_gpi.XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d) + "/input.gpi";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string& path = InputFile();
  {
    // The inner scope closes the stream, so the whole input is on disk before the reader opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  }
  ReadGpiFile(path);
  // Empties the input tree so it does not grow from run to run.
  TGeoXmlMod::ClearInputTree();
  return 0;
}
