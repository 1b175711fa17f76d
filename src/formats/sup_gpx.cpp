#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadGpxFile(const std::string&) { return rrNotSupported; }
bool WriteGpxFile(const std::string&) { return false; }
