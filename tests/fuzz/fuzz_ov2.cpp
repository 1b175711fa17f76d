// Arbitrary bytes as an OV2 file: a result code, never a crash, hang or leak.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzRead(Data, Size, ".ov2", {ReadOv2File});
  return 0;
}
