#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "formats/frame.h"
#include "platform/xmlwriter.h"
#include "testutil.h"

namespace {

// Pieces around and across the descriptor form's buffer, so that every path through it is
// taken: small pieces that fill it, single characters, one that just fits, large ones.
std::string WritePieces(TOutFile& File) {
  std::string expected = "head";
  File.Create("head");
  unsigned char next = 0;
  const auto piece = [&](size_t Size) {
    std::string p(Size, '\0');
    for (char& c : p) c = static_cast<char>(next++ % 251);
    File.Out().write(p.data(), static_cast<std::streamsize>(p.size()));
    expected += p;
  };
  for (int i = 0; i < 2000; ++i) piece(37);
  for (int i = 0; i < 3; ++i) {
    File.Out().put('x');
    expected += 'x';
  }
  for (size_t size : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{1}, size_t{300000}, size_t{5}})
    piece(size);
  File.Out() << 12345;
  expected += "12345";
  return expected;
}

TEST(OutFile, KeptInMemoryOrWrittenThroughTheDescriptorGivesTheSameBytes) {
  TOutFile memory("m.gpx");
  EXPECT_FALSE(memory.Made());
  const std::string expected = WritePieces(memory);
  EXPECT_TRUE(memory.Made());
  EXPECT_TRUE(memory.Flush());
  EXPECT_EQ(memory.Bytes(), expected);

  ScratchDir dir;
  const std::string path = dir.file("d.gpx");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    TOutFile file("d.gpx", fd);
    EXPECT_EQ(WritePieces(file), expected);
    EXPECT_TRUE(file.Flush());
    EXPECT_FALSE(file.Failed());
    EXPECT_TRUE(file.Bytes().empty());  // nothing of it is held
  }
  close(fd);
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(OutFile, AFileIsWrittenOnlyOnceMade) {
  TOutFile file("x.ov2");
  EXPECT_THROW(file.Out(), std::logic_error);
  file.Create();
  EXPECT_TRUE(file.Made());
  EXPECT_TRUE(file.Bytes().empty());
}

// A device that takes nothing, as a full disk: the failure is kept, the stream goes bad, and
// whatever follows is refused rather than lost without a word.
TEST(OutFile, AFailedWriteIsKeptAndStopsTheWriter) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* what;
    size_t first;  // bytes given to Create
  };
  for (const Case& c : {Case{"small pieces", 10}, Case{"one large piece", 1 << 20}}) {
    SCOPED_TRACE(c.what);
    TOutFile file("full.gpx", fd);
    file.Create(std::string(c.first, 'a'));
    for (int i = 0; i < 10000 && file.Out(); ++i) file.Out() << "<trkpt lat=\"1\" lon=\"2\" />\n";
    EXPECT_FALSE(file.Out());
    EXPECT_TRUE(file.Failed());
    EXPECT_FALSE(file.Flush());
  }
  close(fd);
}

// The GPX and KML writers hand their text over in pieces of about 64 KiB as they make it. A
// disk that fills in any of those pieces, not only the first, ends the writing at that piece
// rather than after the whole text has been made.
TEST(OutFile, ADiskThatFillsInAnyPieceEndsTheXmlWriterThere) {
  const auto point = [](TXmlWriter& W) {
    W.Open("trkpt");
    W.Attribute("lat", "46.500000");
    W.Attribute("lon", "6.600000");
    W.Leaf("ele", "372");
    W.Close();
  };
  std::string sample;
  {
    TXmlWriter w(sample);
    for (int i = 0; i < 1000; ++i) point(w);
  }
  const size_t perPoint = sample.size() / 1000;
  const int points = static_cast<int>((4u << 20) / perPoint);  // some 4 MiB

  ScratchDir dir;
  for (const rlim_t limit : {rlim_t{1000}, rlim_t{65536 + 1000}, rlim_t{6 * 65536 + 1000}}) {
    SCOPED_TRACE(limit);
    const std::string path = dir.file("full.gpx");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    int made = 0;
    bool stopped = false;
    {
      TOutFile file("full.gpx", fd);
      file.Create();
      TXmlWriter w(file.Out(), "  ");
      try {
        w.Open("trkseg");
        for (; made < points; ++made) point(w);
        w.Finish();
      } catch (const XmlError&) {
        stopped = made < points;
      }
      EXPECT_TRUE(file.Failed());
    }
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    close(fd);
    EXPECT_TRUE(stopped) << "the writer went on to the end";
    // No more was made than the piece that found the disk full and the one being gathered.
    EXPECT_LT(made * perPoint, limit + 3 * 65536);
    EXPECT_EQ(ReadFileBytes(path).size(), limit);
  }
}

}  // namespace
