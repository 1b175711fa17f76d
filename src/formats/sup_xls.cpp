#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
bool WriteXlsFile(const std::string&) { return false; }
