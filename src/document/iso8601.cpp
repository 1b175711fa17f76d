/*
 * Converts date-times held as doubles (whole part: days from 1899-12-30; fraction: time of day) to
 * and from calendar fields, Unix seconds, ISO 8601 text, GMT offset text and a display form taken
 * from the user's locale. Decoding goes through ToTimelineMs, which puts the value on a straight
 * millisecond line, and through the proleptic Gregorian day arithmetic of DaysFromCivil and
 * CivilFromDays, limited to years 1 to 9999. TIsoDateTime pairs such a value with a UTC offset in
 * minutes and a Valid flag. The display form is read from LC_TIME once and cached, and every text
 * parser here reads through the small TScanner cursor.
 */
#include "document/iso8601.h"

#include "document/numfmt.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day number of 1970-01-01 counted from the 1899-12-30 origin; it moves Unix day counts onto that
// origin.
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01
constexpr int64_t kMinDay = -693593;      // 0001-01-01
constexpr int64_t kMaxDay = 2958465;      // 9999-12-31

// Rounds toward minus infinity where C++ division truncates: FloorDiv(-1, 1000) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts the year from March, so January and February belong to the year before and the leap day
  // comes last.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since March 1: March 1 gives (0 + 2) / 5 = 0, and January gives (1530 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the era origin from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: z = 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Adding 1 for January and February undoes the March-based year.
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1..12; callers check it first.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A date-time keeps its day in the whole part and the time of day in the fraction; before
// 1899-12-30 the fraction is subtracted (-1.25 is 1899-12-29 06:00), as stored values expect.
double Compose(int64_t Day, double Fraction) {
  const double day = static_cast<double>(Day);
  // Day 0 (1899-12-30) counts as non-negative, so 0.5 is noon of that day.
  return Day >= 0 ? day + Fraction : day - Fraction;
}

// The moment as milliseconds on a straight time line (0 = 1899-12-30 00:00). The fraction is
// rounded to whole milliseconds before anything is split, so 14:03:07 never turns into
// 14:03:06.999.
bool ToTimelineMs(double Value, int64_t& Ms) {
  if (!std::isfinite(Value)) return false;
  // trunc keeps the day of negative values: -1.25 gives whole -1 and fraction 0.25, so Ms =
  // -86400000 + 21600000 = -64800000, the point 06:00 on 1899-12-29.
  const double whole = std::trunc(Value);
  if (whole < static_cast<double>(kMinDay) || whole > static_cast<double>(kMaxDay)) return false;
  const int64_t day = static_cast<int64_t>(whole);
  const double fraction = std::fabs(Value - whole);
  Ms = day * kMsPerDay + std::llround(fraction * static_cast<double>(kMsPerDay));
  // Rounding can push 9999-12-31 23:59:59.9996 into the next day, which falls outside the range
  // and is rejected.
  return Ms >= kMinDay * kMsPerDay && Ms < (kMaxDay + 1) * kMsPerDay;
}

double FromTimelineMs(int64_t Ms) {
  // Floor division leaves a non-negative rest for negative Ms: -64800000 gives day -1 and rest
  // 21600000, which Compose turns back into -1.25.
  const int64_t day = FloorDiv(Ms, kMsPerDay);
  return Compose(day, static_cast<double>(Ms - day * kMsPerDay) / static_cast<double>(kMsPerDay));
}

// A small cursor over the text being read.
struct TScanner {
  std::string_view Text;
  size_t Pos = 0;

  bool AtEnd() const { return Pos >= Text.size(); }
  bool Accept(char C) {
    if (AtEnd() || Text[Pos] != C) return false;
    ++Pos;
    return true;
  }
  // Unsigned decimal number of MinDigits..MaxDigits digits; Digits tells how many were read.
  bool Number(int MinDigits, int MaxDigits, int& Value, int* Digits = nullptr) {
    int n = 0;
    Value = 0;
    while (!AtEnd() && n < MaxDigits && Text[Pos] >= '0' && Text[Pos] <= '9') {
      Value = Value * 10 + (Text[Pos] - '0');
      ++Pos;
      ++n;
    }
    if (Digits) *Digits = n;
    return n >= MinDigits;
  }
  void SkipBlanks() {
    while (!AtEnd() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
  }
};

// Any byte up to 32 (space and controls); the unsigned cast keeps bytes above 127 from counting as
// blank.
bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string_view TrimView(std::string_view S) {
  while (!S.empty() && IsBlankOrControl(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlankOrControl(S.back())) S.remove_suffix(1);
  return S;
}

// "yyyy-mm-dd" (one-digit month and day accepted), the whole text.
bool ReadIsoDate(std::string_view Text, double& Date) {
  TScanner s{Text};
  int y, m, d;
  if (!s.Number(4, 4, y) || !s.Accept('-') || !s.Number(1, 2, m) || !s.Accept('-') ||
      !s.Number(1, 2, d) || !s.AtEnd())
    return false;
  // The day is checked against its month, so "2023-02-30" fails.
  return TryEncodeDate(y, m, d, Date);
}

// "hh", "hh:nn" or "hh:nn:ss" with an optional ".fraction" after the seconds, the whole text.
// Digits of the fraction past the milliseconds are dropped.
bool ReadIsoTime(std::string_view Text, double& Time) {
  TScanner s{Text};
  int h, n = 0, sec = 0, ms = 0;
  if (!s.Number(1, 2, h)) return false;
  if (s.Accept(':')) {
    if (!s.Number(1, 2, n)) return false;
    if (s.Accept(':')) {
      if (!s.Number(1, 2, sec)) return false;
      if (s.Accept('.')) {
        int digits = 0;
        while (!s.AtEnd() && s.Text[s.Pos] >= '0' && s.Text[s.Pos] <= '9') {
          // Only the first three fraction digits count: ".12345" gives 123 ms, and ".5" becomes
          // 500 ms through the padding loop below.
          if (digits < 3) ms = ms * 10 + (s.Text[s.Pos] - '0');
          ++digits;
          ++s.Pos;
        }
        if (digits == 0) return false;
        for (int i = digits; i < 3; ++i) ms *= 10;
      }
    }
  }
  // Trailing text fails the read, e.g. "12:30x".
  return s.AtEnd() && TryEncodeTime(h, n, sec, ms, Time);
}

bool TwoDigits(std::string_view Text, size_t At, int& Value) {
  // Exactly two digits starting at At.
  TScanner s{Text.substr(At, 2)};
  return s.Number(2, 2, Value);
}

// Whole signed decimal number that fits 32 bits; a leading "+" or "-" is allowed.
bool ReadSigned(std::string_view Text, int64_t& Value, bool AllowSign) {
  size_t i = 0;
  bool negative = false;
  if (AllowSign && i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  // Empty text or a sign alone is not a number.
  if (i == Text.size()) return false;
  Value = 0;
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') return false;
    Value = Value * 10 + (Text[i] - '0');
    // Checking after each digit keeps Value within 32 bits before the next multiply, far from the
    // int64 limit.
    if (Value > std::numeric_limits<int32_t>::max()) return false;
  }
  if (negative) Value = -Value;
  return true;
}

// ---- display form ----

TDisplayFormat IsoLikeFormat() { return TDisplayFormat{}; }

// Expands the composite conversions that matter for field order.
std::string ExpandFormat(const char* Fmt) {
  std::string out;
  for (const char* p = Fmt; *p; ++p) {
    // A lone '%' at the end is copied as plain text.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    char c = *++p;
    // Skips modifier flags such as the "-" of "%-d" so the conversion letter is found; the flags
    // are not copied to the output.
    while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0' || c == '^' || c == '#') && p[1])
      c = *++p;
    switch (c) {
      case 'D': out += "%m/%d/%y"; break;
      case 'F': out += "%Y-%m-%d"; break;
      case 'T': out += "%H:%M:%S"; break;
      case 'R': out += "%H:%M"; break;
      case 'r': out += "%I:%M:%S %p"; break;
      default: out += '%'; out += c;
    }
  }
  return out;
}

// Field letters of a date or time format in their order, and the first separator between
// two fields.
void ScanFields(const std::string& Fmt, std::string& Fields, char& Sep) {
  Fields.clear();
  Sep = 0;
  std::string between;
  for (size_t i = 0; i < Fmt.size(); ++i) {
    // Text between conversions is collected to find the separator between two fields.
    if (Fmt[i] != '%' || i + 1 >= Fmt.size()) {
      between += Fmt[i];
      continue;
    }
    char f = 0;
    switch (Fmt[++i]) {
      case 'd': case 'e': f = 'd'; break;
      case 'm': case 'b': case 'B': case 'h': f = 'm'; break;
      case 'y': case 'Y': case 'G': case 'g': f = 'y'; break;
      case 'H': case 'k': case 'I': case 'l': f = 'H'; break;
      case 'M': f = 'M'; break;
      case 'S': f = 'S'; break;
      default: break;
    }
    // Unknown conversions and repeated fields add nothing: "%d.%m.%Y" gives Fields "dmy" and Sep
    // '.'.
    if (!f || Fields.find(f) != std::string::npos) continue;
    // Only the first gap between two fields is used, and only when it is exactly one character;
    // "%d. %m" gives no separator from that gap.
    if (!Fields.empty() && !Sep && between.size() == 1) Sep = between[0];
    Fields += f;
    between.clear();
  }
}


int CurrentYear() {
  int y, m, d, h, n, s, ms;
  // 2000 when the clock reading cannot be decoded.
  return DecodeDateTime(NowLocal(), y, m, d, h, n, s, ms) ? y : 2000;
}

}  // namespace

// ---- calendar ----

bool TryEncodeDate(int Year, int Month, int Day, double& Result) {
  // Years 1..9999 with real month lengths: 2024-02-29 passes, 2023-02-29 fails.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInMonth(Year, Month))
    return false;
  // 1970-01-01 gives day 0 + 25569 = 25569.
  Result = static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month),
                                             static_cast<unsigned>(Day)) +
                               kUnixEpochDay);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, double& Result) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 ||
      MSec > 999)
    return false;
  // 06:00:00.000 gives 21600000 ms, i.e. 0.25 of a day.
  const int64_t ms = ((Hour * 60LL + Min) * 60 + Sec) * 1000 + MSec;
  Result = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return true;
}

bool DecodeDateTime(double Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec) {
  int64_t ms;
  if (!ToTimelineMs(Value, ms)) return false;
  // On the straight line the floor gives the day and a non-negative time of day, also before
  // 1899-12-30.
  const int64_t day = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - day * kMsPerDay;
  CivilFromDays(day - kUnixEpochDay, Year, Month, Day);
  MSec = static_cast<int>(rest % 1000);
  rest /= 1000;
  Sec = static_cast<int>(rest % 60);
  rest /= 60;
  Min = static_cast<int>(rest % 60);
  Hour = static_cast<int>(rest / 60);
  return true;
}

double NowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm_gmtoff shifts UTC seconds to local wall-clock seconds, so the result is local time.
  const int64_t ms = (static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff) * 1000 + ts.tv_nsec / 1000000;
  return FromTimelineMs(ms + kUnixEpochDay * kMsPerDay);
}

double UnixToDateTime(int64_t Seconds) {
  // Past this bound the value is computed in plain double arithmetic, so Seconds * 1000 cannot
  // overflow 64 bits.
  constexpr int64_t kLimit = 300000000000LL;  // far beyond year 9999, far below overflow
  if (Seconds > kLimit || Seconds < -kLimit)
    return static_cast<double>(kUnixEpochDay) + static_cast<double>(Seconds) / 86400.0;
  return FromTimelineMs(Seconds * 1000 + kUnixEpochDay * kMsPerDay);
}

int64_t DateTimeToUnix(double Value) {
  int64_t ms;
  // 25569.5 is noon of 1970-01-01 and gives 43200; the floor turns half a second before the epoch
  // into -1.
  if (ToTimelineMs(Value, ms)) return FloorDiv(ms - kUnixEpochDay * kMsPerDay, 1000);
  // NaN gives 0; infinities and out-of-range values are clamped below instead of being cast.
  if (std::isnan(Value)) return 0;
  const double s = std::floor((Value - static_cast<double>(kUnixEpochDay)) * 86400.0);
  if (s >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (s <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(s);
}

// ---- ISO 8601 ----

void IsoDateTimeToStr(const TIsoDateTime& Value, std::string& Text) {
  Text.clear();
  // An invalid or undecodable value leaves Text empty.
  if (!Value.Valid) return;
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(Value.DateTime, y, mo, d, h, mi, s, ms)) return;
  // Written once per point of large files: plain digit appends instead of a format call.
  auto put = [&Text](int V, int Width) {
    // Twelve characters hold every non-negative int, which has at most ten digits.
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + V % 10);
      V /= 10;
    } while (V > 0);
    // Pads with zeros to Width; a wider number is written in full.
    for (int i = n; i < Width; ++i) Text += '0';
    while (n > 0) Text += digits[--n];
  };
  // 25 is the length of "yyyy-mm-ddThh:nn:ss+hh:mm"; milliseconds are never written.
  Text.reserve(25);
  put(y, 4);
  Text += '-';
  put(mo, 2);
  Text += '-';
  put(d, 2);
  Text += 'T';
  put(h, 2);
  Text += ':';
  put(mi, 2);
  Text += ':';
  put(s, 2);
  if (Value.Offset == 0) {
    Text += 'Z';
    return;
  }
  // An offset of -330 gives "-05:30".
  const int off = Value.Offset < 0 ? -static_cast<int>(Value.Offset) : Value.Offset;
  Text += Value.Offset < 0 ? '-' : '+';
  put(off / 60, 2);
  Text += ':';
  put(off % 60, 2);
}

void IsoStrToDateTime(const std::string& Text, TIsoDateTime& Value) {
  // Asking the system for the local time and zone is the dearest step of a read that runs
  // once per point, so it is done only where the text leaves the value to it.
  bool zoneGiven = false;
  // Its destructor runs on every return, including early failures, and asks for the local offset
  // only when no zone was read.
  struct LocalOffset {
    TIsoDateTime& v;
    const bool& given;
    ~LocalOffset() {
      if (!given) v.Offset = GetLocalUtcOffset();
    }
  } localOffset{Value, zoneGiven};
  // Valid stays false on every early return below.
  Value.DateTime = 0;
  Value.Valid = false;
  // Blanks around the text would otherwise hide a "Z" zone and silently change the offset.
  std::string text(TrimView(Text));
  if (text.empty()) return;
  // Lower case, so "T" and "Z" are found as 't' and 'z'.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  // Without a 't' the whole text is the date; text that starts with 't' takes today's date from
  // NowLocal.
  const size_t t = text.find('t');
  const std::string_view all(text);
  const std::string_view datePart = all.substr(0, t);
  const std::string_view rest = t == std::string::npos ? std::string_view() : all.substr(t + 1);

  if (!datePart.empty()) {
    double date;
    if (!ReadIsoDate(datePart, date)) return;
    Value.DateTime = date;
  } else {
    Value.DateTime = NowLocal();
  }
  if (rest.empty()) return;

  // 'z' is searched first, then '+', then '-'; the time holds no '-', so "14:03:07.5+02:00" splits
  // into "14:03:07.5" and "+02:00".
  size_t zoneStart = rest.find('z');
  if (zoneStart == std::string_view::npos) zoneStart = rest.find('+');
  if (zoneStart == std::string_view::npos) zoneStart = rest.find('-');
  const std::string_view timePart = rest.substr(0, zoneStart);
  const std::string_view zone =
      zoneStart == std::string_view::npos ? std::string_view() : rest.substr(zoneStart);

  // Drops any time of day the date carried, e.g. from NowLocal, so the parsed time replaces it.
  const int64_t day = static_cast<int64_t>(std::trunc(Value.DateTime));
  Value.DateTime = static_cast<double>(day);
  double time;
  if (!ReadIsoTime(timePart, time)) return;
  Value.DateTime = Compose(day, time);

  // Only "+hh:mm", "-hh:mm" or "z" set the offset; any other zone text leaves it to the local
  // zone.
  if (zone.size() == 6) {
    int h, m;
    if (!TwoDigits(zone, 1, h) || !TwoDigits(zone, 4, m)) return;
    const int offset = h * 60 + m;  // at most 99 * 60 + 99: always fits 16 bits
    Value.Offset = static_cast<int16_t>(zone[0] == '-' ? -offset : offset);
    zoneGiven = true;
  } else if (zone == "z") {
    Value.Offset = 0;
    zoneGiven = true;
  }
  Value.Valid = true;
}

int16_t GetLocalUtcOffset() {
  const time_t now = time(nullptr);
  tm local{};
  // 0 when the local time cannot be read or the offset does not fit 16 bits.
  if (!localtime_r(&now, &local)) return 0;
  const long minutes = local.tm_gmtoff / 60;
  if (minutes > std::numeric_limits<int16_t>::max() || minutes < std::numeric_limits<int16_t>::min())
    return 0;
  return static_cast<int16_t>(minutes);
}

void UtcOffsetToGmtStr(int16_t Offset, std::string& Text) {
  Text = "GMT";
  if (Offset == 0) return;
  // -330 gives "GMT-5:30", 120 gives "GMT+2", and 0 leaves "GMT".
  const int off = Offset < 0 ? -static_cast<int>(Offset) : Offset;
  const int h = off / 60, m = off % 60;
  char buf[32];
  int len = m != 0 ? std::snprintf(buf, sizeof buf, "%c%d:%02d", Offset < 0 ? '-' : '+', h, m)
                   : std::snprintf(buf, sizeof buf, "%c%d", Offset < 0 ? '-' : '+', h);
  Text.append(buf, static_cast<size_t>(len));
}

int16_t GmtStrToUtcOffset(const std::string& Text) {
  const size_t gmt = Text.find("GMT");
  // Text before "GMT" is ignored; no "GMT", or nothing after it, means offset 0.
  if (gmt == std::string::npos) return 0;
  const std::string_view zone = TrimView(std::string_view(Text).substr(gmt + 3));
  if (zone.empty()) return 0;
  int64_t result;
  const size_t colon = zone.find(':');
  if (colon == std::string_view::npos) {
    int64_t hours;
    if (!ReadSigned(zone, hours, true)) throw std::invalid_argument("not a number: " + Text);
    result = hours * 60;
  } else {
    const std::string_view hoursText = zone.substr(0, colon);
    int64_t hours, minutes;
    if (!ReadSigned(hoursText, hours, true) || !ReadSigned(zone.substr(colon + 1), minutes, false))
      throw std::invalid_argument("not a number: " + Text);
    // The minutes text takes no sign, so the sign of the hours applies to it: "GMT-5:30" gives
    // -300 - 30 = -330.
    if (hoursText[0] == '-') minutes = -minutes;
    result = hours * 60 + minutes;
  }
  // A larger offset would wrap around in the record's 16 bits and give a wrong zone.
  if (result > std::numeric_limits<int16_t>::max() || result < std::numeric_limits<int16_t>::min())
    throw std::invalid_argument("offset out of range: " + Text);
  return static_cast<int16_t>(result);
}

// ---- display form ----

TDisplayFormat DisplayFormatFromLangInfo(const char* DateFmt, const char* TimeFmt, const char* Am,
                                         const char* Pm) {
  TDisplayFormat f = IsoLikeFormat();
  std::string fields;
  char sep;
  ScanFields(ExpandFormat(DateFmt ? DateFmt : ""), fields, sep);
  // The order only changes when the date format names day, month and year.
  if (fields.size() == 3) {
    f.Order = fields;
    // Without a usable separator, year-first orders get '-' and the others '/'.
    f.DateSep = (sep == '/' || sep == '.' || sep == '-') ? sep : (fields == "ymd" ? '-' : '/');
  }
  const std::string time = ExpandFormat(TimeFmt ? TimeFmt : "");
  ScanFields(time, fields, sep);
  // Only ':' or '.' replace the default time separator.
  if (sep == ':' || sep == '.') f.TimeSep = sep;
  const bool twelve = time.find("%I") != std::string::npos || time.find("%l") != std::string::npos;
  // A 12-hour clock is used only with two distinct, non-empty markers, since parsing must tell
  // them apart.
  if (twelve && Am && Pm && *Am && *Pm && std::string_view(Am) != Pm) {
    f.TwelveHour = true;
    f.Am = Am;
    f.Pm = Pm;
  }
  return f;
}

const TDisplayFormat& UserDisplayFormat() {
  // Worked out once per process; later changes to the locale variables are not seen.
  static const TDisplayFormat format = [] {
    // The plain C locale is no real preference: keep the unambiguous year-first form.
    const char* name = nullptr;
    // LC_ALL comes before LC_TIME, which comes before LANG.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        name = v;
        break;
      }
    }
    const std::string_view n = name ? name : "";
    if (n.empty() || n == "C" || n == "POSIX" || n.substr(0, 2) == "C.") return IsoLikeFormat();
    // A private locale object: the process-wide locale is never touched.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc) return IsoLikeFormat();
    TDisplayFormat f = DisplayFormatFromLangInfo(nl_langinfo_l(D_FMT, loc), nl_langinfo_l(T_FMT, loc),
                                                 nl_langinfo_l(AM_STR, loc), nl_langinfo_l(PM_STR, loc));
    // The langinfo strings belong to loc; the format keeps its own copies, so freeing here is
    // after their last use.
    freelocale(loc);
    return f;
  }();
  return format;
}

std::string DateTimeToDisplayStr(double Value, const TDisplayFormat& Format) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(Value, y, mo, d, h, mi, s, ms)) return {};
  std::string out;
  char buf[16];
  for (size_t i = 0; i < Format.Order.size(); ++i) {
    if (i) out += Format.DateSep;
    switch (Format.Order[i]) {
      case 'y': std::snprintf(buf, sizeof buf, "%04d", y); break;
      case 'm': std::snprintf(buf, sizeof buf, "%02d", mo); break;
      default: std::snprintf(buf, sizeof buf, "%02d", d); break;
    }
    out += buf;
  }
  // Hours 0 and 12 both show as 12: 00:30 becomes 12:30 AM, 13:05 becomes 01:05 PM.
  const int hour = Format.TwelveHour ? (h % 12 == 0 ? 12 : h % 12) : h;
  std::snprintf(buf, sizeof buf, " %02d%c%02d%c%02d", hour, Format.TimeSep, mi, Format.TimeSep, s);
  out += buf;
  if (Format.TwelveHour) out += ' ' + (h < 12 ? Format.Am : Format.Pm);
  return out;
}

bool DisplayStrToDateTime(const std::string& Text, double& Value, const TDisplayFormat& Format) {
  return DisplayStrToDateTime(Text, Value, Format, CurrentYear());
}

bool DisplayStrToDateTime(const std::string& Text, double& Value, const TDisplayFormat& Format,
                          int NowYear) {
  TScanner s{TrimView(Text)};
  int parts[3];
  // Stays 4 unless the year field is read, in which case Number writes the digit count here.
  int yearDigits = 4;
  for (int i = 0; i < 3; ++i) {
    if (i && !s.Accept(Format.DateSep)) return false;
    int* digits = Format.Order[i] == 'y' ? &yearDigits : nullptr;
    // A year takes up to four digits, day and month up to two; order "dmy" reads "31/12/99".
    if (!s.Number(1, Format.Order[i] == 'y' ? 4 : 2, parts[i], digits)) return false;
  }
  int y = 0, m = 0, d = 0;
  for (int i = 0; i < 3; ++i) {
    if (Format.Order[i] == 'y') y = parts[i];
    else if (Format.Order[i] == 'm') m = parts[i];
    else d = parts[i];
  }
  // With NowYear 2025, "99" becomes 2099, over 2074, so 1999; "30" stays 2030.
  if (yearDigits <= 2) {  // a typed two-digit year lands within fifty years of today
    const int now = NowYear;
    y += now / 100 * 100;
    if (y > now + 49) y -= 100;
    else if (y < now - 50) y += 100;
  }
  double date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  double time = 0.0;
  if (!s.AtEnd()) {
    const size_t before = s.Pos;
    s.SkipBlanks();
    // The time must follow at least one blank after the date: "1/2/2024x" fails.
    if (s.Pos == before) return false;
    int h, mi = 0, sec = 0;
    if (!s.Number(1, 2, h)) return false;
    if (s.Accept(Format.TimeSep)) {
      if (!s.Number(1, 2, mi)) return false;
      if (s.Accept(Format.TimeSep) && !s.Number(1, 2, sec)) return false;
    }
    s.SkipBlanks();
    const std::string_view marker = s.Text.substr(s.Pos);
    if (!marker.empty()) {
      const bool am = !Format.Am.empty() && SameTextAscii(marker, Format.Am);
      const bool pm = !Format.Pm.empty() && SameTextAscii(marker, Format.Pm);
      // A marker needs an hour of 1..12: "12 am" gives 0, "12 pm" 12 and "3 pm" 15.
      if ((!am && !pm) || h < 1 || h > 12) return false;
      h = h % 12 + (pm ? 12 : 0);
    }
    // The display form carries no milliseconds.
    if (!TryEncodeTime(h, mi, sec, 0, time)) return false;
  }
  Value = Compose(static_cast<int64_t>(date), time);
  return true;
}

std::string DateTimeToDisplayStr(double Value) {
  return DateTimeToDisplayStr(Value, UserDisplayFormat());
}

bool DisplayStrToDateTime(const std::string& Text, double& Value) {
  return DisplayStrToDateTime(Text, Value, UserDisplayFormat());
}

void IsoDateTimeToDisplayStr(const TIsoDateTime& Value, bool WithZone, std::string& Text) {
  Text.clear();
  if (!Value.Valid) return;
  Text = DateTimeToDisplayStr(Value.DateTime);
  // The zone is added only behind a decoded date-time.
  if (Text.empty() || !WithZone) return;
  std::string zone;
  UtcOffsetToGmtStr(Value.Offset, zone);
  Text += ' ';
  Text += zone;
}

void DisplayStrToIsoDateTime(const std::string& Text, TIsoDateTime& Value) {
  Value.Valid = false;
  if (Text.empty()) return;
  // Text before "GMT" is the date-time and the rest the zone; without "GMT" the offset is 0.
  const size_t gmt = Text.find("GMT");
  double dateTime;
  if (gmt == std::string::npos) {
    if (!DisplayStrToDateTime(Text, dateTime)) return;
    Value.DateTime = dateTime;
    Value.Offset = 0;
  } else {
    if (!DisplayStrToDateTime(std::string(TrimView(std::string_view(Text).substr(0, gmt))), dateTime))
      return;
    Value.DateTime = dateTime;
    try {
      Value.Offset = GmtStrToUtcOffset(std::string(TrimView(std::string_view(Text).substr(gmt))));
    } catch (const std::invalid_argument&) {
      // A bad zone leaves Valid false, though DateTime was already set.
      return;
    }
  }
  Value.Valid = true;
}

void IsoNow(TIsoDateTime& Value) {
  // Local wall-clock time, paired with the local offset in force now.
  Value.DateTime = NowLocal();
  Value.Offset = GetLocalUtcOffset();
  Value.Valid = true;
}
