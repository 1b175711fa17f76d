// Internals of the KML/KMZ reader and writer that tests and tools reach directly. The
// program itself only calls ReadKmlFile and WriteKmlFile (formats.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/geoxml.h"
#include "document/outdoc.h"

// The encoding label of the last read: "XML UTF-8", "XML UTF-16LE", "XML ANSI" or empty.
const std::string& KmlEncodingLabel();

// Reads a whole file and returns its text after byte-order-mark detection:
// 1 UTF-8 with mark, 3 UTF-16LE with mark, 6 UTF-16LE without mark, 7 no mark (the bytes as
// they are); 2, 4, 5 an unsupported mark (UTF-16BE, UTF-32BE, UTF-32LE); -1, -3, -6, -7 the
// text after the mark could not be read or is empty; kKmlNotUtf16 the UTF-16 text holds a lone
// surrogate; -10 the file cannot be opened.
constexpr int kKmlNotUtf16 = -8;
int ReadTextFileUtf8(const std::string& FileName, std::string& Text);
// The same over bytes already in memory (never -10).
int DecodeKmlText(std::string_view Bytes, std::string& Text);

// Takes the first ".kml" entry at the root of a zip archive into memory: 1 done, -1 no
// entries, -2 no ".kml" entry in the root, -3 not deflated, -4 not found, -5 bad record,
// -6 does not inflate or inflates beyond MaxEntrySize bytes (or beyond the size its header
// gives), -7 CRC mismatch. Throws when the archive cannot be opened.
constexpr uint64_t kKmzMaxEntrySize = uint64_t{1} << 30;
int ExtractKmlFromKmz(const std::string& KmzFile, std::string& Kml,
                      uint64_t MaxEntrySize = kKmzMaxEntrySize);

// Splits «lon,lat[,alt]» into the three coordinate texts.
void KmlTupleToCoord(std::string_view Tuple, TCoord& Coord);
// The coordinates of a LineString's "coordinates" text, one entry per tuple.
std::vector<TCoord> ParseKmlCoordinates(std::string_view Text);

