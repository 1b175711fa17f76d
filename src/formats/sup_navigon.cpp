#include "formats/formats.h"
#include "formats/frame.h"

// Not built yet: the format is refused.
int ReadNavigonMn6File(const std::string&) { return rrNotSupported; }
int ReadNavigonMn5File(const std::string&) { return rrNotSupported; }
int ReadNavigonMn4File(const std::string&) { return rrNotSupported; }
int WriteNavigonFile(const std::string&, int) { return 0; }
