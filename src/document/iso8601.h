// Date-time values and their text forms: ISO 8601 for the XML formats, the user's
// display form for the window.
#pragma once
#include <cstdint>
#include <string>

// DateTime counts whole days since 1899-12-30 plus the fraction of the day, in the clock
// time of the value's own zone (never converted). Offset is minutes east of UTC.
struct TIsoDateTime {
  double DateTime = 0.0;
  int16_t Offset = 0;
  bool Valid = false;
};

void IsoDateTimeToStr(const TIsoDateTime& Value, std::string& Text);
void IsoStrToDateTime(const std::string& Text, TIsoDateTime& Value);
int16_t GetLocalUtcOffset();
void UtcOffsetToGmtStr(int16_t Offset, std::string& Text);
// Throws std::invalid_argument when a part is not a number or the offset does not fit.
int16_t GmtStrToUtcOffset(const std::string& Text);
void IsoDateTimeToDisplayStr(const TIsoDateTime& Value, bool WithZone, std::string& Text);
void DisplayStrToIsoDateTime(const std::string& Text, TIsoDateTime& Value);
void IsoNow(TIsoDateTime& Value);

// Calendar helpers shared by the binary and line formats.
bool TryEncodeDate(int Year, int Month, int Day, double& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, double& Result);  // fraction of a day
// Splits a date-time; false outside years 1..9999. Milliseconds are truncated.
bool DecodeDateTime(double Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec);
double NowLocal();                        // current local time as a date-time
double UnixToDateTime(int64_t Seconds);   // 1970-01-01 = 25569.0
int64_t DateTimeToUnix(double Value);     // truncated toward negative infinity
// The user's short date and long time format (4-digit year, seconds, no zone name).
std::string DateTimeToDisplayStr(double Value);
bool DisplayStrToDateTime(const std::string& Text, double& Value);

// How display texts are laid out: the date fields in the user's order, always numeric with a
// 4-digit year, then the time with seconds, so that a shown time reads back exactly.
struct TDisplayFormat {
  std::string Order = "ymd";  // 'y', 'm', 'd' in the order shown
  char DateSep = '-';
  char TimeSep = ':';
  bool TwelveHour = false;
  std::string Am, Pm;  // the markers of a 12-hour clock
};
// Builds a layout from the C library's locale formats (D_FMT, T_FMT, AM_STR, PM_STR).
TDisplayFormat DisplayFormatFromLangInfo(const char* DateFmt, const char* TimeFmt, const char* Am,
                                         const char* Pm);
// The user's layout, read once from the environment's LC_TIME without changing the process locale.
const TDisplayFormat& UserDisplayFormat();
std::string DateTimeToDisplayStr(double Value, const TDisplayFormat& Format);
bool DisplayStrToDateTime(const std::string& Text, double& Value, const TDisplayFormat& Format);
// The same with the year taken as this one: a year typed with one or two digits lands in
// NowYear - 50 .. NowYear + 49.
bool DisplayStrToDateTime(const std::string& Text, double& Value, const TDisplayFormat& Format,
                          int NowYear);
