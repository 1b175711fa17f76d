#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "declaredencodings.h"
#include "formats/frame.h"
#include "platform/ansitext.h"
#include "testutil.h"

namespace {

std::string EncodingsFolder() { return std::filesystem::path(TRACKMILL_ENCODINGS_DIR).lexically_normal().string(); }

// Bytes 0x80..0xFF of one of the standard's index files: the code point of each, 0 where the
// index has none. False when the file is missing or holds a line that is no entry.
bool ReadIndex(const std::string& Path, std::array<uint32_t, 128>& High) {
  High.fill(0);
  std::istringstream in(ReadFileBytes(Path));
  std::string line;
  size_t entries = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && *p == ' ') ++p;
    unsigned pointer = 0;
    uint32_t cp = 0;
    auto r = std::from_chars(p, end, pointer);
    if (r.ec != std::errc() || pointer >= 128 || end - r.ptr < 3 || std::string_view(r.ptr, 3) != "\t0x") return false;
    r = std::from_chars(r.ptr + 3, end, cp, 16);
    if (r.ec != std::errc() || cp == 0) return false;
    High[pointer] = cp;
    ++entries;
  }
  return entries > 0;
}

}  // namespace

TEST(Charset, DecodesByTheNamedSet) {
  for (const TDeclaredText& c : DeclaredTexts()) {
    SCOPED_TRACE(c.what);
    TCharsetDecoder d(c.charset);
    std::string out = "old";
    if (!c.utf8) {
      EXPECT_FALSE(d.Decode(c.bytes, out));
      EXPECT_EQ(out, "") << "a refused text leaves nothing";
      continue;
    }
    ASSERT_TRUE(d.Valid());
    EXPECT_TRUE(d.Decode(c.bytes, out));
    EXPECT_EQ(out, c.utf8);
  }
}

// Every byte of every single-byte encoding, strict and lenient, as the standard's index reads it.
TEST(Charset, SingleByteEncodingsReadAsTheStandardsIndexes) {
  const std::string folder = EncodingsFolder();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    GTEST_SKIP() << "the encoding indexes' folder " << folder << " is missing";
  std::vector<std::pair<std::string, std::string>> sets = {
      {"IBM866", "ibm866"},           {"ISO-8859-2", "iso-8859-2"},   {"ISO-8859-3", "iso-8859-3"},
      {"ISO-8859-4", "iso-8859-4"},   {"ISO-8859-5", "iso-8859-5"},   {"ISO-8859-6", "iso-8859-6"},
      {"ISO-8859-7", "iso-8859-7"},   {"ISO-8859-8", "iso-8859-8"},   {"ISO-8859-8-I", "iso-8859-8"},
      {"ISO-8859-10", "iso-8859-10"}, {"ISO-8859-13", "iso-8859-13"}, {"ISO-8859-14", "iso-8859-14"},
      {"ISO-8859-15", "iso-8859-15"}, {"ISO-8859-16", "iso-8859-16"}, {"KOI8-R", "koi8-r"},
      {"KOI8-U", "koi8-u"},           {"macintosh", "macintosh"},     {"windows-874", "windows-874"},
      {"windows-1250", "windows-1250"}, {"windows-1251", "windows-1251"}, {"windows-1253", "windows-1253"},
      {"windows-1254", "windows-1254"}, {"windows-1255", "windows-1255"}, {"windows-1256", "windows-1256"},
      {"windows-1257", "windows-1257"}, {"windows-1258", "windows-1258"}, {"x-mac-cyrillic", "x-mac-cyrillic"},
  };
  for (const char* name : Cp1252FamilyNames()) sets.emplace_back(name, "windows-1252");
  for (const auto& [name, index] : sets) {
    SCOPED_TRACE(name);
    std::array<uint32_t, 128> high;
    ASSERT_TRUE(ReadIndex(folder + "/index-" + index + ".txt", high)) << "index-" << index << ".txt";
    TCharsetDecoder d(name);
    ASSERT_TRUE(d.Valid());
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      const std::string bytes(1, static_cast<char>(b));
      std::string expected;
      if (high[b - 0x80]) AppendUtf8(expected, high[b - 0x80]);
      std::string out;
      EXPECT_EQ(d.Decode(bytes, out), !expected.empty()) << "byte 0x" << std::hex << b;
      EXPECT_EQ(out, expected) << "byte 0x" << std::hex << b;
      EXPECT_EQ(d.DecodeLenient(bytes), expected.empty() ? "\xEF\xBF\xBD" : expected) << "byte 0x" << std::hex << b;
    }
  }
}

// The committed tables are what the generator makes of the indexes, to the byte, whether it is
// told where to write or writes the committed header by default. The generator runs from a
// copy of its own in a scratch tree laid out as the repository and the folders beside it
// are, so that its default output is the scratch tree's header and not the committed one,
// and from a working folder elsewhere, so that a path taken from it would miss. Given a folder
// other than the default, with no default folder there, it reads the one it is given.
TEST(Charset, SingleByteTablesAreTheGeneratorsOutput) {
  namespace fs = std::filesystem;
  const std::string folder = EncodingsFolder();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) GTEST_SKIP() << "the encoding indexes' folder " << folder << " is missing";
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string source = TRACKMILL_SOURCE_DIR;
  const std::string committed = ReadFileBytes(source + "/src/platform/singlebytetables.h");
  ASSERT_FALSE(committed.empty());
  const struct {
    const char* what;
    bool folder, output;  // the arguments given
    const char* indexFolder;  // in the scratch tree
  } cases[] = {
      {"both arguments", true, true, "shared/encodings"},
      {"the index folder alone", true, false, "shared/encodings"},
      {"an index folder other than the default, alone", true, false, "elsewhere/indexes"},
      {"no argument", false, false, "shared/encodings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const fs::path root = dir.path();
    const fs::path repo = root / "main", indexes = root / c.indexFolder, work = root / "work";
    for (const fs::path& p : {repo / "tools", repo / "src" / "platform", indexes, work}) fs::create_directories(p);
    fs::copy_file(source + "/tools/make-singlebyte-tables.py", repo / "tools" / "make-singlebyte-tables.py");
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("index-") && name.ends_with(".txt")) fs::copy_file(e.path(), indexes / name);
    }
    const std::string made = c.output ? dir.file("made.h") : (repo / "src" / "platform" / "singlebytetables.h").string();
    std::string command = "cd '" + work.string() + "' && python3 '" + (repo / "tools").string() +
                          "/make-singlebyte-tables.py'";
    if (c.folder) command += " '" + indexes.string() + "'";
    if (c.output) command += " '" + made + "'";
    if (std::system((command + " >/dev/null").c_str()) != 0) {
      ADD_FAILURE() << command;
      continue;
    }
    const std::string output = ReadFileBytes(made);
    // Not compared as text: a failure would print both headers whole.
    const size_t first = std::mismatch(output.begin(), output.end(), committed.begin(), committed.end()).first -
                         output.begin();
    EXPECT_TRUE(output == committed) << "the generator's output (" << output.size() << " bytes) and the committed "
                                     << "header (" << committed.size() << ") differ from byte " << first << " on";
  }
}

TEST(Charset, NamesAreMatchedAsBrowsersMatchThem) {
  struct {
    const char* name;
    const char* standard;
  } cases[] = {
      {"Latin-1", "windows-1252"}, {"ISO8859_1", "windows-1252"}, {"ANSI_X3.4-1968", "windows-1252"},
      {"x-mac-roman", "macintosh"},  {"UTF8", "UTF-8"},            {"ucs-2", "UTF-16LE"},
      {"GB2312", "GBK"},             {"CP-437", ""},                {"x-no-such-charset", ""},
      {"UTF.8", "UTF-8"},            {"ANSI_X34-1968", "windows-1252"}, {"cyrillic", "ISO-8859-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardCharset(c.name), std::string(c.standard)) << c.name;
}

// Text longer than one round of iconv's buffer comes out whole.
TEST(Charset, LongTextIsDecodedWhole) {
  std::string bytes, expected;
  for (int i = 0; i < 10000; ++i) {  // three UTF-8 bytes for two, well over 16 KiB
    bytes += "\x82\xA0";
    expected += "\xE3\x81\x82";
  }
  std::string out;
  TCharsetDecoder d("Shift_JIS");
  ASSERT_TRUE(d.Decode(bytes + "z", out));
  EXPECT_EQ(out, expected + "z");
  EXPECT_EQ(d.DecodeLenient(bytes), expected);
}

// One decoder serves many texts: a text that breaks off in another shift state leaves the
// next one reading from the initial state.
TEST(Charset, EveryTextStartsInTheInitialShiftState) {
  TCharsetDecoder jis("ISO-2022-JP");
  std::string out;
  EXPECT_FALSE(jis.Decode("\x1B$B\x24", out));  // into JIS X 0208, then a cut character
  ASSERT_TRUE(jis.Decode("AB", out));
  EXPECT_EQ(out, "AB");
  EXPECT_EQ(jis.DecodeLenient("\x1B$B\x24"), "\xEF\xBF\xBD");
  EXPECT_EQ(jis.DecodeLenient("AB"), "AB");
  ASSERT_TRUE(jis.Decode("\x1B$B\x24\x22\x1B(BA", out));
  EXPECT_EQ(out, "\xE3\x81\x82" "A");
}

TEST(Charset, CodePagesOfBinaryFilesAreLenient) {
  EXPECT_EQ(TCharsetDecoder::ForCodePage(1253).DecodeLenient("a\xAA\xC1"), "a\xEF\xBF\xBD\xCE\x91");
  EXPECT_EQ(TCharsetDecoder::ForCodePage(1252).DecodeLenient("\x80"), "€");
  EXPECT_EQ(TCharsetDecoder::ForCodePage(65001).DecodeLenient("Caf\xC3\xA9"), "Café");
  EXPECT_EQ(TCharsetDecoder::ForCodePage(65001).DecodeLenient("Caf\xE9"), "Café");  // not UTF-8 after all
  for (unsigned cp : {1250u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u})
    EXPECT_TRUE(TCharsetDecoder::ForCodePage(cp).Valid()) << cp;
  for (unsigned cp : {0u, 437u, 1249u, 1259u, 65000u})
    EXPECT_FALSE(TCharsetDecoder::ForCodePage(cp).Valid()) << cp;
  // One decoder serves many texts: a cut sequence in one leaves nothing behind for the next.
  TCharsetDecoder sj("SHIFT_JIS");
  EXPECT_EQ(sj.DecodeLenient("\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(sj.DecodeLenient("\x82\xA0"), "あ");
}

// A decoder handed on reads by the same set; the one it came from is left with nothing to read
// by or to close.
TEST(Charset, AMovedDecoderKeepsItsSet) {
  const struct {
    const char* name;
    std::string bytes, text;
  } cases[] = {
      {"ISO-8859-5", "\xB0\xEF", "Ая"},   // a table
      {"Shift_JIS", "\x82\xA0", "あ"},     // iconv
      {"UTF-8", "Caf\xC3\xA9", "Café"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCharsetDecoder from(c.name);
    TCharsetDecoder to(std::move(from));
    ASSERT_TRUE(to.Valid());
    std::string out;
    EXPECT_TRUE(to.Decode(c.bytes, out));
    EXPECT_EQ(out, c.text);
    EXPECT_FALSE(from.Valid());
  }
}

TEST(Charset, WideText) {
  const auto le32 = [](std::initializer_list<uint32_t> units) {
    std::string b;
    for (uint32_t u : units)
      for (int k = 0; k < 4; ++k) b += static_cast<char>(u >> (8 * k));
    return b;
  };
  std::string out;
  ASSERT_TRUE(WideToUtf8(le32({0x41, 0x10FFFF}), 4, false, out));
  EXPECT_EQ(out, "A\xF4\x8F\xBF\xBF");
  ASSERT_TRUE(WideToUtf8(std::string("\xD8\x3D\xDE\x00", 4), 2, true, out));
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  struct {
    const char* what;
    std::string bytes;
    size_t unit;
  } refused[] = {
      {"UTF-32 past U+10FFFF", le32({0x41, 0x110000}), 4},
      {"UTF-32 with the top bit set", le32({0xFFFFFFFF}), 4},
      {"UTF-32 surrogate", le32({0xD800}), 4},
      {"UTF-16 lone high surrogate", std::string("\x3D\xD8" "A\0", 4), 2},
      {"UTF-16 lone low surrogate", std::string("\x00\xDC", 2), 2},
      {"cut code unit", std::string("A\0\0", 3), 4},
  };
  for (const auto& c : refused) EXPECT_FALSE(WideToUtf8(c.bytes, c.unit, false, out)) << c.what;
}

TEST(Position, FiniteAndWithinTheGlobe) {
  struct Case {
    const char* lat;
    const char* lon;
    bool valid;
  } cases[] = {
      {"51.5", "-0.12", true}, {"90", "180", true},   {"-90", "-180", true}, {"90.000001", "0", false},
      {"0", "-180.5", false},  {"-105", "12", false}, {"12", "541", false},  {"nan", "0", false},
      {"0", "inf", false},     {"1e400", "0", false}, {"", "0", false},      {"x", "0", false},
  };
  for (const Case& c : cases) {
    TCoord p;
    p.Lat = c.lat;
    p.Lon = c.lon;
    EXPECT_EQ(HasValidPosition(p), c.valid) << c.lat << "," << c.lon;
  }
  EXPECT_FALSE(IsValidPosition(std::numeric_limits<double>::quiet_NaN(), 0));
  EXPECT_FALSE(IsValidPosition(0, std::numeric_limits<double>::infinity()));
}
