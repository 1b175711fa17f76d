#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadGpiFile(const std::string&) { return rrNotSupported; }
