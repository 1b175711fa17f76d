// NMEA 0183 sentence logs. Position fixes become the points of one track, GPWPL sentences
// waypoints. Fixes are grouped into epochs that each GPRMC sentence opens; an epoch gives
// one point, with the altitude of its GPGGA sentence.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansitext.h"
#include "document/iso8601.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/linedstream.h"
#include "document/thsrvc.h"

namespace {

enum TNmeaStatus : uint8_t {
  nsRmc = 0,
  nsGga = 1,
  nsGll = 2,
  nsWaypoint = 3,
  nsInvalid = 4,
  nsEmpty = 5,
};

struct TNmeaItem {
  std::string Name;
  TIsoDateTime Time;
  uint8_t Status = nsEmpty;
  TCoord Coord;
};

// Takes the next field off the front of S. The last field of a sentence is left as it is.
void NextNmeaField(char Sep, std::string_view& S, std::string& Field) {
  size_t p = S.find(Sep);
  if (p == std::string_view::npos) {
    Field.assign(S);
    S = {};
  } else {
    Field = Trim(S.substr(0, p));
    S.remove_prefix(p + 1);
  }
}

uint8_t NmeaChecksum(std::string_view S) {
  uint8_t sum = 0;
  for (char c : S) sum ^= static_cast<uint8_t>(c);
  return sum;
}

bool IsHexDigit(char Ch) {
  return (Ch >= '0' && Ch <= '9') || (Ch >= 'a' && Ch <= 'f') || (Ch >= 'A' && Ch <= 'F');
}

int HexDigitValue(char Ch) {
  if (Ch >= '0' && Ch <= '9') return Ch - '0';
  return (Ch & 0x0F) + 9;
}

int HexToInt(std::string_view P) {
  size_t i = 0;
  while (i < P.size() && P[i] == ' ') ++i;
  uint32_t v = 0;
  for (; i < P.size() && IsHexDigit(P[i]); ++i) v = v * 16 + static_cast<uint32_t>(HexDigitValue(P[i]));
  return static_cast<int>(v);
}

// dddmm.mmmm and a hemisphere letter to degrees, held in single precision.
bool ParseNmeaCoord(const std::string& Value, const std::string& Hemisphere, float& Deg) {
  Deg = 0;
  size_t p = Value.find('.');
  if (p == std::string::npos || p < 2) return false;
  std::string_view deg = std::string_view(Value).substr(0, p - 2);
  std::string_view min = std::string_view(Value).substr(p - 2);
  long double d, m;
  if (deg.empty() || !TryStrToFloat(deg, d) || !TryStrToFloat(min, m)) return false;
  Deg = static_cast<float>(d + m / 60.0L);
  std::string h = LowerAscii(Hemisphere);
  if (h == "s" || h == "w")
    Deg = -Deg;
  else if (h != "n" && h != "e")
    return false;
  return true;
}

bool TwoDigits(std::string_view S, size_t At, int& Value) {
  if (At + 2 > S.size()) return false;
  char a = S[At], b = S[At + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  Value = (a - '0') * 10 + (b - '0');
  return true;
}

// hhmmss[.fff] to a fraction of a day; false for text that is empty, short or out of range.
bool ParseTimeOfDay(std::string_view S, double& Time) {
  size_t dot = S.find('.');
  std::string_view whole = S.substr(0, dot);
  int h, m, s, ms = 0;
  if (!TwoDigits(whole, 0, h) || !TwoDigits(whole, 2, m) || !TwoDigits(whole, 4, s)) return false;
  if (dot != std::string_view::npos) {
    std::string_view frac = S.substr(dot + 1);
    int scale = 100;
    for (char c : frac) {
      if (c < '0' || c > '9') return false;
      ms += (c - '0') * scale;
      scale /= 10;
    }
  }
  return TryEncodeTime(h, m, s, ms, Time);
}

// The time of day of a GPGGA or GPGLL sentence, dated today.
TIsoDateTime TodayAt(std::string_view S) {
  TIsoDateTime t;
  double tod;
  if (ParseTimeOfDay(S, tod)) t = {std::floor(NowLocal()) + tod, 0, true};
  return t;
}

// Reads the four position fields. Keep: the position is used, so its text is made, and it
// must be a place on the globe (a garbled sentence can hold degrees that overflow or lie
// beyond the poles).
bool ReadPosition(std::string_view& S, TCoord& Coord, bool Keep = true) {
  std::string lat, ns, lon, ew;
  NextNmeaField(',', S, lat);
  NextNmeaField(',', S, ns);
  NextNmeaField(',', S, lon);
  NextNmeaField(',', S, ew);
  float flat, flon;
  bool latOk = ParseNmeaCoord(lat, ns, flat);
  bool lonOk = ParseNmeaCoord(lon, ew, flon);
  if (!Keep) return latOk && lonOk;
  if (!latOk || !lonOk || !IsValidPosition(flat, flon)) return false;
  Coord.Lat = FormatGeneral(flat);
  Coord.Lon = FormatGeneral(flon);
  return true;
}

void ParseGprmc(std::string_view S, TNmeaItem& Rec) {
  std::string time, status, skip, date, mode;
  TNmeaItem r;
  NextNmeaField(',', S, time);
  NextNmeaField(',', S, status);
  bool ok = ReadPosition(S, r.Coord);
  NextNmeaField(',', S, skip);  // speed
  NextNmeaField(',', S, skip);  // course
  NextNmeaField(',', S, date);
  NextNmeaField(',', S, skip);  // magnetic variation
  NextNmeaField(',', S, skip);
  if (!S.empty()) NextNmeaField(',', S, mode);
  if (!ok || UpperAscii(status) == "V" || LowerAscii(mode) == "n") {
    Rec.Status = nsInvalid;
    return;
  }
  double tod;
  if (ParseTimeOfDay(time, tod)) {
    r.Time = {tod, 0, true};
    if (!date.empty()) {
      int d, m, y;
      double day;
      if (TwoDigits(date, 0, d) && TwoDigits(date, 2, m) && TwoDigits(date, 4, y) &&
          TryEncodeDate(y <= 80 ? 2000 + y : 1900 + y, m, d, day))
        r.Time.DateTime += day;
      else
        r.Time = {};
    }
  }
  r.Status = nsRmc;
  r.Coord.Ele = "0";
  Rec = std::move(r);
}

void ParseGpgga(std::string_view S, TNmeaItem& Rec) {
  std::string time, quality, skip, alt;
  TNmeaItem r;
  NextNmeaField(',', S, time);
  bool ok = ReadPosition(S, r.Coord, false);  // fixes take their place from GPRMC
  NextNmeaField(',', S, quality);
  NextNmeaField(',', S, skip);
  NextNmeaField(',', S, skip);
  NextNmeaField(',', S, alt);
  if (!ok || quality == "0") {
    Rec.Status = nsInvalid;
    return;
  }
  r.Time = TodayAt(time);
  r.Status = nsGga;
  // An empty altitude field stands for "no altitude"; the writers need a number.
  r.Coord.Ele = Trim(alt);
  if (r.Coord.Ele.empty()) r.Coord.Ele = "0";
  Rec = std::move(r);
}

void ParseGpgll(std::string_view S, TNmeaItem& Rec) {
  std::string time;
  TNmeaItem r;
  bool ok = ReadPosition(S, r.Coord, false);
  NextNmeaField(',', S, time);
  if (!ok) {
    Rec.Status = nsInvalid;
    return;
  }
  r.Time = TodayAt(time);
  r.Status = nsGll;
  r.Coord.Ele = "0";
  Rec = std::move(r);
}

void ParseGpwpl(std::string_view S, TNmeaItem& Rec) {
  TNmeaItem r;
  if (!ReadPosition(S, r.Coord)) {
    Rec.Status = nsInvalid;
    return;
  }
  r.Name = AnsiToUtf8(S);
  r.Status = nsWaypoint;
  r.Coord.Ele = "0";
  Rec = std::move(r);
}

float RoundCoord5(const std::string& S) {
  long double v;
  if (!TryStrToFloat(S, v)) v = 0;
  // Rounded in the wide type itself: no integer conversion can overflow.
  return static_cast<float>(std::nearbyintl(v * 100000.0L) / 100000.0L);
}

// Drops every entry at the rounded position of the entry kept before it.
void RemoveRepeatedFixes(std::vector<TNmeaItem>& List) {
  if (List.size() < 2) return;
  float refLat = RoundCoord5(List[0].Coord.Lat), refLon = RoundCoord5(List[0].Coord.Lon);
  size_t kept = 1;
  for (size_t i = 1; i < List.size(); ++i) {
    float lat = RoundCoord5(List[i].Coord.Lat), lon = RoundCoord5(List[i].Coord.Lon);
    if (lat == refLat && lon == refLon) continue;
    refLat = lat;
    refLon = lon;
    if (kept != i) List[kept] = std::move(List[i]);
    ++kept;
  }
  List.resize(kept);
}

class TNmeaParser {
 public:
  std::vector<TNmeaItem> List;

  void Line(std::string_view Rest) {
    for (;;) {
      size_t p = Rest.find('$');
      if (p == std::string_view::npos) return;
      Rest.remove_prefix(p);
      if (Rest.size() < 4) return;
      size_t next = Rest.find('$', 1);
      Sentence(Rest.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1));
      if (next == std::string_view::npos) return;
      Rest.remove_prefix(next);
    }
  }

  void Finish() {
    if (rmc_.Status == nsRmc) AddFix();
  }

 private:
  void Sentence(std::string_view S) {
    if (S.size() < 3 || S[S.size() - 3] != '*') return;
    if (HexToInt(S.substr(S.size() - 2)) != NmeaChecksum(S.substr(0, S.size() - 3))) return;
    S.remove_suffix(3);
    size_t comma = S.find(',');
    if (comma == std::string_view::npos) return;
    std::string id = UpperAscii(S.substr(0, comma));
    S.remove_prefix(comma + 1);
    if (id == "GPWPL") {
      ParseGpwpl(S, wpl_);
      if (wpl_.Status == nsWaypoint) List.push_back(wpl_);
    } else if (id == "GPRMC") {
      if (epochOpen_) {
        if (rmc_.Status == nsRmc) AddFix();
        rmc_.Status = gga_.Status = gll_.Status = wpl_.Status = nsEmpty;
      }
      ParseGprmc(S, rmc_);
      epochOpen_ = true;
    } else if (epochOpen_ && id == "GPGGA") {
      ParseGpgga(S, gga_);
    } else if (epochOpen_ && id == "GPGLL") {
      ParseGpgll(S, gll_);
    }
  }

  void AddFix() {
    TNmeaItem f;
    f.Status = nsRmc;
    f.Time = rmc_.Time;
    f.Coord = {rmc_.Coord.Lat, rmc_.Coord.Lon, "0"};
    if (gga_.Status == nsGga) {
      f.Coord.Ele = gga_.Coord.Ele;
      if (!f.Time.Valid) {
        if (gga_.Time.Valid)
          f.Time = gga_.Time;
        else if (gll_.Status == nsGll && gll_.Time.Valid)
          f.Time = gll_.Time;
      }
    }
    List.push_back(std::move(f));
  }

  bool epochOpen_ = false;
  TNmeaItem rmc_, gga_, gll_, wpl_;
};

}  // namespace

int ReadNmeaFile(const std::string& FileName) {
  if (FileName.empty() || !FileExists(FileName)) return rrFileNotFound;
  TNmeaParser parser;
  {
    TLinedFileStream in(FileName);
    std::string line;
    while (in.Position() < in.Size()) {
      in.ReadLine(line);
      parser.Line(Trim(line));
    }
  }
  parser.Finish();
  RemoveRepeatedFixes(parser.List);

  // The input tree is replaced also when the log held nothing usable.
  const bool any = !parser.List.empty();
  int rc = RunReader(FileName, "NMEA 0183 sentences", [&](TReaderContext& c) -> TReaderResult {
    c.MakeRoot();
    if (!any) SetItem(c.Root, nullptr);
    TGeoNode seg, waypoints;
    int64_t n = 0;
    for (TNmeaItem& e : parser.List) {
      if (e.Status == nsRmc) {
        if (!seg) {
          TGeoNode trk;
          c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &trk)->Name = "Track 1";
          c.AddItem(trk, "trkseg", kContainer, skSegment, &seg)->Name = "Segment 1";
        }
        PGeoItem p = c.AddItem(seg, "trkwpt", kPoint, skTrackPoint);
        p->Name = "Point " + FormatInt(++n);
        p->Coord = std::move(e.Coord);
        p->Time = e.Time;
      } else {
        if (!waypoints) waypoints = c.Group("waypoints");
        PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
        if (!e.Name.empty()) w->Name = std::move(e.Name);
        w->Coord = std::move(e.Coord);
        w->Time = e.Time;
      }
    }
    return rrOk;
  });
  if (rc != rrOk) return rc;
  return any ? rrOk : rrCannotLoad;
}
