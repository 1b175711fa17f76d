#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadNmeaFile(const std::string&) { return rrNotSupported; }
