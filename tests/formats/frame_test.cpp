#include "formats/frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

#include "document/numfmt.h"
#include "failingreads.h"
#include "formats/formatfixture.h"
#include "formats/formats.h"

namespace {

// Builds an output document by hand, with elements a builder never makes.
struct DocFixture {
  TXMLDocument doc;
  std::vector<std::unique_ptr<TGeoItem>> records;

  explicit DocFixture(const char* RootName) {
    doc.SetXML("");
    doc.SetActive(true);
    doc.CreateElement(RootName);
  }
  XMLNode Root() { return doc.DocumentElement(); }
  XMLNode Add(XMLNode Parent, const char* Element, const char* Name) {
    XMLNode e = Parent.AddChild(Element);
    records.push_back(std::make_unique<TGeoItem>());
    records.back()->Name = Name;
    SetItem(e, records.back().get());
    return e;
  }
  static std::vector<std::string> Names(const std::vector<PGeoItem>& Items) {
    std::vector<std::string> r;
    for (PGeoItem i : Items) r.push_back(i->Name);
    return r;
  }
};

}  // namespace

TEST(GatherOutput, RootNameDecidesWhetherAnythingIsWritten) {
  for (const char* root : {"document", "Document", "DOCUMENT"}) {
    DocFixture f(root);
    f.Add(f.Root().AddChild("waypoints"), "wpt", "A");
    TOutDocument out = GatherOutput(f.doc);
    EXPECT_TRUE(out.Valid) << root;
    EXPECT_EQ(out.Waypoints.size(), 1u) << root;
  }
  for (const char* root : {"gpx", "documents"}) {
    DocFixture f(root);
    f.Add(f.Root().AddChild("waypoints"), "wpt", "A");
    TOutDocument out = GatherOutput(f.doc);
    EXPECT_FALSE(out.Valid) << root;
    EXPECT_TRUE(out.Waypoints.empty()) << root;
  }
  TXMLDocument empty;
  EXPECT_FALSE(GatherOutput(empty).Valid);
}

TEST(GatherOutput, ElementsThatNameNoRecordAreSkippedAtEveryLevel) {
  DocFixture f("document");
  XMLNode wpts = f.Root().AddChild("waypoints");
  f.Add(wpts, "wpt", "W1");
  wpts.AddChild("wpt");                                  // no "id"
  wpts.AddChild("wpt").SetAttribute("id", "0");          // names nothing
  wpts.AddChild("wpt").SetAttribute("id", "not a number");
  f.Add(wpts, "wpt", "W2");
  XMLNode rtes = f.Root().AddChild("routes");
  XMLNode r = f.Add(rtes, "rte", "R");
  f.Add(r, "wpt", "R1");
  r.AddChild("wpt");
  f.Add(r, "wpt", "R2");
  XMLNode lost = rtes.AddChild("rte");  // a route without a record: its points go with it
  f.Add(lost, "wpt", "X");
  XMLNode trks = f.Root().AddChild("tracks");
  XMLNode t = f.Add(trks, "trk", "T");
  XMLNode s = f.Add(t, "trkseg", "S");
  f.Add(s, "wpt", "T1");
  t.AddChild("trkseg");  // no record
  f.Add(t, "trkseg", "Empty");

  TOutDocument out = GatherOutput(f.doc);
  ASSERT_TRUE(out.Valid);
  EXPECT_EQ(DocFixture::Names(out.Waypoints), (std::vector<std::string>{"W1", "W2"}));
  ASSERT_EQ(out.Routes.size(), 1u);
  EXPECT_EQ(out.Routes[0].Route->Name, "R");
  EXPECT_EQ(DocFixture::Names(out.Routes[0].Points), (std::vector<std::string>{"R1", "R2"}));
  ASSERT_EQ(out.Tracks.size(), 1u);
  ASSERT_EQ(out.Tracks[0].Segments.size(), 2u);
  EXPECT_EQ(DocFixture::Names(out.Tracks[0].Segments[0].Points), (std::vector<std::string>{"T1"}));
  EXPECT_EQ(out.Tracks[0].Segments[1].Segment->Name, "Empty");
  EXPECT_TRUE(out.Tracks[0].Segments[1].Points.empty());
}

TEST(GatherOutput, MissingGroupsGiveEmptyListsButAValidDocument) {
  DocFixture f("document");
  f.Add(f.Root().AddChild("tracks"), "trk", "T");
  TOutDocument out = GatherOutput(f.doc);
  EXPECT_TRUE(out.Valid);
  EXPECT_TRUE(out.Waypoints.empty());
  EXPECT_TRUE(out.Routes.empty());
  ASSERT_EQ(out.Tracks.size(), 1u);
  EXPECT_TRUE(out.Tracks[0].Segments.empty());
}

namespace {

// This process's own memory read from its start fails with an I/O error (the first page is
// never mapped): a file that exists and cannot be read, as on a failing card.
bool ReadingOwnMemoryFails() {
  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char c;
  const bool failed = ::read(fd, &c, 1) < 0 && errno == EIO;
  ::close(fd);
  return failed;
}

class ReadErrorTest : public FormatFixture {};

}  // namespace

// A read that fails is no end of the file: every binary and line reader raises it (the open
// command shows it) instead of loading what came before, and the tree stays as it was.
TEST_F(ReadErrorTest, AFileThatCannotBeReadRaisesAndTheTreeStays) {
  if (!ReadingOwnMemoryFails()) GTEST_SKIP() << "no file that fails to read here";
  WriteFileBytes(dir.file("keep.csv"), "1,2,\"keep\"\r\n");
  ASSERT_EQ(ReadCsvFile(dir.file("keep.csv")), rrOk);
  const std::vector<std::string> before = InputTexts();
  const struct {
    const char* ext;
    int (*read)(const std::string&);
  } readers[] = {
      {"ov2", ReadOv2File},   {"wpt", ReadMapSendFile}, {"trk", ReadMapSendFile},   {"aba", ReadAbaFile},
      {"gpi", ReadGpiFile},   {"itn", ReadItnFile},     {"nmea", ReadNmeaFile},     {"sdf", ReadSdfFile},
      {"rte", ReadNavigonMn6File}, {"rte", ReadNavigonMn5File}, {"rte", ReadNavigonMn4File}, {"csv", ReadCsvFile},
  };
  int n = 0;
  for (const auto& r : readers) {
    const std::string path = dir.file("unreadable" + std::to_string(++n) + "." + r.ext);
    ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
    SCOPED_TRACE(path);
    EXPECT_THROW(r.read(path), std::runtime_error);
    EXPECT_EQ(InputTexts(), before);
  }
}

// The XML readers give their error result for a file that cannot be read, and the tree stays.
TEST_F(ReadErrorTest, XmlFilesThatCannotBeReadLoadNothing) {
  if (!ReadingOwnMemoryFails()) GTEST_SKIP() << "no file that fails to read here";
  WriteFileBytes(dir.file("keep.csv"), "1,2,\"keep\"\r\n");
  ASSERT_EQ(ReadCsvFile(dir.file("keep.csv")), rrOk);
  const std::vector<std::string> before = InputTexts();
  ASSERT_EQ(::symlink("/proc/self/mem", dir.file("unreadable.gpx").c_str()), 0);
  ASSERT_EQ(::symlink("/proc/self/mem", dir.file("unreadable.kml").c_str()), 0);
  EXPECT_EQ(ReadGpxFile(dir.file("unreadable.gpx")), rrInvalidFile);
  EXPECT_EQ(InputTexts(), before);
  EXPECT_LT(ReadKmlFile(dir.file("unreadable.kml")), rrCannotLoad);
  EXPECT_EQ(InputTexts(), before);
}

// A read that fails after part of the file has come gives the reader's read error and loads
// nothing, also where what came is a whole document of its own.
TEST_F(ReadErrorTest, XmlReadThatFailsPartWayGivesTheReadersError) {
  WriteFileBytes(dir.file("keep.csv"), "1,2,\"keep\"\r\n");
  ASSERT_EQ(ReadCsvFile(dir.file("keep.csv")), rrOk);
  const std::vector<std::string> before = InputTexts();
  const std::string gpx = "<gpx><wpt lat=\"1\" lon=\"2\"><name>cut</name></wpt></gpx>";
  const std::string kml = "<kml><Placemark><name>cut</name></Placemark></kml>";
  const struct {
    const char* file;
    std::string whole;  // what comes before the read fails
    int (*read)(const std::string&);
    int rc;
  } cases[] = {
      {"cut.gpx", gpx, ReadGpxFile, rrInvalidFile},
      {"cut.kml", kml, ReadKmlFile, -49},
      {"mark.kml", "\xEF\xBB\xBF" + kml, ReadKmlFile, -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    WriteFileBytes(path, c.whole + "\n<!-- what the failing read never gives -->\n");
    {
      FailingReads reads(c.whole.size());
      EXPECT_EQ(c.read(path), c.rc);
    }
    EXPECT_EQ(InputTexts(), before);
    EXPECT_EQ(c.read(path), rrOk);  // the same file read whole
    ASSERT_EQ(ReadCsvFile(dir.file("keep.csv")), rrOk);
  }
}

// Coordinates are checked on their digits where they have the plain form; the answer must be
// the one the number itself gives, at the edges and past the eight-digit steps too.
TEST(PositionText, AgreesWithTheNumberItWrites) {
  const char* signs[] = {"", "-", "+"};
  // "900" and "1800" run on past the limit's digits ("90", "180").
  const char* wholes[] = {"",    "0",   "8",   "89",  "90",   "090",  "91",
                          "179", "180", "181", "900", "1800", "1000", "99999999999"};
  const char* fractions[] = {"",           ".",          ".0",         ".00000000", ".000000000",
                             ".0000000000000001",        ".5",         ".99999999", ".123456789",
                             ".0000000x",  ".00000000x", ".00000000 ", ".1e1",      "e2",
                             "x",          ".0.0",       ".:",         "./"};
  for (const char* sign : signs)
    for (const char* whole : wholes)
      for (const char* fraction : fractions) {
        const std::string text = std::string(sign) + whole + fraction;
        double v = 0;
        const bool number = TryStrToFloat(text, v);
        EXPECT_EQ(IsValidPositionText(text, "0"), number && v >= -90 && v <= 90) << text;
        EXPECT_EQ(IsValidPositionText("0", text), number && v >= -180 && v <= 180) << text;
      }
}

TEST(NonFiniteNumber, OnlyNaNInfinitiesAndNumbersTooLarge) {
  struct Case {
    std::string text;
    bool nonFinite;
  } cases[] = {
      // NaN and the infinities as the C library spells them, and numbers past a double.
      {"nan", true}, {"NaN", true}, {"-nan", true}, {" +NAN ", true}, {"nan(123)", true}, {"inf", true},
      {"-INF", true}, {"Infinity", true}, {"1e400", true}, {"-1.5E+309", true}, {"12345678.9e999", true},
      {std::string(400, '9'), true},
      // Numbers a double holds (those too small read as zero), and text that is no number.
      {"0", false}, {"-12.5", false}, {"1e-400", false}, {"1E308", false}, {"1.7976931348623157e308", false},
      {"0." + std::string(400, '0') + "1", false}, {"12345678.e5", false}, {"12345678.12345678", false},
      {"1234567.12345678", false}, {"", false}, {"abc", false}, {"info", false}, {"nano", false},
      {"1234567.1234567nan", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNonFiniteNumber(c.text), c.nonFinite) << c.text;
}
