// Arbitrary bytes as a MapSend waypoint file and as a track file (the reader goes by the
// extension).
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzRead(Data, Size, ".wpt", {ReadMapSendFile});
  FuzzRead(Data, Size, ".trk", {ReadMapSendFile});
  return 0;
}
