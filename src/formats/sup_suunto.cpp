#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadSdfFile(const std::string&) { return rrNotSupported; }
int WriteSdfFile(const std::string&, bool) { return 0; }
