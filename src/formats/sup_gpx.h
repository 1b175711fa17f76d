// The GPX writer's streaming form, which tests and tools reach directly.
#pragma once
#include <iosfwd>

#include "formats/frame.h"

// Writes the GPX 1.1 text of an output document to Out as it goes, without building the
// document as a tree: the same bytes as the tree-built writer saves. Throws XmlError when
// Out fails.
void WriteGpxStream(const TOutDocument& Doc, std::ostream& Out);
