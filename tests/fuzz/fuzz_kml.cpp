// Arbitrary bytes as a KML file, or as a KMZ archive when they start like a zip.
#include "formats/htmlconvert.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const bool zip = Size >= 2 && Data[0] == 'P' && Data[1] == 'K';
  const std::string path = FuzzInputFile(Data, Size, zip ? ".kmz" : ".kml");
  try {
    ReadKmlFile(path);
  } catch (const EConvertError&) {
    // an invalid character reference in a description is reported to the user this way
  }
  TGeoXmlMod::ClearInputTree();
  return 0;
}
