/*
 * Keeps the program's private temporary folder and answers small file queries. InitTempDir creates
 * the folder once under $TMPDIR or /tmp. GetUniqueTempFile creates the folder on demand and picks
 * a random ".dat" name inside it that no existing entry uses. RemoveTempDir deletes the folder
 * with its contents. Size and date queries accept only regular files and return -1 otherwise, and
 * FormatFileSize builds the shown size text with the separator set through
 * SetShownDecimalSeparator.
 */
#include "document/thsrvc.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

#include "document/iso8601.h"
#include "document/numfmt.h"

// Empty means not yet created or already removed; every temp-file call reads it.
std::string TempDir;

namespace {

constexpr char kRandomChars[] = "Aa0Bb1Cc2Dd3Ee4Ff5Gg6Hh7Ii8Jj9Kk0Ll1Mm2Nn3Oo4Pp5Qq6Rr7Ss8Tt9UuVvWwXxYyZz";
// 72 characters plus NUL, matching the range 0..71 that RandomString draws from.
static_assert(sizeof(kRandomChars) == 73);

bool StatRegular(const std::string& FileName, struct stat& St) {
  // An empty name is rejected before stat; a folder, a device or a failed stat gives false.
  return !FileName.empty() && stat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

}  // namespace

bool InitTempDir() {
  if (!TempDir.empty()) return true;
  std::string base;
  if (const char* tmp = getenv("TMPDIR"); tmp && *tmp) base = tmp;
  else base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  std::string pattern = base + "trackmill-XXXXXX";
  // mkdtemp rewrites the six X characters inside pattern's buffer, so pattern then holds the
  // created folder's name.
  if (!mkdtemp(pattern.data())) return false;
  TempDir = pattern + "/";
  return true;
}

void RemoveTempDir() {
  if (TempDir.empty()) return;
  std::error_code ec;
  // Errors are swallowed through ec, and TempDir is cleared either way, so a later InitTempDir
  // makes a fresh folder.
  std::filesystem::remove_all(TempDir, ec);
  TempDir.clear();
}

void RandomString(int Count, std::string& Result) {
  static std::mutex lock;
  // Shared by all callers and seeded once; the lock below guards its use across threads.
  static std::mt19937 generator{std::random_device{}()};
  Result.clear();
  if (Count <= 0) return;
  std::uniform_int_distribution<int> pick(0, 71);
  std::lock_guard<std::mutex> guard(lock);
  Result.reserve(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) Result += kRandomChars[pick(generator)];
}

void GetUniqueTempFile(std::string& FileName) {
  // Without the private folder the name would land in the working directory.
  if (TempDir.empty()) InitTempDir();
  std::string name;
  struct stat st;
  // Draws names until lstat finds no entry; checking a name and creating the file later are
  // separate steps.
  do {
    RandomString(8, name);
    name = TempDir + name + ".dat";
  } while (lstat(name.c_str(), &st) == 0);  // any entry counts, a dangling link included
  FileName = name;
}

int64_t GetFileSizeOf(const std::string& FileName) {
  struct stat st;
  if (!StatRegular(FileName, st)) return -1;
  return static_cast<int64_t>(st.st_size);
}

double GetFileDateOf(const std::string& FileName) {
  struct stat st;
  if (!StatRegular(FileName, st)) return -1.0;
  tm local{};
  // Only whole seconds go through localtime_r; milliseconds come from tv_nsec below.
  if (!localtime_r(&st.st_mtim.tv_sec, &local)) return -1.0;
  double date, time;
  // A leap second (tm_sec 60) is clamped to 59 so TryEncodeTime accepts it; if either encoding
  // fails the result is -1.0.
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
      !TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                     static_cast<int>(st.st_mtim.tv_nsec / 1000000), time))
    return -1.0;
  return date + time;
}

namespace {

std::string& ShownSeparator() {
  // A function-local static, so "." is in place before any caller sets another separator.
  static std::string separator = ".";
  return separator;
}

// The size is only ever shown, so its number takes the user's decimal separator (file
// contents are written through numfmt and keep ".").
std::string SizeNumber(long double Value) {
  std::string text = FormatFixed(Value, 2);
  if (const size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, ShownSeparator());
  return text;
}

}  // namespace

void SetShownDecimalSeparator(std::string Separator) { ShownSeparator() = std::move(Separator); }

void FormatFileSize(int64_t Size, bool WithBytes, std::string& Result) {
  Result.clear();
  const long double size = static_cast<long double>(Size);
  // The thresholds are decimal but the divisors binary, e.g. 1500000 bytes is over 999999 and
  // shows as 1500000/1048576, "1.43MB".
  if (Size > 999999999) Result = SizeNumber(size / 1073741824.0L) + "GB";
  else if (Size > 999999) Result = SizeNumber(size / 1048576.0L) + "MB";
  else if (Size > 999) Result = SizeNumber(size / 1024.0L) + "KB";
  else {
    // Counts up to 999 show no decimals and never get the bracketed repeat, even with WithBytes.
    Result = std::to_string(Size) + "Bytes";
    return;
  }
  // E.g. 3584 with WithBytes gives 3584/1024 = "3.50KB (3584Bytes)".
  if (WithBytes) Result += " (" + std::to_string(Size) + "Bytes)";
}

bool FileExists(const std::string& FileName) {
  struct stat st;
  return StatRegular(FileName, st);
}
