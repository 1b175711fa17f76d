#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadKmlFile(const std::string&) { return rrNotSupported; }
int WriteKmlFile(const std::string&) { return 0; }
