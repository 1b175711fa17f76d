// OV2 overlay files: binary records of points of interest, little-endian, no file header.
// Every record is a type byte and a 32-bit length that counts the whole record.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"

namespace {

constexpr uint8_t kSkipped = 0, kArea = 1, kPoint2 = 2, kPoint3 = 3, kSkipped100 = 100;
constexpr int32_t kPointFixed = 14;  // type, length, two coordinates, terminator
constexpr int32_t kRecordHead = 5;   // type, length
constexpr long double kScale = 100000.0L;

std::string Ov2Number(int32_t Value) { return FormatGeneral(static_cast<double>(Value) / 100000.0); }

// A coordinate text as the writer needs it; text that is no number is a conversion error
// that the save command shows.
long double CoordValue(const std::string& Text) {
  long double v;
  if (!TryStrToFloat(Text, v)) throw std::invalid_argument("'" + Text + "' is not a valid floating point value");
  return v;
}

float CoordSingle(const std::string& Text) {
  float v;
  if (!TryStrToFloat(Text, v)) throw std::invalid_argument("'" + Text + "' is not a valid floating point value");
  return v;
}

// The low 32 bits of the rounded value. A value beyond any integer (an overflow to infinity
// on the way) has no such bits and counts as a conversion error.
uint32_t Ov2Int(long double Degrees) {
  long double v = Degrees * kScale;
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18L)
    throw std::invalid_argument("Coordinate out of range: " + FormatGeneral(Degrees));
  return static_cast<uint32_t>(static_cast<uint64_t>(RoundHalfEven(v)));
}

}  // namespace

int ReadOv2File(const std::string& FileName) {
  return RunReader(FileName, "TomTom Navigator overlay", [&](TReaderContext& c) -> TReaderResult {
    TByteReader in = TByteReader::FromFile(FileName);
    c.MakeRoot();
    TGeoNode waypoints = c.Group("waypoints");
    // A record cut short by the end of the file (or whose length runs past it) ends the
    // read with the records before it, as a copy broken off leaves them. Records that make
    // no sense where they stand (an unknown type, a length below the record's fixed part)
    // make the file invalid.
    try {
      while (!in.AtEnd()) {
        const size_t start = in.Position();
        const uint8_t type = in.U8();
        switch (type) {
          case kSkipped:
          case kSkipped100: {
            const int32_t len = in.I32();
            if (len < kRecordHead) return rrInvalidFile;  // would never move on
            in.Seek(start + static_cast<size_t>(len));
            break;
          }
          case kArea:
            // Its length spans the records that follow it; they are read as records of their own.
            in.Skip(4 * 5);
            break;
          case kPoint2:
          case kPoint3: {
            const int32_t len = in.I32();
            if (len < kPointFixed) return rrInvalidFile;
            const int32_t lon = in.I32();
            const int32_t lat = in.I32();
            std::string name = in.Bytes(static_cast<size_t>(len - kPointFixed));
            in.Skip(1);  // terminator
            // 32-bit positions reach ±21474°; only those on the globe are points.
            if (!IsValidPosition(lat / 100000.0, lon / 100000.0)) break;
            PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
            w->Name = AnsiToUtf8(name);
            w->Coord.Lon = Ov2Number(lon);
            w->Coord.Lat = Ov2Number(lat);
            w->Coord.Ele = "0";
            break;
          }
          default:
            return rrInvalidFile;
        }
      }
    } catch (const TruncatedFile&) {
      // The cut record itself gives nothing.
    }
    return rrOk;
  });
}

int WriteOv2File(const TOutDocument& out, TOutFile& File) {
  if (File.TargetName().empty() || !out.Valid) return 0;
  if (out.Waypoints.empty()) return 1;  // nothing of this format's kind: no file

  // The corners pass through single precision; the points below do not.
  std::vector<float> lons, lats;
  lons.reserve(out.Waypoints.size());
  lats.reserve(out.Waypoints.size());
  for (PGeoItem w : out.Waypoints) {
    lons.push_back(CoordSingle(w->Coord.Lon));
    lats.push_back(CoordSingle(w->Coord.Lat));
  }
  float minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
  if (!lons.empty()) {
    minLon = maxLon = lons.front();
    minLat = maxLat = lats.front();
  }
  for (size_t i = 0; i < lons.size(); ++i) {
    minLon = std::min(minLon, lons[i]);
    maxLon = std::max(maxLon, lons[i]);
    minLat = std::min(minLat, lats[i]);
    maxLat = std::max(maxLat, lats[i]);
  }

  TByteWriter f;
  f.U8(kArea);
  f.U32(0);  // the file size, once known
  f.U32(Ov2Int(minLon));
  f.U32(Ov2Int(minLat));
  f.U32(Ov2Int(maxLon));
  f.U32(Ov2Int(maxLat));
  for (PGeoItem w : out.Waypoints) {
    const uint32_t lon = Ov2Int(CoordValue(w->Coord.Lon));
    const uint32_t lat = Ov2Int(CoordValue(w->Coord.Lat));
    const std::string name = Utf8ToAnsi(w->Name);
    f.U8(kPoint2);
    f.U32(static_cast<uint32_t>(name.size() + kPointFixed));
    f.U32(lon);
    f.U32(lat);
    f.Bytes(name);
    f.U8(0);
  }
  f.PatchU32(1, static_cast<uint32_t>(f.Size()));
  File.Create(std::move(f.Buffer()));
  return 1;
}
