/*
 * Tests the file services: size texts using the shown decimal separator, existence, size and date
 * of files, large sizes, random strings, and a private temporary directory with unique file names
 * and removal. The separator and TempDir are global state; the tests that change them set them
 * back so that later tests see the usual values. ScratchDir and WriteFileBytes come from
 * testutil.h.
 */
#include "document/thsrvc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <set>
#include <string>

#include "document/iso8601.h"
#include "document/numfmt.h"
#include "testutil.h"

namespace {

// The characters RandomString may produce; digits repeat, so there are 62 distinct letters and
// digits.
constexpr std::string_view kTable = "Aa0Bb1Cc2Dd3Ee4Ff5Gg6Hh7Ii8Jj9Kk0Ll1Mm2Nn3Oo4Pp5Qq6Rr7Ss8Tt9UuVvWwXxYyZz";

// Below 1000 bytes a size is shown as plain bytes; from 1000 it is divided by 1024, so 1000 gives
// 0.9766 and is shown as "0.98KB". MB and GB switch at 1000 in the same way. INT64_MAX / 2^30 is
// 8589934592.
TEST(FileServices, FormatFileSize) {
  struct {
    const char* separator;
    int64_t size;
    bool withBytes;
    const char* text;
  } cases[] = {
      {".", 999, true, "999Bytes"},
      {".", 1000, true, "0.98KB (1000Bytes)"},
      {".", 1000, false, "0.98KB"},
      {".", 999999, true, "976.56KB (999999Bytes)"},
      {".", 1048576, true, "1.00MB (1048576Bytes)"},
      {".", 999999999, false, "953.67MB"},
      {".", 1000000000, false, "0.93GB"},
      {".", 3LL << 30, true, "3.00GB (3221225472Bytes)"},
      {".", 0, true, "0Bytes"},
      {".", -1, true, "-1Bytes"},
      {".", INT64_MIN, true, "-9223372036854775808Bytes"},
      {".", INT64_MAX, false, "8589934592.00GB"},
      // The user's decimal separator, and no digit grouping.
      {",", 3584, true, "3,50KB (3584Bytes)"},
      {",", 1048576, false, "1,00MB"},
      {",", 1000000000, true, "0,93GB (1000000000Bytes)"},
      {",", INT64_MAX, false, "8589934592,00GB"},
      {",", 999, true, "999Bytes"},
      {"\xD9\xAB", 3584, false, "3\xD9\xAB" "50KB"},  // the Arabic separator
  };
  for (const auto& c : cases) {
    // The separator is global, so it is reset after the loop.
    SetShownDecimalSeparator(c.separator);
    std::string s = "junk";
    FormatFileSize(c.size, c.withBytes, s);
    EXPECT_EQ(s, c.text) << c.size << " " << c.separator;
    // What goes into files keeps its ".".
    EXPECT_EQ(FormatFixed(3.5, 2), "3.50");
  }
  SetShownDecimalSeparator(".");
}

TEST(FileServices, SizeDateAndExistence) {
  ScratchDir dir;
  const std::string file = dir.file("a.gpx");
  WriteFileBytes(file, std::string(1234, 'x'));
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(GetFileSizeOf(file), 1234);

  // The date is the local clock time of the last write.
  const time_t stamp = 1305727387;  // 2011-05-18 14:03:07 UTC
  timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  tm local{};
  localtime_r(&stamp, &local);
  const double date = GetFileDateOf(file);
  // The file date is local clock time: the UTC stamp plus the zone's tm_gmtoff seconds, as serial
  // days.
  EXPECT_NEAR(date, UnixToDateTime(stamp + local.tm_gmtoff), 1e-9);

  WriteFileBytes(dir.file("empty"), "");
  EXPECT_EQ(GetFileSizeOf(dir.file("empty")), 0);

  // A directory, a missing file and an empty name all give false, -1 and -1.0.
  for (const std::string& name : {dir.path(), dir.file("missing"), std::string()}) {
    EXPECT_FALSE(FileExists(name)) << name;
    EXPECT_EQ(GetFileSizeOf(name), -1) << name;
    EXPECT_EQ(GetFileDateOf(name), -1.0) << name;
  }
}

TEST(FileServices, LargeFileSizeIsNotWrapped) {
  ScratchDir dir;
  const std::string file = dir.file("big.dat");
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // 3 GiB + 5 is above the largest 32-bit signed value.
  const int64_t size = (3LL << 30) + 5;  // sparse: takes no disk space
  const bool grown = ftruncate(fd, size) == 0;
  close(fd);
  if (!grown) GTEST_SKIP() << "the file system cannot hold a 3 GiB sparse file";
  EXPECT_EQ(GetFileSizeOf(file), size);
}

TEST(FileServices, RandomString) {
  std::string s = "junk";
  // A length of zero or less gives the empty string.
  RandomString(0, s);
  EXPECT_EQ(s, "");
  RandomString(-3, s);
  EXPECT_EQ(s, "");
  std::set<char> seen;
  // 200 strings of 40 characters make 8000 draws, enough for all 62 distinct characters to appear.
  for (int i = 0; i < 200; ++i) {
    RandomString(40, s);
    ASSERT_EQ(s.size(), 40u);
    for (char c : s) {
      ASSERT_NE(kTable.find(c), std::string_view::npos) << c;
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), 62u);  // every letter and digit of the table turns up
}

TEST(FileServices, UniqueTempFiles) {
  ASSERT_TRUE(InitTempDir());
  const std::string dir = TempDir;
  ASSERT_TRUE(InitTempDir());  // idempotent
  EXPECT_EQ(TempDir, dir);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // No permission bits for group or others.
  EXPECT_EQ(st.st_mode & 077, 0u);  // private to the user

  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    std::string name;
    GetUniqueTempFile(name);
    // The directory is followed by 8 characters from the table and ".dat", which adds 12
    // characters.
    ASSERT_EQ(name.size(), dir.size() + 12);
    EXPECT_EQ(name.substr(0, dir.size()), dir);
    EXPECT_EQ(name.substr(name.size() - 4), ".dat");
    for (char c : name.substr(dir.size(), 8)) EXPECT_NE(kTable.find(c), std::string_view::npos);
    EXPECT_FALSE(FileExists(name));  // the name is not created
    WriteFileBytes(name, "x");
    EXPECT_TRUE(names.insert(name).second);
  }
  for (const auto& n : names) unlink(n.c_str());
}

TEST(FileServices, RemoveTempDirRemovesEverything) {
  const std::string saved = TempDir;
  // Clearing TempDir makes InitTempDir create a new directory instead of keeping the current one.
  TempDir.clear();
  ASSERT_TRUE(InitTempDir());
  const std::string dir = TempDir;
  EXPECT_NE(dir, saved);
  WriteFileBytes(dir + "a.dat", "x");
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0700), 0);
  WriteFileBytes(dir + "sub/b.dat", "y");
  // The removal includes the subdirectory and its file, and TempDir is left empty.
  RemoveTempDir();
  EXPECT_EQ(TempDir, "");
  struct stat st;
  EXPECT_NE(stat(dir.c_str(), &st), 0);
  RemoveTempDir();  // nothing left to do
  // Restored so that later tests use the original directory.
  TempDir = saved;
}

}  // namespace
