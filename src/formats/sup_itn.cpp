#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadItnFile(const std::string&) { return rrNotSupported; }
int WriteItnFile(const std::string&) { return 0; }
