#include "formats/formats.h"
#include "formats/formatfixture.h"
#include "ui/openlogic.h"

namespace {

// A plain GPI file: signature, header, one group record with the given POIs inside.
Bytes Header(int32_t Skip = 4, int16_t F = 1) {
  Bytes b;
  b.zeros(8).raw("GRMREC00").i32(0x20b3614f).i16(0).text16("my.gpi").i32(1).i32(Skip).zeros(Skip > 0 ? Skip : 0);
  b.i16(9).i16(F).i32(0).i32(0);
  if (F != 0) b.i32(13);
  b.i16(0x4e45).text16("My points");
  return b;
}

// A file of the newer version: "GRMREC01", the header's code page in the block its length
// passes over, and, when Flagged, a first record with a main part, which moves the
// signature to offset 12 and the header to offset 20.
Bytes NewerHeader(uint16_t CodePage, bool Flagged) {
  Bytes block;
  block.raw(std::string("POI\0\0\0" "01", 8)).i16(static_cast<int16_t>(CodePage)).zeros(2);
  Bytes h;
  h.raw("GRMREC01").i32(0x20b3614f).i16(0).text16("my.gpi").i32(1).i32(static_cast<int32_t>(block.size())).add(block);
  h.i16(9).i16(1).i32(0).i32(0).i32(13).i16(0x4e45).text16("My points");
  Bytes b;
  if (Flagged)
    b.i16(0).i16(8).i32(static_cast<int32_t>(h.size()) + 4).i32(static_cast<int32_t>(h.size()));
  else
    b.i16(0).i16(0).i32(static_cast<int32_t>(h.size()));
  return b.add(h);
}

Bytes Group(const Bytes& Body, int32_t Main = 23, int16_t Type = 8) {
  Bytes b;
  b.i16(Type).i16(8).i32(Main + 4 + static_cast<int32_t>(Body.size())).i32(Main).zeros(Main > 0 ? Main : 0);
  return b.add(Body);
}

Bytes Description(const std::string& Text) {
  Bytes b;
  return b.i32(10).i32(static_cast<int32_t>(Text.size()) + 8).i32(static_cast<int32_t>(Text.size()) + 4)
      .i16(0x4e45).text16(Text);
}

Bytes Poi(int32_t Lat, int32_t Lon, const std::string& Name, const Bytes& Subs = {}, int32_t LenDelta = 0) {
  Bytes main;
  main.i32(Lat).i32(Lon).u8(1).u8(0).u8(1).i32(static_cast<int32_t>(Name.size()) + 4).i16(0x4e45).text16(Name);
  Bytes b;
  b.i16(2).i16(8).i32(static_cast<int32_t>(main.size() + Subs.size()) + LenDelta)
      .i32(static_cast<int32_t>(main.size()));
  return b.add(main).add(Subs);
}

Bytes EndRecord() {
  Bytes b;
  return b.i16(-1).i16(0).i32(0);
}

class GpiTest : public FormatFixture {
 protected:
  int Read(const Bytes& File) {
    WriteFileBytes(dir.file("in.gpi"), File.b);
    return ReadGpiFile(dir.file("in.gpi"));
  }
};

TEST_F(GpiTest, PoiPositionsNamesAndDescriptions) {
  Bytes subs;
  subs.i32(4).zeros(6).add(Description("first")).i32(3).i32(5).raw("12345").add(Description("second"));
  Bytes body;
  body.add(Poi(536870912, -1073741824, " Blank name ", subs))
      .add(Poi(0, 0, ""))
      .add(Poi(0x1e2df706, static_cast<int32_t>(0xcd6cd4ab), "ROAD", Description("ROAD CROSSING")));
  ASSERT_EQ(Read(Bytes(Header()).add(Group(body)).add(EndRecord())), 1);
  std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0]->Name, " Blank name ");
  EXPECT_EQ(p[0]->Coord.Lat, "45");
  EXPECT_EQ(p[0]->Coord.Lon, "-90");
  EXPECT_EQ(p[0]->Coord.Ele, "0");
  EXPECT_EQ(p[0]->Description, "second");  // the last description wins
  EXPECT_EQ(p[1]->Name, "");
  EXPECT_EQ(p[1]->Coord.Lat, "0");
  EXPECT_EQ(p[1]->Description, "");
  EXPECT_EQ(p[2]->Coord.Lat, "42.4399929307401");
  EXPECT_EQ(p[2]->Coord.Lon, "-71.1209249217063");
  EXPECT_EQ(FileInfo.Format, "Garmin Point of Interest");
  EXPECT_EQ(FileInfo.InternalType, "GRMREC00");
}

TEST_F(GpiTest, Signatures) {
  ASSERT_EQ(Read(Bytes(Header()).add(Group(Poi(0, 0, "keep")))), 1);
  const std::vector<std::string> before = InputTexts();

  Bytes enc = Header();
  enc.b.replace(8, 8, "GRMREC01");
  EXPECT_EQ(Read(enc), rrNotSupported);
  EXPECT_EQ(FileInfo.InternalType, "GRMREC01");
  EXPECT_EQ(OpenMessage(11, rrNotSupported, "x.gpi"), "Encrypted file");

  Bytes at12;
  at12.zeros(12).raw("GRMREC01").zeros(40);
  EXPECT_EQ(Read(at12), rrNotSupported);
  Bytes plainAt12;
  plainAt12.zeros(12).raw("GRMREC00").zeros(40);
  EXPECT_EQ(Read(plainAt12), rrUnknownFormat);
  EXPECT_EQ(Read(Bytes().raw("GRM")), rrUnknownFormat);
  EXPECT_EQ(InputTexts(), before);
}

TEST_F(GpiTest, NewerVersionIsPlainUnlessItsCodePageSaysOtherwise) {
  const std::string cafe = "Caf\xC3\xA9";
  const Bytes body = Group(Bytes(Poi(536870912, -1073741824, "a")).add(Poi(0, 0, cafe, Description(cafe))));
  const struct {
    uint16_t codePage;
    bool flagged;
    int rc;
  } cases[] = {
      {1252, true, 1},  {65001, true, 1},           {1250, false, 1},        {1258, true, 1},
      {0, true, rrNotSupported},                    {1249, false, rrNotSupported},
      {1259, true, rrNotSupported},                 {65000, true, rrNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << (c.flagged ? " flagged" : " plain"));
    ASSERT_EQ(Read(Bytes(NewerHeader(c.codePage, c.flagged)).add(body).add(EndRecord())), c.rc);
    EXPECT_EQ(FileInfo.InternalType, "GRMREC01");
    if (c.rc != 1) continue;
    std::vector<PGeoItem> p = InputPoints();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->Coord.Lat, "45");
    EXPECT_EQ(p[0]->Coord.Lon, "-90");
    EXPECT_EQ(p[1]->Name, cafe);  // UTF-8 text stays as it is
    EXPECT_EQ(p[1]->Description, cafe);
  }
  // A header too short to hold a code page is no plain file.
  Bytes cut = NewerHeader(1252, true);
  cut.b.resize(40);
  EXPECT_EQ(Read(cut), rrNotSupported);
}

TEST_F(GpiTest, HeaderVariantsAndEmptyFile) {
  // Without the optional field, with a longer skip, and with no group record at all.
  ASSERT_EQ(Read(Bytes(Header(0, 0)).add(Poi(0, 0, "a"))), 1);
  EXPECT_EQ(InputPoints().size(), 1u);
  ASSERT_EQ(Read(Bytes(Header(100)).add(Group(Poi(0, 0, "b"))).add(Group(Poi(0, 0, "c")))), 1);
  ASSERT_EQ(InputPoints().size(), 2u);  // POIs of a second group are found too
  EXPECT_EQ(InputPoints()[1]->Name, "c");
  // A flagged group record of another type holds its POIs the same way.
  ASSERT_EQ(Read(Bytes(Header()).add(Group(Poi(0, 0, "d"), 23, 9)).add(Group(Poi(0, 0, "e"), 23, 7))), 1);
  ASSERT_EQ(InputPoints().size(), 2u);
  EXPECT_EQ(InputPoints()[0]->Name, "d");
  EXPECT_EQ(InputPoints()[1]->Name, "e");
  ASSERT_EQ(Read(Header()), 1);
  EXPECT_TRUE(InputPoints().empty());
  EXPECT_EQ(InputTexts()[1], "Waypoints");
}

TEST_F(GpiTest, RecordsArePassedOverByTheirLength) {
  Bytes other;  // a record of another type, without a main part
  other.i16(5).i16(0).i32(6).raw(std::string("\x02\x00\x08\x00\x00\x00", 6));
  Bytes junk;  // sub-record bytes that are no known tag, inside the POI's length
  junk.i32(77).raw(std::string("\x03\x00\x00\x00\xff\xff", 6));
  Bytes body;
  body.add(Poi(0, 0, "a", junk)).add(other).add(Poi(0, 0, "b"));
  ASSERT_EQ(Read(Bytes(Header()).add(Group(body)).add(EndRecord())), 1);
  std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1]->Name, "b");
}

TEST_F(GpiTest, DamagedLengthsAreInvalidNotEndless) {
  Bytes backTag;
  backTag.i32(3).i32(-12);
  Bytes negativeOther;
  negativeOther.i16(5).i16(0).i32(-8);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"negative header skip", Bytes(Header(-20))},
      {"group main part below 16", Bytes(Header()).add(Group(Poi(0, 0, "a"), 8))},
      {"negative POI length", Bytes(Header()).add(Group(Poi(0, 0, "a", {}, -100)))},
      {"sub-record length backwards", Bytes(Header()).add(Group(Poi(0, 0, "a", backTag)))},
      {"record length backwards", Bytes(Header()).add(Group(Bytes(negativeOther).add(Poi(0, 0, "a"))))},
      {"header cut short", Bytes().add(Header()).raw("").zeros(0)},
  };
  for (const auto& c : cases) {
    Bytes f = c.file;
    if (std::string(c.what) == "header cut short") f.b.resize(30);
    EXPECT_EQ(Read(f), rrInvalidFile) << c.what;
  }
}

TEST_F(GpiTest, EndOfFileInsideARecord) {
  // A POI whose sub-records run past the end is still taken; a cut main part is not.
  Bytes cutSubs = Bytes(Header()).add(Group(Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b", Description("long text")))));
  cutSubs.b.resize(cutSubs.size() - 4);
  ASSERT_EQ(Read(cutSubs), 1);
  std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1]->Name, "b");
  EXPECT_EQ(p[1]->Description, "");

  Bytes cutMain = Bytes(Header()).add(Group(Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b"))));
  cutMain.b.resize(cutMain.size() - 3);
  ASSERT_EQ(Read(cutMain), 1);
  ASSERT_EQ(InputPoints().size(), 1u);
  EXPECT_EQ(InputPoints()[0]->Name, "a");

  Bytes stray = Bytes(Header()).add(Group(Poi(0, 0, "a"))).raw("\x01");
  ASSERT_EQ(Read(stray), 1);
  EXPECT_EQ(InputPoints().size(), 1u);
}

TEST_F(GpiTest, SampleFiles) {
  SAMPLE_OR_SKIP(a, "garmin_gpi.gpi");
  SAMPLE_OR_SKIP(b, "gpi_ext-sample.gpi");
  ASSERT_EQ(ReadGpiFile(a), 1);
  std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 86u);
  EXPECT_EQ(p[0]->Name, "5058ROAD");
  EXPECT_EQ(p[0]->Description, "ROAD CROSSING");
  EXPECT_EQ(p[0]->Coord.Lat, "42.4399929307401");
  EXPECT_EQ(p[0]->Coord.Lon, "-71.1209249217063");
  EXPECT_EQ(p[85]->Name, "SOAPBOX");
  EXPECT_EQ(p[85]->Description, "Soap Box Derby Track");

  // The same file in the newer version's layouts reads the same; with a code page that
  // no text is written in, it is taken for encrypted.
  const std::string plain = ReadFileBytes(a);
  ASSERT_EQ(plain.substr(0x2c, 4), std::string("00\xE4\x04", 4));  // version digits, 1252
  const struct {
    const char* what;
    bool flagged;
    const char* codePage;
    int rc;
  } variants[] = {
      {"flagged first record", true, "\xE4\x04", 1},
      {"flagged, UTF-8", true, "\xE9\xFD", 1},
      {"same layout", false, "\xE4\x04", 1},
      {"code page 0", true, "\x00\x00", rrNotSupported},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.what);
    std::string newer = plain;
    newer.replace(8, 8, "GRMREC01");
    newer.replace(0x2c, 4, std::string("01", 2) + std::string(v.codePage, 2));
    if (v.flagged) newer = std::string("\0\0\x08\0\x16\0\0\0\x16\0\0\0", 12) + newer.substr(8);
    ASSERT_EQ(Read(Bytes().raw(newer)), v.rc);
    if (v.rc != 1) continue;
    std::vector<PGeoItem> q = InputPoints();
    ASSERT_EQ(q.size(), 86u);
    EXPECT_EQ(q[0]->Name, "5058ROAD");
    EXPECT_EQ(q[0]->Coord.Lat, "42.4399929307401");
    EXPECT_EQ(q[85]->Description, "Soap Box Derby Track");
  }

  ASSERT_EQ(ReadGpiFile(b), 1);
  p = InputPoints();
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[1]->Name, "Altenburg-Umgehung");
  EXPECT_EQ(p[1]->Description, "! constructed waypoint !");
  EXPECT_NEAR(std::stod(p[1]->Coord.Lat), 50.96495498903096, 1e-12);
  EXPECT_NEAR(std::stod(p[1]->Coord.Lon), 12.435918934643269, 1e-12);
  EXPECT_EQ(p[8]->Name, "NARVA");
  EXPECT_EQ(p[8]->Description, "Start");
}

}  // namespace
