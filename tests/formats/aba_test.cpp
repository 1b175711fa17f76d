#include "formats/formats.h"
#include "formats/formatfixture.h"
#include "ui/openlogic.h"

namespace {

Bytes Head(int32_t Labels = 2, uint16_t M = 3) {
  Bytes b;
  b.raw(std::string("\x00\x01\x42\x41", 4)).bstr("C:\\Palm\\address.aba").bstr("").i32(7).i32(Labels);
  for (int32_t i = 0; i < Labels; ++i) b.i32(i).i32(1).i32(2).bstr("Label").bstr("Other");
  b.zeros(20).i16(static_cast<int16_t>(M));
  for (int i = 0; i < M; ++i) b.i16(static_cast<int16_t>(i));
  return b.i32(0);
}

// One address record: name candidates T1, T2, T4 and the note T19; other texts are filler.
Bytes Address(const std::string& T1, const std::string& T2, const std::string& T4, const std::string& Note) {
  Bytes b;
  b.zeros(32).bstr(T1).zeros(8).bstr(T2).zeros(8).bstr("company").zeros(8).bstr(T4);
  for (int i = 0; i < 5; ++i) b.zeros(16).bstr("phone");
  for (int i = 0; i < 6; ++i) b.zeros(8).bstr("street");
  b.zeros(24).bstr("custom");
  b.zeros(8).bstr("x").zeros(8).bstr("garmin 20000000 C0000000").zeros(8).bstr(Note);
  return b.zeros(8);
}

class AbaTest : public FormatFixture {
 protected:
  int Read(const Bytes& File) {
    WriteFileBytes(dir.file("in.aba"), File.b);
    return ReadAbaFile(dir.file("in.aba"));
  }
};

TEST_F(AbaTest, GarminNotes) {
  const struct {
    std::string note;
    const char* lat;  // nullptr: no waypoint
    const char* lon;
  } cases[] = {
      {"garmin 20000000 C0000000", "45", "-90"},
      {"GARMIN 20000000 C0000000 home", "45", "-90"},
      {"  garmin 20000000 c0000000\r\n", "45", "-90"},  // the note is trimmed
      {"garmin 123456789 0", "49.5999999437481", "0"},  // only the last eight digits count
      {"garmin FFFFFFFF 1", "-8.38190317153931E-8", "8.38190317153931E-8"},
      {"garmin xyz 10", "0", "1.34110450744629E-6"},
      {"garmin 40000000 80000000", "90", "-180"},
      {"garmin C0000000 7FFFFFFF", "-90", "179.999999916181"},
      {"garmin 40000001 0", nullptr, nullptr},  // semicircles beyond the poles
      {"garmin A0000000 0", nullptr, nullptr},
      {"garmin  20000000 C0000000", nullptr, nullptr},  // two blanks: empty latitude
      {"garmin 20000000", nullptr, nullptr},
      {"garmin", nullptr, nullptr},
      {"garminx 20000000 C0000000", nullptr, nullptr},
      {"Call back on Monday", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ClearInput();
    ASSERT_EQ(Read(Bytes(Head()).add(Address("Name", "", "", c.note))), 1) << c.note;
    std::vector<PGeoItem> p = InputPoints();
    if (!c.lat) {
      EXPECT_TRUE(p.empty()) << c.note;
      continue;
    }
    ASSERT_EQ(p.size(), 1u) << c.note;
    EXPECT_EQ(p[0]->Coord.Lat, c.lat) << c.note;
    EXPECT_EQ(p[0]->Coord.Lon, c.lon) << c.note;
    EXPECT_EQ(p[0]->Coord.Ele, "0");
    EXPECT_EQ(p[0]->Description, "");
  }
}

TEST_F(AbaTest, NamesAndNumbering) {
  const std::string g = "garmin 20000000 C0000000";
  Bytes f = Head(0, 0);
  f.add(Address("", "", "", "no position"))  // counts for the numbering
      .add(Address(" First ", "Smith", "Acme", g))
      .add(Address("", "", "", g))
      .add(Address("", "Smith", "Acme", g))
      .add(Address("", "", "Acme", g))
      .add(Address("M\xfcller", "", "", g));
  ASSERT_EQ(Read(f), 1);
  std::vector<std::string> names;
  for (PGeoItem p : InputPoints()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{" First ", "Point3", "Smith", "Acme", "M\xc3\xbcller"}));
  EXPECT_EQ(FileInfo.Format, "Palm Address Book");
  EXPECT_EQ(FileInfo.InternalType, "");
}

TEST_F(AbaTest, HeadOnlyAndWrongMagic) {
  ASSERT_EQ(Read(Head()), 1);
  EXPECT_TRUE(InputPoints().empty());
  EXPECT_EQ(InputTexts()[1], "Waypoints");
  const std::vector<std::string> before = InputTexts();
  Bytes wrong = Bytes(Head()).add(Address("A", "", "", "garmin 1 1"));
  wrong.b[0] = 1;
  EXPECT_EQ(Read(wrong), rrUnknownFormat);
  EXPECT_EQ(Read(Bytes().raw("AB")), rrUnknownFormat);
  EXPECT_EQ(OpenMessage(12, rrUnknownFormat, "x.aba"), "Unknown file format");
  EXPECT_EQ(InputTexts(), before);
}

TEST_F(AbaTest, HeadCountsBeyondTheEndAreInvalid) {
  Bytes hugeLabels;
  hugeLabels.raw(std::string("\x00\x01\x42\x41", 4)).bstr("").bstr("").i32(0).i32(0x7fffffff).zeros(64);
  Bytes hugeM = Head(0, 0);
  hugeM.b.resize(hugeM.size() - 6);
  hugeM.i16(-1).i32(0);  // 65535 entries announced, none there
  const std::pair<const char*, const Bytes*> cases[] = {{"label count", &hugeLabels}, {"entry count", &hugeM}};
  for (const auto& [what, f] : cases) EXPECT_EQ(Read(*f), rrInvalidFile) << what;
}

TEST_F(AbaTest, ARecordCutByTheEndOfTheFileIsTheLastOneRead) {
  const Bytes keep = Bytes(Head()).add(Address("Keep", "", "", "garmin 20000000 C0000000"));
  const Bytes cut = Address("Cut", "", "", "garmin 20000000 C0000000");
  const struct {
    const char* what;
    size_t cutSize;  // bytes of the second record left in the file
    std::vector<std::string> names;
  } cases[] = {
      {"after its note", cut.size() - 4, {"Keep", "Cut"}},
      {"inside its note", cut.size() - 20, {"Keep"}},
      {"inside its first ints", 10, {"Keep"}},
      {"inside its first text", 34, {"Keep"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = keep;
    f.raw(cut.b.substr(0, c.cutSize));
    ASSERT_EQ(Read(f), rrOk);
    std::vector<std::string> names;
    for (PGeoItem p : InputPoints()) names.push_back(p->Name);
    EXPECT_EQ(names, c.names);
  }
  // A text whose length runs past the end allocates no more than the file holds.
  Bytes cutString = keep;
  cutString.zeros(32).u8(200).raw("short");
  ASSERT_EQ(Read(cutString), rrOk);
  EXPECT_EQ(InputPoints().size(), 1u);
}

}  // namespace
