// Arbitrary bytes as a KML file, or as a KMZ archive when they start like a zip.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const bool zip = Size >= 2 && Data[0] == 'P' && Data[1] == 'K';
  const std::string path = FuzzInputFile(Data, Size, zip ? ".kmz" : ".kml");
  ReadKmlFile(path);  // raises nothing: bad text gives a result code
  TGeoXmlMod::ClearInputTree();
  return 0;
}
