// Arbitrary bytes as an NMEA log: a result code, never a crash, hang or leak.
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzRead(Data, Size, ".nmea", {ReadNmeaFile});
  return 0;
}
