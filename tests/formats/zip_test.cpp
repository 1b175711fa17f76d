/*
 * Tests the zip support used for KMZ files: CRC-32 helpers, ZipOneFile, which packs one file into
 * an archive, ListZipEntries, which reads the entry table, and UnzipEntry with InflateStream,
 * which take an entry out and inflate it. BuildZip writes archives byte by byte to imitate other
 * writers, with extra fields, comments, data descriptors and an optional missing central
 * directory. Extract runs the same find, inflate and CRC steps as the KMZ reader and maps each
 * failure stage to its own code. Where unzip or python3 is installed, archives are also checked
 * with those tools.
 */
#include <gtest/gtest.h>
#include <utime.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/iso8601.h"
#include "formats/szcrc32.h"
#include "formats/unzip08.h"
#include "formats/zip08.h"
#include "testutil.h"

namespace {

// Reads a little-endian 16-bit field at the given offset, and Le32 joins two such fields, low half
// first. Callers must keep the offset two or four bytes inside the string.
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | uint32_t{Le16(b, at + 2)} << 16; }

// Appends in little-endian order, the byte order of every zip header field.
void Put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}

// Produces raw deflate data the way the project's writer does, and fails the calling test if
// DeflateStream reports an error.
std::string Deflate(const std::string& data) {
  std::istringstream in(data);
  std::string out;
  EXPECT_EQ(DeflateStream(in, out), 0);
  return out;
}

// An archive built by hand, to produce what other zip writers do.
struct FakeEntry {
  std::string name;
  std::string data;
  // Method 8 is deflate. Method 0 stores the data as it is, which the reader refuses.
  uint16_t method = 8;
  bool descriptor = false;      // sizes after the data (flag bit 3)
  bool descriptorSig = true;    // the descriptor starts with its optional signature
  uint16_t date = (41 << 9) | (6 << 5) | 15;  // 2021-06-15
  uint16_t time = (13 << 11) | (45 << 5) | 15;  // 13:45:30
};

// Writes each local header, the name, a 4-byte extra field and the data, and collects the matching
// central header with a 3-byte comment. The end record with a 2-byte comment follows unless
// central is false. With a descriptor, the local CRC and sizes are zero and come after the data
// instead, while the central copy always carries them.
std::string BuildZip(const std::vector<FakeEntry>& entries, bool central = true) {
  std::string zip, cd;
  for (const FakeEntry& e : entries) {
    const std::string packed = e.method == 8 ? Deflate(e.data) : e.data;
    const uint32_t crc = CalcCrc32(e.data);
    // This local header's offset is stored in the central header so a reader can jump straight to
    // it.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    const uint16_t flags = e.descriptor ? 8 : 0;
    Put32(zip, 0x04034B50);
    Put16(zip, 20);
    Put16(zip, flags);
    Put16(zip, e.method);
    Put16(zip, e.time);
    Put16(zip, e.date);
    Put32(zip, e.descriptor ? 0 : crc);
    Put32(zip, e.descriptor ? 0 : static_cast<uint32_t>(packed.size()));
    Put32(zip, e.descriptor ? 0 : static_cast<uint32_t>(e.data.size()));
    Put16(zip, static_cast<uint16_t>(e.name.size()));
    Put16(zip, 4);  // an extra field the reader must skip
    zip += e.name;
    zip.append("\xFE\xCA\x00\x00", 4);
    zip += packed;
    if (e.descriptor) {
      if (e.descriptorSig) Put32(zip, 0x08074B50);
      Put32(zip, crc);
      Put32(zip, static_cast<uint32_t>(packed.size()));
      Put32(zip, static_cast<uint32_t>(e.data.size()));
    }
    Put32(cd, 0x02014B50);
    Put16(cd, 20);
    Put16(cd, 20);
    Put16(cd, flags);
    Put16(cd, e.method);
    Put16(cd, e.time);
    Put16(cd, e.date);
    Put32(cd, crc);
    Put32(cd, static_cast<uint32_t>(packed.size()));
    Put32(cd, static_cast<uint32_t>(e.data.size()));
    Put16(cd, static_cast<uint16_t>(e.name.size()));
    Put16(cd, 0);
    Put16(cd, 3);  // comment
    Put16(cd, 0);
    Put16(cd, 0);
    // External attributes 0x20 are the same value ZipOneFile writes.
    Put32(cd, 0x20);
    Put32(cd, offset);
    cd += e.name;
    cd += "abc";
  }
  if (!central) return zip;
  const uint32_t cdOffset = static_cast<uint32_t>(zip.size());
  zip += cd;
  // The end record holds both disk numbers as 0, the entry count twice, then the directory's size
  // and offset.
  Put32(zip, 0x06054B50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<uint16_t>(entries.size()));
  Put16(zip, static_cast<uint16_t>(entries.size()));
  Put32(zip, static_cast<uint32_t>(cd.size()));
  Put32(zip, cdOffset);
  Put16(zip, 2);
  zip += "hi";
  return zip;
}

// The whole way the KMZ reader takes an entry out.
int Extract(std::string_view zip, const std::string& name, std::string& text) {
  // Returns 0 on success, 10 plus the uz code when the entry cannot be located or read, 20 when
  // inflating within the declared size fails, and 30 on a CRC mismatch. This lets each test name
  // the failing stage.
  std::string packed;
  uint32_t crc = 0, size = 0;
  int rc = UnzipEntryInMemory(zip, name, packed, crc, &size);
  if (rc != uzOk) return 10 + rc;
  if (InflateStream(packed, text, size) != 0) return 20;
  return CheckStreamCrc(text, crc) ? 0 : 30;
}

// Placemarks with varied coordinates are appended until the text reaches size, then the text is
// cut to exactly size bytes. So 0 gives an empty string and 1 gives "<".
std::string KmlText(size_t size) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document>\n";
  for (int i = 0; s.size() < size; ++i)
    s += "<Placemark><name>P" + std::to_string(i) + "</name><Point><coordinates>8." +
         std::to_string(i * 7919 % 100000) + ",47." + std::to_string(i * 104729 % 100000) +
         ",0</coordinates></Point></Placemark>\n";
  s.resize(size);
  return s;
}

TEST(Crc32, KnownValuesAndChaining) {
  // CalcCrc32 is the standard CRC-32: 0xCBF43926 for "123456789" and 0 for no bytes.
  EXPECT_EQ(CalcCrc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(CalcCrc32(""), 0u);
  EXPECT_EQ(CalcCrc32("a"), 0xE8B7BE43u);
  const std::string text = KmlText(5000);  // more than two 2048-byte stream chunks
  // UpdateCrc32 takes and returns the uncomplemented register. Start from all ones, feed the
  // pieces in order (a zero-length piece changes nothing), then complement the result to get the
  // one-shot value.
  uint32_t c = 0xFFFFFFFFu;
  c = UpdateCrc32(text.data(), 1234, c);
  c = UpdateCrc32(text.data() + 1234, 0, c);
  c = UpdateCrc32(text.data() + 1234, text.size() - 1234, c);
  EXPECT_EQ(~c, CalcCrc32(text));
  std::istringstream in(text);
  // CalcStreamCrc32 covers the stream from its current position, here byte 100 onward.
  in.seekg(100);
  EXPECT_EQ(CalcStreamCrc32(in), CalcCrc32(std::string_view(text).substr(100)));
  std::istringstream empty;
  EXPECT_EQ(CalcStreamCrc32(empty), 0u);
}

// A 100-byte doc.kml whose deflate data is 40 bytes: 30 + 7 + 40 + 46 + 7 + 22 bytes.
TEST(ZipOneFile, LayoutOfTheArchive) {
  ScratchDir dir;
  std::string content = "<kml><Placemark><name>Zurich HB</na";
  content.resize(100, ' ');
  const std::string src = dir.file("doc.kml"), zip = dir.file("out.kmz");
  WriteFileBytes(src, content);
  // The local time is 2021-06-15 13:45:31, since tm_year counts from 1900 and tm_mon from 0. DOS
  // time keeps seconds in 2-second steps, so 31 s is stored as 15 and reads back as 13:45:30.
  std::tm tm{};
  tm.tm_year = 121;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  tm.tm_isdst = -1;
  utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(utime(src.c_str(), &times), 0);
  // The offsets checked below depend on this exact packed length.
  ASSERT_EQ(Deflate(content).size(), 40u);

  ASSERT_EQ(ZipOneFile(src, zip), 0);
  const std::string b = ReadFileBytes(zip);
  ASSERT_EQ(b.size(), 152u);
  const uint16_t dosTime = (13 << 11) | (45 << 5) | 15, dosDate = (41 << 9) | (6 << 5) | 15;
  // local header
  EXPECT_EQ(Le32(b, 0), 0x04034B50u);
  EXPECT_EQ(Le16(b, 4), 20);
  EXPECT_EQ(Le16(b, 6), 0);
  EXPECT_EQ(Le16(b, 8), 8);
  EXPECT_EQ(Le16(b, 10), dosTime);
  EXPECT_EQ(Le16(b, 12), dosDate);
  EXPECT_EQ(Le32(b, 14), CalcCrc32(content));
  EXPECT_EQ(Le32(b, 18), 40u);
  EXPECT_EQ(Le32(b, 22), 100u);
  EXPECT_EQ(Le16(b, 26), 7);
  EXPECT_EQ(Le16(b, 28), 0);
  EXPECT_EQ(b.substr(30, 7), "doc.kml");
  // central header at 77
  EXPECT_EQ(Le32(b, 77), 0x02014B50u);
  EXPECT_EQ(Le16(b, 77 + 4), 0);       // made by 0, MS-DOS
  EXPECT_EQ(b[77 + 6], 20);            // needed version
  EXPECT_EQ(Le16(b, 77 + 10), 8);
  EXPECT_EQ(Le16(b, 77 + 12), dosTime);
  EXPECT_EQ(Le16(b, 77 + 14), dosDate);
  EXPECT_EQ(Le32(b, 77 + 16), CalcCrc32(content));
  EXPECT_EQ(Le32(b, 77 + 20), 40u);
  EXPECT_EQ(Le32(b, 77 + 24), 100u);
  EXPECT_EQ(Le16(b, 77 + 36), 1);      // internal attributes: text
  EXPECT_EQ(Le32(b, 77 + 38), 0x20u);  // external attributes: archive
  // The local header offset is 0 because that header is the first thing in the file.
  EXPECT_EQ(Le32(b, 77 + 42), 0u);
  EXPECT_EQ(b.substr(77 + 46, 7), "doc.kml");
  // end record at 130
  EXPECT_EQ(Le32(b, 130), 0x06054B50u);
  EXPECT_EQ(Le16(b, 130 + 8), 1);
  EXPECT_EQ(Le16(b, 130 + 10), 1);
  // The directory size of 53 (46 + 7) and offset of 77 (30 + 7 + 40) place the end record at 130.
  EXPECT_EQ(Le32(b, 130 + 12), 53u);
  EXPECT_EQ(Le32(b, 130 + 16), 77u);
  EXPECT_EQ(Le16(b, 130 + 20), 0);

  TZipFileList list;
  ASSERT_EQ(ListZipEntries(zip, list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].FileName, "doc.kml");
  // A root-level entry gets the path "\\". The date comes back as a day number plus a day
  // fraction.
  EXPECT_EQ(list[0].Path, "\\");
  EXPECT_EQ(list[0].CompressedSize, 40u);
  EXPECT_EQ(list[0].UncompressedSize, 100u);
  EXPECT_EQ(list[0].Attributes, 0x20u);
  double day = 0, clock = 0;
  ASSERT_TRUE(TryEncodeDate(2021, 6, 15, day));
  ASSERT_TRUE(TryEncodeTime(13, 45, 30, 0, clock));
  EXPECT_NEAR(list[0].DateTime, day + clock, 1e-6);
}

TEST(ZipOneFile, StandardToolsAcceptTheArchive) {
  ScratchDir dir;
  const std::string content = KmlText(200000);
  const std::string src = dir.file("doc.kml"), zip = dir.file("out.kmz");
  WriteFileBytes(src, content);
  ASSERT_EQ(ZipOneFile(src, zip), 0);
  // The test is skipped only if neither tool ran. Each available tool must test the archive and
  // extract bytes equal to the source.
  bool ran = false;
  if (HaveTool("unzip")) {
    ran = true;
    EXPECT_EQ(std::system(("unzip -tqq '" + zip + "' >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system(("unzip -p '" + zip + "' doc.kml | cmp -s - '" + src + "'").c_str()), 0);
  }
  if (HaveTool("python3")) {
    ran = true;
    const std::string py = "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                           "assert z.testzip() is None and z.namelist()==['doc.kml']\n"
                           "assert z.read('doc.kml')==open(sys.argv[2],'rb').read()\n";
    WriteFileBytes(dir.file("check.py"), py);
    EXPECT_EQ(std::system(("python3 '" + dir.file("check.py") + "' '" + zip + "' '" + src + "'").c_str()), 0);
  }
  if (!ran) GTEST_SKIP() << "neither unzip nor python3 is installed";
}

TEST(ZipOneFile, RoundTripsLargeAndEmptyFiles) {
  ScratchDir dir;
  // Sizes 0 and 1 cover the edges, and 700,000 bytes spans many deflate blocks. The entry is read
  // from the file rather than memory, then inflated and CRC-checked.
  for (size_t size : {size_t{0}, size_t{1}, size_t{700000}}) {
    const std::string content = KmlText(size);
    const std::string src = dir.file("doc.kml"), zip = dir.file("a.kmz");
    WriteFileBytes(src, content);
    ASSERT_EQ(ZipOneFile(src, zip), 0);
    TZipFileList list;
    ASSERT_EQ(ListZipEntries(zip, list), 0);
    EXPECT_EQ(list.at(0).UncompressedSize, size);
    std::string packed, text;
    uint32_t crc = 0, usize = 0;
    ASSERT_EQ(UnzipEntryToStream(zip, "doc.kml", packed, crc, &usize), uzOk);
    EXPECT_EQ(usize, size);
    ASSERT_EQ(InflateStream(packed, text, usize), 0);
    EXPECT_TRUE(CheckStreamCrc(text, crc));
    EXPECT_EQ(text, content) << size;
  }
}

TEST(ZipOneFile, FailuresLeaveNoTarget) {
  ScratchDir dir;
  const std::string zip = dir.file("out.kmz");
  // A missing source throws runtime_error and leaves no output file. A target in a folder that
  // does not exist also throws.
  EXPECT_THROW(ZipOneFile(dir.file("missing.kml"), zip), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(zip));
  WriteFileBytes(dir.file("doc.kml"), "x");
  EXPECT_THROW(ZipOneFile(dir.file("doc.kml"), dir.file("no/such/folder.kmz")),
               std::runtime_error);
}

TEST(ListZipEntries, SplitsFolderAndName) {
  const std::string zip = BuildZip({{"folder/sub/doc.kml", "a"}, {"doc.kml", "b"},
                                    {"folder/", "", 0}, {"\xC3\xBC.kml", "c"}});
  TZipFileList list;
  // Entries are listed in archive order. The part up to the last "/" becomes Path, with
  // backslashes and a trailing backslash, so the folder entry "folder/" has an empty FileName.
  // Name bytes, here UTF-8, pass through unchanged.
  ASSERT_EQ(ListZipEntriesInMemory(zip, list), 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].FileName, "doc.kml");
  EXPECT_EQ(list[0].Path, "folder\\sub\\");
  EXPECT_EQ(list[1].FileName, "doc.kml");
  EXPECT_EQ(list[1].Path, "\\");
  EXPECT_EQ(list[2].FileName, "");
  EXPECT_EQ(list[2].Path, "folder\\");
  EXPECT_EQ(list[3].FileName, "\xC3\xBC.kml");
  EXPECT_EQ(list[1].Crc32, CalcCrc32("b"));
  EXPECT_EQ(list[1].UncompressedSize, 1u);
}

// A zero date and an hour of 24 are not valid DOS stamps. Either one yields the current local
// time, which is checked to lie between readings taken before and after.
TEST(ListZipEntries, MissingOrInvalidDateGivesNow) {
  FakeEntry zeroDate{"a.kml", "a"}, badTime{"b.kml", "b"};
  zeroDate.date = 0;
  badTime.time = 24 << 11;
  TZipFileList list;
  const double before = NowLocal();
  ASSERT_EQ(ListZipEntriesInMemory(BuildZip({zeroDate, badTime}), list), 0);
  for (const TZipFileInfo& info : list) {
    EXPECT_GE(info.DateTime, before - 1e-6);
    EXPECT_LE(info.DateTime, NowLocal() + 1e-6);
  }
}

TEST(UnzipEntry, FindsEntriesByExactName) {
  FakeEntry stored{"stored.kml", "plain", 0};
  const std::string zip = BuildZip({{"doc.kml", "root"}, {"folder/doc.kml", "inner"}, stored});
  struct Case {
    const char* name;
    int result;
    const char* text;
  } cases[] = {
      {"doc.kml", 0, "root"},
      {"folder\\doc.kml", 0, "inner"},
      {"folder/doc.kml", 0, "inner"},
      {"DOC.KML", 10 + uzNotFound, ""},
      {"stored.kml", 10 + uzNotDeflated, ""},
  };
  // Lookup is case-sensitive but treats "\\" and "/" alike. A stored entry is found yet rejected
  // as not deflated, and every failed case leaves text empty.
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(Extract(zip, c.name, text), c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

// Writers that stream (Python's zipfile on a pipe, many phone apps) put the sizes after the
// data; the central directory has them.
TEST(UnzipEntry, ReadsEntriesWithDataDescriptors) {
  // Each archive is tried both with and without the optional descriptor signature.
  for (bool sig : {true, false}) {
    FakeEntry a{"a.kml", KmlText(3000)}, b{"doc.kml", KmlText(5000)};
    a.descriptor = b.descriptor = true;
    a.descriptorSig = b.descriptorSig = sig;
    const std::string zip = BuildZip({a, b});
    TZipFileList list;
    ASSERT_EQ(ListZipEntriesInMemory(zip, list), 0);
    EXPECT_EQ(list.size(), 2u);
    std::string text;
    ASSERT_EQ(Extract(zip, "doc.kml", text), 0) << sig;
    EXPECT_EQ(text, b.data);
    // Without a central directory the sizes cannot be known.
    const std::string noCentral = BuildZip({a, b}, false);
    EXPECT_EQ(Extract(noCentral, "doc.kml", text), 10 + uzBadRecord);
    // Assigning {} clears the list inside the call, so the result reflects only the archive
    // without a central directory.
    EXPECT_EQ(ListZipEntriesInMemory(noCentral, list = {}), 1);
  }
}

TEST(UnzipEntry, ReadsPythonStreamingArchive) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  ScratchDir dir;
  // The wrapper offers only write and flush, with no seek or tell, so zipfile cannot go back to
  // fill in local headers and must write data descriptors. The check on flag bit 3 of the first
  // local header confirms this.
  const std::string py =
      "import sys,zipfile\n"
      "class W:\n"
      "  def __init__(s,f): s.f=f\n"
      "  def write(s,b): return s.f.write(b)\n"
      "  def flush(s): s.f.flush()\n"
      "with open(sys.argv[1],'wb') as f:\n"
      "  with zipfile.ZipFile(W(f),'w',zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('doc.kml','<kml>'*1000)\n"
      "    with z.open('sub/x.kml','w') as e: e.write(b'x'*10)\n";
  WriteFileBytes(dir.file("make.py"), py);
  ASSERT_EQ(std::system(("python3 '" + dir.file("make.py") + "' '" + dir.file("s.kmz") + "'").c_str()), 0);
  const std::string zip = ReadFileBytes(dir.file("s.kmz"));
  ASSERT_NE(Le16(zip, 6) & 8, 0) << "python did not write a data descriptor";
  TZipFileList list;
  ASSERT_EQ(ListZipEntries(dir.file("s.kmz"), list), 0);
  EXPECT_EQ(list.size(), 2u);
  std::string text;
  ASSERT_EQ(Extract(zip, "doc.kml", text), 0);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "<kml>";
  EXPECT_EQ(text, expected);
  // The entry written as "sub/x.kml" is found under its backslash form.
  ASSERT_EQ(Extract(zip, "sub\\x.kml", text), 0);
  EXPECT_EQ(text, std::string(10, 'x'));
}

TEST(UnzipEntry, MalformedArchives) {
  const std::string good = BuildZip({{"a.kml", KmlText(1000)}, {"doc.kml", KmlText(2000)}});
  std::string text;
  TZipFileList list;

  // An entry whose data runs past the end of the file is a data error.
  std::string cut = BuildZip({{"doc.kml", KmlText(2000)}}, false);
  // Cutting 10 bytes leaves the deflate data short of its declared size.
  cut.resize(cut.size() - 10);
  EXPECT_EQ(Extract(cut, "doc.kml", text), 10 + uzDataError);
  EXPECT_EQ(ListZipEntriesInMemory(cut, list), 1);

  std::string huge = good;
  // Offset 18 of a local header is the compressed size. With three 0xFF bytes, extracting a.kml is
  // a data error and doc.kml is then reported as not found.
  huge[18] = huge[19] = huge[20] = '\xFF';  // first entry's compressed size
  EXPECT_EQ(Extract(huge, "a.kml", text), 10 + uzDataError);
  EXPECT_EQ(Extract(huge, "doc.kml", text), 10 + uzNotFound);

  // An unknown signature ends the walk; entries listed before it count.
  std::string junk = good;
  // Searching from offset 4 skips the first header, so the replacement hits the second local
  // signature.
  junk.replace(junk.find("PK\x03\x04", 4), 4, "JUNK");
  EXPECT_EQ(Extract(junk, "doc.kml", text), 10 + uzBadRecord);
  EXPECT_EQ(Extract(junk, "a.kml", text), 0);
  std::string junkAfter = good + "JUNKJUNK";
  // Bytes after the end record do not disturb the listing.
  EXPECT_EQ(ListZipEntriesInMemory(junkAfter, list = {}), 0);
  EXPECT_EQ(list.size(), 2u);

  // An empty buffer or plain text is no archive, and listing returns 1 for both.
  EXPECT_EQ(ListZipEntriesInMemory("", list = {}), 1);
  EXPECT_EQ(ListZipEntriesInMemory("<kml></kml>", list = {}), 1);

  // An entry that inflates to more than its header says fails instead of growing on.
  std::string liar = good;
  const size_t second = liar.find("PK\x03\x04", 4);
  // Offset 22 of a local header is the uncompressed size. Claiming 10 bytes when 2000 are real
  // makes the bounded inflate fail.
  liar[second + 22] = 10;  // uncompressed size 10 instead of 2000
  liar[second + 23] = 0;
  EXPECT_EQ(Extract(liar, "doc.kml", text), 20);

  // A wrong CRC is caught after inflating.
  std::string badCrc = good;
  // Offset 14 is the CRC. Flipping its lowest bit lets inflation pass but fails the final check.
  badCrc[second + 14] ^= 1;
  EXPECT_EQ(Extract(badCrc, "doc.kml", text), 30);
}

// Every cut and every flipped byte of a small archive is handled without a fault.
TEST(UnzipEntry, DamagedArchivesNeverFault) {
  // The second entry carries a data descriptor, so the cuts and flips also land in that layout.
  // Return values are ignored, since only finishing matters.
  FakeEntry d{"doc.kml", KmlText(600)};
  d.descriptor = true;
  const std::string good = BuildZip({{"a.kml", KmlText(300)}, d});
  std::string text;
  for (size_t n = 0; n <= good.size(); ++n) {
    TZipFileList list;
    // Prefix lengths run from 0 bytes up to the whole archive.
    std::string_view part(good.data(), n);
    ListZipEntriesInMemory(part, list);
    Extract(part, "doc.kml", text);
  }
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0xA5);
    TZipFileList list;
    ListZipEntriesInMemory(bad, list);
    Extract(bad, "doc.kml", text);
  }
}

TEST(InflateStream, ResultsAndLimits) {
  const std::string text = KmlText(10000);
  const std::string packed = Deflate(text);
  std::string out;
  // Result 0 means the data inflated completely within the limit. Result 1 covers a limit one byte
  // too small, truncated data and garbage alike, and empty input with limit 0 succeeds with out
  // empty.
  EXPECT_EQ(InflateStream(packed, out, text.size()), 0);
  EXPECT_EQ(out, text);
  EXPECT_EQ(InflateStream(packed, out, text.size() - 1), 1);
  EXPECT_EQ(InflateStream(packed.substr(0, packed.size() / 2), out, text.size()), 1);
  EXPECT_EQ(InflateStream("\xFF\xFF\xFF\xFF garbage", out, 1000), 1);
  EXPECT_EQ(InflateStream("", out, 0), 0);
  EXPECT_TRUE(out.empty());
  // A generous limit reserves nothing up front: what is kept follows what was produced.
  EXPECT_EQ(InflateStream(packed, out, UINT64_MAX), 0);
  EXPECT_EQ(out, text);
  EXPECT_LT(out.capacity(), 4 * text.size());
  // Blanks compress about a thousand to one; the limit holds across many output chunks.
  const std::string blanks(3 << 20, ' ');
  const std::string packedBlanks = Deflate(blanks);
  // 3 << 20 is 3,145,728 blanks. A limit one byte under that fails and leaves out cleared, even
  // though the overrun comes only after many output chunks.
  EXPECT_EQ(InflateStream(packedBlanks, out, blanks.size() - 1), 1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(InflateStream(packedBlanks, out, blanks.size()), 0);
  EXPECT_EQ(out.size(), blanks.size());

  EXPECT_TRUE(CheckStreamCrc(text, CalcCrc32(text)));
  EXPECT_FALSE(CheckStreamCrc(text, CalcCrc32(text) ^ 1));
  std::istringstream in(text);
  in.seekg(50);
  // The stream form checks from the start regardless of the stream's position, and afterwards
  // leaves it at 0.
  EXPECT_TRUE(CheckStreamCrc(in, CalcCrc32(text)));
  EXPECT_EQ(in.tellg(), 0);
}

// The file-based entry points throw runtime_error when the archive cannot be opened, instead of
// returning a code.
TEST(UnzipEntry, MissingArchiveThrows) {
  TZipFileList list;
  std::string data;
  uint32_t crc;
  EXPECT_THROW(ListZipEntries("/nonexistent/x.kmz", list), std::runtime_error);
  EXPECT_THROW(UnzipEntryToStream("/nonexistent/x.kmz", "doc.kml", data, crc), std::runtime_error);
}

}  // namespace
