#include "formats/linedstream.h"

#include <gtest/gtest.h>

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
