#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadMapSendFile(const std::string&) { return rrNotSupported; }
int WriteMapSendWptFile(const std::string&) { return 0; }
int WriteMapSendTrkFile(const std::string&) { return 0; }
