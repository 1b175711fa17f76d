#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadOv2File(const std::string&) { return rrNotSupported; }
int WriteOv2File(const std::string&) { return 0; }
