#include "formats/linedstream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "formats/formats.h"
#include "formatfixture.h"
#include "testutil.h"

TEST(LinedStream, SplitsAtCrLfAndLoneLfOnly) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"AB\r\nCD\r\n", {"AB", "CD"}},
      {"\r\n", {""}},
      {"AB\r\nlast", {"AB", "last"}},
      {"AB\nCD\r\n", {"AB", "CD"}},           // Unix line ends count too
      {"AB\rCD\r\nEF", {"AB\rCD", "EF"}},     // a lone CR is part of the line
      {"AB\r\n\r", {"AB", "\r"}},
      {std::string("A\0B\n", 4), {std::string("A\0B", 3)}},
      {"\xEF\xBB\xBF" "AB\r\nCD", {"AB", "CD"}},  // a byte-order mark opens no line
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "AB", {"\xEF\xBB\xBF" "AB"}},  // only the first one
      {"AB\r\n\xEF\xBB\xBF", {"AB", "\xEF\xBB\xBF"}},
      {"\xEF\xBB" "AB", {"\xEF\xBB" "AB"}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    WriteFileBytes(dir.file("f"), c.bytes);
    TLinedFileStream s(dir.file("f"));
    std::vector<std::string> got;
    std::string line;
    while (s.Position() < s.Size()) {
      s.ReadLine(line);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(s.Position(), s.Size());
    s.ReadLine(line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(s.Position(), s.Size());
  }
}

TEST(LinedStream, LongLinesAndBlockEdges) {
  ScratchDir dir;
  // A CR LF split across any buffer edge still ends the line.
  for (size_t len : {3000u, 65535u, 65536u, 65537u, 200000u}) {
    std::string a(len, 'x');
    WriteFileBytes(dir.file("f"), a + "\r\nB");
    TLinedFileStream s(dir.file("f"));
    std::string line;
    s.ReadLine(line);
    EXPECT_EQ(line.size(), len);
    s.ReadLine(line);
    EXPECT_EQ(line, "B");
  }
}

TEST(LinedStream, MissingFileThrows) {
  EXPECT_THROW(TLinedFileStream("/nonexistent/file"), std::runtime_error);
}

// Bytes that stop coming before the size the file had are a read error, not its end.
TEST(LinedStream, DataThatStopsBeforeTheEndThrows) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteFileBytes(dir.file("f"), text);
  TLinedFileStream s(dir.file("f"));
  std::string line;
  s.ReadLine(line);
  ASSERT_EQ(line, "line 0");
  ASSERT_EQ(::truncate(dir.file("f").c_str(), 100), 0);
  EXPECT_THROW(
      {
        while (s.Position() < s.Size()) s.ReadLine(line);
      },
      std::runtime_error);
}

namespace {

std::string NmeaSentence(const std::string& Body) {
  unsigned sum = 0;
  for (unsigned char c : Body) sum ^= c;
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", sum);
  return "$" + Body + "*" + hex;
}

class LineFormatsTest : public FormatFixture {
 protected:
  std::vector<std::string> AllInputTexts() const {
    std::vector<std::string> r;
    for (int i = 0; i < host.Input.Items.Count(); ++i) {
      const std::string t = host.Input.Items.Item(i)->Text();
      if (t == "File information") break;  // the file's size differs by the mark
      r.push_back(t);
    }
    return r;
  }
};

// Every line format reads a file that opens with a UTF-8 byte-order mark exactly as the
// same file without it, first line included, and takes its text as UTF-8.
TEST_F(LineFormatsTest, AByteOrderMarkIsPassedOver) {
  const std::string cafe = "Caf\xC3\xA9";
  const struct {
    const char* ext;
    int (*read)(const std::string&);
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"itn", ReadItnFile, "490123|5237021|" + cafe + "|4|\r\n490200|5237100|Dam|2|\r\n", {cafe, "Dam"}},
      {"csv", ReadCsvFile, "4.90123, 52.37021, \"" + cafe + "\"\r\n4.9, 52.3, \"Dam\"\r\n", {cafe, "Dam"}},
      {"sdf", ReadSdfFile, "[HEADER]\r\nTYPE=28\r\n[POINTS]\r\n\"WP\",\"" + cafe + "\",50.5,12.2,1\r\n", {cafe}},
      {"nmea", ReadNmeaFile,
       NmeaSentence("GPWPL,4807.038,N,01131.000,E," + cafe) + "\r\n" +
           NmeaSentence("GPWPL,4808.038,N,01132.000,E,Dam") + "\r\n",
       {cafe, "Dam"}},
      {"mn6", ReadNavigonMn6File, "[" + cafe + "|][0][10]|||4.90123|52.37021||\r\n", {cafe}},
      {"mn5", ReadNavigonMn5File, "-|-|-|-|-|" + cafe + "|-|-|-|-|-|4.9|52.3|-|-|4.9|52.3|\r\n", {cafe}},
      {"mn4", ReadNavigonMn4File, "-|-|-|-|" + cafe + "|-|-|-|-|-|8.5|0|-|\r\n", {cafe}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string path = dir.file(std::string("bom.") + c.ext);
    WriteFileBytes(path, c.text);
    ASSERT_EQ(c.read(path), rrOk);
    EXPECT_EQ(InputNames(), c.names);
    const std::vector<std::string> plainTexts = AllInputTexts();
    WriteFileBytes(path, "\xEF\xBB\xBF" + c.text);
    ASSERT_EQ(c.read(path), rrOk);
    EXPECT_EQ(InputNames(), c.names);
    EXPECT_EQ(AllInputTexts(), plainTexts);
  }
}

}  // namespace
