// Arbitrary bytes through the three Navigon route readers.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzRead(Data, Size, ".rte", {ReadNavigonMn6File, ReadNavigonMn5File, ReadNavigonMn4File});
  return 0;
}
