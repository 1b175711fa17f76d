// Arbitrary bytes as an ITN file: a result code, never a crash, hang or leak.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzRead(Data, Size, ".itn", {ReadItnFile});
  return 0;
}
