#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadCsvFile(const std::string&) { return rrNotSupported; }
int WriteCsvFile(const std::string&) { return 0; }
