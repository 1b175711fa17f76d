// Magellan MapSend files: ".wpt" (waypoints and routes, file type 1) and ".trk" (one track,
// file type 2). Versions 30, 34 and 36 are read; version 36 is written.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "document/iso8601.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"

namespace {

constexpr uint32_t kTypeWaypoints = 1;
constexpr uint32_t kTypeTrack = 2;
constexpr char kHeadText[] = "4D533336 MS36";

std::string LowerExtension(const std::string& FileName) {
  size_t slash = FileName.find_last_of('/');
  size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerAscii(FileName.substr(dot));
}

// Latitudes are stored negated (north is negative).
std::string LatText(double Stored) { return FormatGeneral(-static_cast<long double>(Stored)); }

// A stored altitude that is no number (NaN, infinite) is no altitude.
std::string EleText(double Value) { return std::isfinite(Value) ? FormatGeneral(Value) : std::string("0"); }

// Records are read whole before an item is made: a record cut short by the end of the file
// (TruncatedFile) leaves nothing of itself behind, and the ones before it stand.
struct TWaypointRecord {
  std::string Name, Description;
  double Ele, Lon, StoredLat;
};

TWaypointRecord ReadWaypoint(TByteReader& in) {
  TWaypointRecord w;
  w.Name = Trim(in.BStr());
  w.Description = Trim(in.BStr());
  in.I32();  // waypoint number
  in.Skip(2);
  w.Ele = in.F64();
  w.Lon = in.F64();
  w.StoredLat = in.F64();
  return w;
}

struct TRoutePointRecord {
  std::string Name;
  double Lon, StoredLat;
};

TRoutePointRecord ReadRoutePoint(TByteReader& in) {
  TRoutePointRecord p;
  p.Name = Trim(in.BStr());
  in.I32();  // point number
  p.Lon = in.F64();
  p.StoredLat = in.F64();
  in.U8();
  return p;
}

void ReadWaypointsAndRoutes(TReaderContext& c, TByteReader& in) {
  uint32_t w = in.U32();
  if (w > 0) {
    TGeoNode group = c.Group("waypoints");
    for (; w > 0 && !in.AtEnd(); --w) {
      TWaypointRecord r = ReadWaypoint(in);
      if (!IsValidPosition(-r.StoredLat, r.Lon)) continue;
      PGeoItem p = c.AddItem(group, "wpt", kPoint, skWaypoint);
      p->Name = std::move(r.Name);
      p->Description = std::move(r.Description);
      p->Coord = {LatText(r.StoredLat), FormatGeneral(r.Lon), EleText(r.Ele)};
    }
  }
  // A file may end after its waypoints (fewer than counted, too) without a route count.
  if (in.AtEnd()) return;
  uint32_t r = in.U32();
  if (r == 0) return;
  TGeoNode routes = c.Group("routes");
  for (; r > 0 && !in.AtEnd(); --r) {
    std::string name = Trim(in.BStr());
    in.I32();  // route number
    uint32_t p = in.U32();
    TGeoNode rte;
    c.AddItem(routes, "rte", kContainer, skRoute, &rte)->Name = std::move(name);
    for (; p > 0 && !in.AtEnd(); --p) {
      TRoutePointRecord rp = ReadRoutePoint(in);
      if (!IsValidPosition(-rp.StoredLat, rp.Lon)) continue;
      PGeoItem pt = c.AddItem(rte, "rtewpt", kPoint, skRoutePoint);
      pt->Name = std::move(rp.Name);
      pt->Coord.Lon = FormatGeneral(rp.Lon);
      pt->Coord.Lat = LatText(rp.StoredLat);
    }
  }
}

void ReadTrack(TReaderContext& c, TByteReader& in, int Version) {
  std::string name = Trim(in.BStr());
  TGeoNode trk, seg;
  c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &trk)->Name = std::move(name);
  c.AddItem(trk, "trkseg", kContainer, skSegment, &seg)->Name = "Segment 1";
  in.U32();  // the point count: points run to the end of the file
  for (int64_t n = 1; !in.AtEnd(); ++n) {
    double lon = in.F64();
    double lat = in.F64();
    std::string ele = Version == 36 ? EleText(in.F32()) : FormatInt(in.I32());
    int32_t seconds = in.I32();
    int32_t validity = in.I32();
    in.U8();
    // Dropped points still use up their number.
    if (validity != 1 || !IsValidPosition(-lat, lon)) continue;
    PGeoItem p = c.AddItem(seg, "trkwpt", kPoint, skTrackPoint);
    p->Name = "Point " + FormatInt(n);
    p->Coord = {LatText(lat), FormatGeneral(lon), std::move(ele)};
    p->Time = {UnixToDateTime(seconds), 0, true};
  }
}

// Item text to a number for the binary fields. An empty altitude counts as 0 (NMEA logs
// can leave it empty); any other text that is no number is an error.
double TextToNumber(const std::string& Text, bool EmptyIsZero) {
  double v;
  if (TryStrToFloat(Text, v)) return v;
  if (EmptyIsZero && Trim(Text).empty()) return 0.0;
  throw std::invalid_argument("'" + Text + "' is not a valid floating point value");
}

// The track's altitude field is a single: an altitude beyond its range would be stored as
// infinite, which no program reads as a height, so it is stored as no altitude (0).
float AltitudeSingle(const std::string& Text) {
  const float v = static_cast<float>(TextToNumber(Text, true));
  return std::isfinite(v) ? v : 0.0f;
}

void WriteHead(TByteWriter& out, uint32_t Type) {
  out.U8(sizeof kHeadText - 1);
  out.Bytes(kHeadText);
  out.U32(Type);
}

// Whole seconds from 1970-01-01 00:00:00 to Value (clock time, no zone applied), signed so
// that earlier times stay earlier, and held to what the 32-bit field can store.
int32_t UnixSeconds(double Value) {
  constexpr double kLimitDays = 30000.0;  // beyond the 32-bit range of seconds either way
  if (!std::isfinite(Value)) return 0;
  Value = std::fmax(25569.0 - kLimitDays, std::fmin(25569.0 + kLimitDays, Value));
  int64_t s = DateTimeToUnix(Value);
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(s);
}

}  // namespace

int ReadMapSendFile(const std::string& FileName) {
  return RunReader(FileName, "Magellan MapSend", [&](TReaderContext& c) -> TReaderResult {
    c.MakeRoot();
    try {
      TByteReader in = TByteReader::FromFile(FileName);
      std::string head = in.Bytes(in.U8());
      int32_t version = 0;
      if (head.size() <= 11 || !TryStrToInt(std::string_view(head).substr(11), version)) version = 0;
      if (version != 30 && version != 34 && version != 36) return rrNotSupported;

      uint32_t type = in.U32();
      std::string ext = LowerExtension(FileName);
      uint32_t expected;
      if (ext == ".wpt")
        expected = kTypeWaypoints;
      else if (ext == ".trk")
        expected = kTypeTrack;
      else
        return rrUnknownFormat;
      FileInfo.InternalType = std::to_string(type);
      if (type != expected) return rrTypeMismatch;
      FileInfo.InternalType += type == kTypeWaypoints ? " (Waypoint/Route)" : " (Track)";

      try {
        if (type == kTypeWaypoints)
          ReadWaypointsAndRoutes(c, in);
        else
          ReadTrack(c, in, version);
      } catch (const TruncatedFile&) {
        // The file ends inside a record: the read ends there, with the records before it.
      }
      return rrOk;
    } catch (const TruncatedFile&) {
      // The file ends inside its head or type: it is no MapSend file that can be read.
      return rrInvalidFile;
    }
  });
}

int WriteMapSendWptFile(const TOutDocument& doc, TOutFile& File) {
  if (File.TargetName().empty() || !doc.Valid) return 0;
  if (!doc.HasGroups) return 1;

  TByteWriter out;
  WriteHead(out, kTypeWaypoints);
  out.U32(static_cast<uint32_t>(doc.Waypoints.size()));
  int32_t number = 0;
  for (PGeoItem w : doc.Waypoints) {
    out.BStr(w->Name);
    out.BStr(w->Description);
    out.I32(++number);
    out.U8(0);
    out.U8(1);
    out.F64(TextToNumber(w->Coord.Ele, true));
    out.F64(TextToNumber(w->Coord.Lon, false));
    out.F64(-TextToNumber(w->Coord.Lat, false));
  }

  // A route whose points were all deleted is left out and not counted.
  uint32_t routes = 0;
  for (const TOutRoute& r : doc.Routes) routes += r.Points.empty() ? 0 : 1;
  out.U32(routes);
  number = 0;
  for (const TOutRoute& r : doc.Routes) {
    ++number;
    if (r.Points.empty()) continue;
    out.BStr(r.Route->Name);
    out.I32(number);
    out.U32(static_cast<uint32_t>(r.Points.size()));
    int32_t pn = 0;
    for (PGeoItem p : r.Points) {
      out.BStr(p->Name);
      out.I32(++pn);
      out.F64(TextToNumber(p->Coord.Lon, false));
      out.F64(-TextToNumber(p->Coord.Lat, false));
      out.U8(0);
    }
  }
  File.Create(std::move(out.Buffer()));
  return 1;
}

int WriteMapSendTrkFile(const TOutDocument& doc, TOutFile& File) {
  if (File.TargetName().empty() || !doc.Valid) return 0;
  if (!doc.HasGroups) return 1;

  TByteWriter out;
  WriteHead(out, kTypeTrack);
  // The format holds one track: the first one, its segments joined.
  if (!doc.Tracks.empty() && !doc.Tracks[0].Segments.empty()) {
    const TOutTrack& t = doc.Tracks[0];
    out.BStr(t.Track->Name);
    uint32_t count = 0;
    for (const TOutSegment& s : t.Segments) count += static_cast<uint32_t>(s.Points.size());
    out.U32(count);
    const double now = NowLocal();
    for (const TOutSegment& s : t.Segments)
      for (PGeoItem p : s.Points) {
        out.F64(TextToNumber(p->Coord.Lon, false));
        out.F64(-TextToNumber(p->Coord.Lat, false));
        out.F32(AltitudeSingle(p->Coord.Ele));
        out.I32(UnixSeconds(p->Time.Valid ? p->Time.DateTime : now));
        out.I32(1);
        out.U8(0);
      }
  }
  File.Create(std::move(out.Buffer()));
  return 1;
}
