// Suunto data files (".sdf"): a [HEADER] section of KEY=value lines, then a [POINTS]
// section of comma-separated point lines ("TP" track points, "WP" waypoints, "MP" memory
// points, "AP" alarm points).
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansitext.h"
#include "document/iso8601.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/linedstream.h"

namespace {

// ---- reading ------------------------------------------------------------------------------

bool StartsWithNoCase(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && LowerAscii(S.substr(0, Prefix.size())) == LowerAscii(Prefix);
}

// Takes the next field off the front of S; a field in double quotes may hold commas.
void NextSdfField(std::string& S, std::string& Field) {
  S = Trim(S);
  Field.clear();
  if (S.empty()) return;
  if (S.front() == '"') {
    size_t q = S.find('"', 1);
    if (q == std::string::npos) {
      // No closing quote: the rest of the line is the field.
      Field = Trim(std::string_view(S).substr(1));
      S.clear();
      return;
    }
    Field = S.substr(1, q - 1);
    size_t comma = S.find(',', q);
    S = comma == std::string::npos ? std::string() : S.substr(comma + 1);
  } else {
    size_t comma = S.find(',');
    if (comma == std::string::npos) {
      Field = std::move(S);
      S.clear();
    } else {
      Field = S.substr(0, comma);
      S.erase(0, comma + 1);
    }
  }
  Field = Trim(Field);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves the next run of digits of S into N and drops what follows up to the next run.
void NextNumber(std::string_view& S, std::string& N) {
  N.clear();
  size_t i = 0;
  while (i < S.size() && !IsDigit(S[i])) ++i;
  size_t start = i;
  while (i < S.size() && IsDigit(S[i])) ++i;
  N.assign(S.substr(start, i - start));
  while (i < S.size() && !IsDigit(S[i])) ++i;
  S.remove_prefix(i);
}

// The date (day, month, year; years below 100 in this century) and time (hour, minute,
// second, millisecond; any separators) of a point line. A point without a readable date,
// or with a date or time that no calendar holds (month 13, hour 25), has no valid time.
TIsoDateTime ParseSdfDateTime(const std::string& Date, const std::string& Time) {
  TIsoDateTime r;
  std::string n;
  std::string_view s = Date;
  int32_t part[3];
  for (int32_t& v : part) {
    NextNumber(s, n);
    if (!TryStrToInt(n, v)) return r;
  }
  if (part[2] < 100) part[2] += 2000;
  double day;
  if (!TryEncodeDate(part[2], part[1], part[0], day)) return r;
  double tod = 0;
  if (!Time.empty()) {
    s = Time;
    int32_t t[4];
    for (int32_t& v : t) {
      NextNumber(s, n);
      if (!TryStrToInt(n, v)) v = 0;
    }
    if (!TryEncodeTime(t[0], t[1], t[2], t[3], tod)) return r;
  }
  return {day + tod, 0, true};
}

std::string AltitudeText(std::string Field) { return Field.empty() ? std::string("0") : Field; }

enum class TSdfState { BeforeHeader, Header, Points };

// ---- writing ------------------------------------------------------------------------------

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kDegToRad = kPi / 180.0L;
constexpr float kEarthRadius = 6378137.0f;
constexpr long double kSpeed = 3.0L;  // metres a second of the synthetic times

float Rad(float Deg) { return static_cast<float>(Deg * kDegToRad); }

float SdfDistance(float Lat1, float Lon1, float Lat2, float Lon2) {
  float f1 = Rad(Lat1), l1 = Rad(Lon1), f2 = Rad(Lat2), l2 = Rad(Lon2);
  if (f1 == f2 && l1 == l2) return 0;
  long double x = sinl(f1) * sinl(f2) + cosl(f1) * cosl(f2) * cosl(static_cast<long double>(l2) - l1);
  float d = static_cast<float>(acosl(x));
  if (!std::isfinite(d)) d = 0;
  return static_cast<float>(static_cast<long double>(d) * kEarthRadius);
}

float SafeArcCos(float X) {
  if (!(std::fabs(X) <= 1)) return 0;  // also NaN
  return static_cast<float>(atan2l(sqrtl(1.0L - static_cast<long double>(X) * X), X));
}

float SdfCourse(float Lat1, float Lon1, float Lat2, float Lon2) {
  // A latitude beyond the poles has no course.
  if (!(std::fabs(Lat1) <= 90 && std::fabs(Lat2) <= 90)) return 0;
  float f1 = Rad(Lat1), l1 = Rad(Lon1), f2 = Rad(Lat2), l2 = Rad(Lon2);
  float dLon = l2 - l1, dLat = f2 - f1;
  long double sLat = sinl(dLat / 2.0L), sLon = sinl(dLon / 2.0L);
  float a = static_cast<float>(sLat * sLat + sLon * sLon * cosl(f1) * cosl(f2));
  float c = static_cast<float>(2.0L * atan2l(sqrtl(a), sqrtl(1.0L - a)));
  if (c == 0) return 0;
  float course =
      SafeArcCos(static_cast<float>((sinl(f2) - sinl(f1) * cosl(c)) / (cosl(f1) * sinl(c))));
  if (sinl(dLon) < 0) course = static_cast<float>(2.0L * kPi - course);
  float deg = static_cast<float>(course / kDegToRad);
  return std::isfinite(deg) ? deg : 0;
}

struct TWpt {
  std::string Lat, Lon, Name, Ele;
  TIsoDateTime Time;
  float Distance = 0;
  float Course = 0;
};

// Altitude text as a number; an empty text (NMEA logs can leave one) counts as 0.
long double AltitudeValue(const std::string& Text) {
  long double v;
  if (TryStrToFloat(Text, v)) return v;
  if (Trim(Text).empty()) return 0;
  throw std::invalid_argument("'" + Text + "' is not a valid floating point value");
}

float Single(const std::string& Text) {
  long double v = 0;
  TryStrToFloat(Text, v);
  return static_cast<float>(v);
}

// Normalises a point's coordinates in its record and adds it to the list; false when one
// of them is no number.
bool Gather(PGeoItem Item, std::vector<TWpt>& List) {
  long double lon, lat;
  if (!TryStrToFloat(Item->Coord.Lon, lon) || !TryStrToFloat(Item->Coord.Lat, lat)) return false;
  float flon = static_cast<float>(lon), flat = static_cast<float>(lat);
  if (!std::isfinite(flon) || !std::isfinite(flat)) return false;
  Item->Coord.Lon = FormatCoord(flon);
  Item->Coord.Lat = FormatCoord(flat);
  List.push_back({Item->Coord.Lat, Item->Coord.Lon, Item->Name, Item->Coord.Ele, Item->Time, 0, 0});
  return true;
}

// A name between double quotes: a quote inside would end the field early, and a control
// character would break the line, so neither is written.
std::string QuotedName(const std::string& Name) {
  std::string r = "\"";
  for (char c : Utf8ToAnsi(Name)) {
    if (c == '"') continue;
    r += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  }
  return r + "\"";
}

std::string Two(int v) {
  std::string s = std::to_string(v % 100);
  return s.size() < 2 ? "0" + s : s;
}

// "dd.mm.yy,hh:nn.ss"; false when the value lies outside the calendar.
bool SdfTimeText(double Value, std::string& Text) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(Value, y, mo, d, h, mi, s, ms)) return false;
  Text = Two(d) + "." + Two(mo) + "." + Two(y) + "," + Two(h) + ":" + Two(mi) + "." + Two(s);
  return true;
}

std::string BaseName(const std::string& FileName) {
  size_t slash = FileName.find_last_of('/');
  std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

int ReadSdfFile(const std::string& FileName) {
  return RunReader(FileName, "SUUNTO Data format", [&](TReaderContext& c) -> TReaderResult {
    TLinedFileStream in(FileName);
    TReaderResult rc = rrInvalidFile;
    TSdfState state = TSdfState::BeforeHeader;
    std::string docName, raw, kind, f[11];
    TGeoNode seg, waypoints;
    int64_t points = 0;
    while (in.Position() < in.Size()) {
      in.ReadLine(raw);
      std::string line = Trim(AnsiToUtf8(raw));
      if (line.empty()) continue;
      switch (state) {
        case TSdfState::BeforeHeader:
          if (LowerAscii(line) == "[header]") state = TSdfState::Header;
          break;
        case TSdfState::Header:
          if (StartsWithNoCase(line, "TYPE=")) {
            std::string v = Trim(line.substr(line.find('=') + 1));
            if (v == "4")
              FileInfo.InternalType = v + " (M9 TrackLog, Suunto Sail Manager)";
            else if (v == "5")
              FileInfo.InternalType = v + " (Route, Suunto Sail or Trek Manager)";
            else if (v == "28")
              FileInfo.InternalType = v + " (X9 TrackLog, Suunto Trek Manager)";
            else {
              FileInfo.InternalType = v;
              return rrNotSupported;
            }
          } else if (StartsWithNoCase(line, "NAME=")) {
            docName = Trim(line.substr(line.find('=') + 1));
          } else if (LowerAscii(line) == "[points]") {
            c.MakeRoot(docName.empty() ? std::string("GPS device") : docName);
            rc = rrOk;
            state = TSdfState::Points;
          }
          break;
        case TSdfState::Points: {
          if (line.size() < 5 || line[0] != '"' || line[3] != '"' || line[4] != ',') break;
          std::string k = UpperAscii(line.substr(1, 2));
          if (k != "TP" && k != "WP" && k != "MP" && k != "AP") break;
          std::string rest = line;
          NextSdfField(rest, kind);
          int count = k == "TP" ? 6 : k == "MP" ? 7 : k == "AP" ? 6 : 5;
          for (int i = 1; i < count; ++i) NextSdfField(rest, f[i]);
          // The position's fields: a line whose latitude and longitude are no place on the
          // globe gives no point.
          const int at = k == "TP" ? 3 : k == "MP" ? 4 : 2;
          TCoord coord{f[at], f[at + 1], AltitudeText(f[at + 2])};
          if (!HasValidPosition(coord)) break;
          if (k == "TP") {
            if (!seg) {
              TGeoNode trk;
              c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &trk)->Name = "Track 1";
              c.AddItem(trk, "trkseg", kContainer, skSegment, &seg)->Name = "Segment 1";
            }
            PGeoItem p = c.AddItem(seg, "trkwpt", kPoint, skTrackPoint);
            p->Name = "Point " + FormatInt(++points);
            p->Time = ParseSdfDateTime(f[1], f[2]);
            p->Coord = std::move(coord);
            break;
          }
          if (!waypoints) waypoints = c.Group("waypoints");
          PGeoItem w = c.AddItem(waypoints, "wpt", kPoint, skWaypoint);
          if (!f[1].empty()) w->Name = f[1];
          w->Coord = std::move(coord);
          if (k == "MP") {
            w->Description = "Mempoint";
            w->Time = ParseSdfDateTime(f[2], f[3]);
          } else if (k == "AP") {
            w->Description = "Alarm point, radius " + f[5] + "[m]";
          }
          break;
        }
      }
    }
    return rc;
  });
}

int WriteSdfFile(const TOutDocument& doc, TOutFile& File, bool AsRoute) {
  if (File.TargetName().empty() || !doc.Valid) return 0;
  if (!doc.HasGroups) return 1;
  int result = 1;

  std::vector<TWpt> list;
  if (AsRoute) {
    for (PGeoItem w : doc.Waypoints)
      if (!Gather(w, list)) {
        result = 0;
        break;
      }
  } else if (!doc.Tracks.empty()) {
    for (const TOutSegment& s : doc.Tracks[0].Segments)
      for (PGeoItem p : s.Points)
        if (!Gather(p, list)) {
          result = 0;
          break;  // the rest of this segment
        }
  }

  float climb = 0, descent = 0, minAlt = 0, maxAlt = 0, total = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    float alt = static_cast<float>(AltitudeValue(list[i].Ele));
    if (i == 0) {
      minAlt = maxAlt = alt;
      continue;
    }
    float prev = static_cast<float>(AltitudeValue(list[i - 1].Ele));
    if (alt > prev) climb += alt - prev;
    if (alt < prev) descent += prev - alt;
    minAlt = std::fmin(minAlt, alt);
    maxAlt = std::fmax(maxAlt, alt);
    float lat1 = Single(list[i - 1].Lat), lon1 = Single(list[i - 1].Lon);
    float lat2 = Single(list[i].Lat), lon2 = Single(list[i].Lon);
    if (!AsRoute) list[i].Course = SdfCourse(lat1, lon1, lat2, lon2);
    list[i].Distance = SdfDistance(lat1, lon1, lat2, lon2);
    total += list[i].Distance;
  }

  std::vector<std::string> times(list.size());
  if (!AsRoute) {
    bool allTimed = true;
    for (size_t i = 0; i < list.size() && allTimed; ++i)
      allTimed = list[i].Time.Valid && SdfTimeText(list[i].Time.DateTime, times[i]);
    if (!allTimed) {
      // Made-up times at walking pace, starting now.
      double t = NowLocal();
      for (size_t i = 0; i < list.size(); ++i) {
        t += static_cast<double>(RoundHalfEven(list[i].Distance / kSpeed)) / 86400.0;
        list[i].Time.DateTime = t;
        list[i].Time.Valid = true;
        if (!SdfTimeText(t, times[i])) times[i] = "00.00.00,00:00.00";
      }
    }
  }

  // An altitude far beyond any integer (1E30 m) cannot be written as one; it fails like
  // altitude text that is no number, before the file is made.
  auto integer = [](long double v) {
    if (!(std::fabs(v) < 9.2e18L)) throw std::invalid_argument(FormatGeneral(v) + " is not a valid integer value");
    return FormatInt(RoundHalfEven(v));
  };
  std::string text;
  text.reserve(256 + list.size() * 64);
  auto line = [&](std::string_view s) {
    text += s;
    text += "\r\n";
  };
  line("[HEADER]");
  line("FILEVERSION=1");
  line(AsRoute ? "TYPE=5" : "TYPE=28");
  line("SOURCE=File");
  line("NAME=" + Utf8ToAnsi(BaseName(File.TargetName())));
  line("DATUM=WGS84");
  line("MINALT=" + integer(minAlt));
  line("MAXALT=" + integer(maxAlt));
  line("DISTANCE=" + FormatGeneral(total));
  line("TOTASC=" + integer(climb));
  line("TOTDSC=" + integer(descent));
  line(AsRoute ? "MAXSPEED=0.00" : "MAXSPEED=3.00");
  line("DURATION=" + (AsRoute ? std::string("0") : integer(total / kSpeed)));
  line("[POINTS]");
  for (size_t i = 0; i < list.size(); ++i) {
    const TWpt& w = list[i];
    std::string alt = integer(AltitudeValue(w.Ele));
    if (AsRoute)
      line("\"WP\"," + QuotedName(w.Name) + "," + w.Lat + "," + w.Lon + "," + alt);
    else
      line("\"TP\"," + times[i] + "," + w.Lat + "," + w.Lon + "," + alt + ",3.0," + integer(w.Course));
  }
  File.Create(std::move(text));
  return result;
}
