#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <pugixml.hpp>

#include "formats/formats.h"
#include "formats/formatfixture.h"
#include "platform/xmlchars.h"
#include "ui/openlogic.h"

namespace {

// A record: Type, Flags, Len, and with a main part (Flagged) the part's length; the Nested
// records follow the main part, inside the record's length.
Bytes Record(int16_t Type, const Bytes& Main, const Bytes& Nested = {}, bool Flagged = true) {
  Bytes b;
  b.i16(Type).i16(Flagged ? 8 : 0).i32(static_cast<int32_t>(Main.size() + Nested.size()));
  if (Flagged) b.i32(static_cast<int32_t>(Main.size()));
  return b.add(Main).add(Nested);
}

// The header as real files have it: the signature record and the record naming the code
// page. The newer version's files give both a main part with records nested after it, which
// moves the signature to offset 12.
Bytes Header(const char* Version = "00", uint16_t CodePage = 1252, bool Flagged = false) {
  Bytes sig, poi, unknown;
  sig.raw("GRMREC").raw(Version).i32(0x20b3614f).i16(0).text16("my.gpi");
  poi.raw(std::string("POI\0\0\0", 6)).raw(Version).i16(static_cast<int16_t>(CodePage)).i16(17);
  if (!Flagged) return Record(0, sig, {}, false).add(Record(1, poi, {}, false));
  return Record(0, sig, Record(15, unknown.raw("\xa4\x05\x20\x00\x00"), {}, false))
      .add(Record(1, poi, Record(17, Bytes().i32(4).zeros(20), {}, false)));
}

// A POI list (type 8): a main part of Main bytes, then its POIs.
Bytes PoiList(const Bytes& Pois, int32_t Main = 23) {
  Bytes b;
  b.i16(8).i16(8).i32(Main + static_cast<int32_t>(Pois.size())).i32(Main).zeros(Main > 0 ? Main : 0);
  return b.add(Pois);
}

// A text block: its length, then each text after a language code of its own.
Bytes Block(const std::vector<std::string>& Texts) {
  static const char* const kLanguages[] = {"EN", "RU", "DE"};
  Bytes entries;
  for (size_t i = 0; i < Texts.size(); ++i) entries.raw(kLanguages[i % 3]).text16(Texts[i]);
  return Bytes().i32(static_cast<int32_t>(entries.size())).add(entries);
}

// A group: its name, then a POI list holding the POIs, all in its main part; the records
// nested after the main part describe the group.
Bytes Group(const Bytes& Pois, const std::vector<std::string>& Names = {"My points"}, bool Flagged = true) {
  Bytes main = Block(Names).add(PoiList(Pois));
  if (!Flagged) return Record(9, main, {}, false);
  return Record(9, main, Record(7, Bytes().zeros(13), Record(4, Bytes().zeros(2), {}, false)));
}

// The text records of a POI: type 10 holds the description; type 14, in files of the newer
// version, a note after one byte. Texts after the first are the same text in other languages.
Bytes Description(const std::string& Text, std::vector<std::string> Others = {}) {
  Others.insert(Others.begin(), Text);
  return Record(10, Block(Others), {}, false);
}
Bytes Note(const std::string& Text, std::vector<std::string> Others = {}) {
  Others.insert(Others.begin(), Text);
  return Record(14, Bytes().u8(5).add(Block(Others)), {}, false);
}

// A POI whose main part ends with the given name block.
Bytes PoiNamed(int32_t Lat, int32_t Lon, const Bytes& Name, const Bytes& Subs = {}, int32_t LenDelta = 0) {
  Bytes main;
  main.i32(Lat).i32(Lon).u8(1).u8(0).u8(1).add(Name);
  Bytes b;
  b.i16(2).i16(8).i32(static_cast<int32_t>(main.size() + Subs.size()) + LenDelta)
      .i32(static_cast<int32_t>(main.size()));
  return b.add(main).add(Subs);
}

Bytes Poi(int32_t Lat, int32_t Lon, const std::string& Name, const Bytes& Subs = {}, int32_t LenDelta = 0) {
  return PoiNamed(Lat, Lon, Block({Name}), Subs, LenDelta);
}

// A record, first in Rec, whose length is Len, whatever its parts hold.
Bytes WithLength(Bytes Rec, int32_t Len) {
  Rec.b.replace(4, 4, Bytes().i32(Len).b);
  return Rec;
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
  subs.i32(4).i32(2).zeros(2).add(Description("first")).i32(3).i32(5).raw("12345").add(Description("second"));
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

TEST_F(GpiTest, PoisWithoutAPositionAreNotMade) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    int32_t lat, lon;
    const char* wantLat;  // nullptr: no point
    const char* wantLon;
  } cases[] = {
      {0x50000000, 0, nullptr, nullptr},  // 112.5 degrees
      {kMin, 0, nullptr, nullptr},        // -180 degrees
      {-0x40000001, 5, nullptr, nullptr},
      {0x40000000, kMin, "90", "-180"},
      {-0x40000000, 0x7fffffff, "-90", "179.999999916181"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
    ASSERT_EQ(Read(Bytes(Header()).add(Group(Bytes(Poi(c.lat, c.lon, "x")).add(Poi(0, 0, "next"))))), 1);
    std::vector<PGeoItem> p = InputPoints();
    ASSERT_EQ(p.size(), c.wantLat ? 2u : 1u);
    EXPECT_EQ(p.back()->Name, "next");
    if (!c.wantLat) continue;
    EXPECT_EQ(p[0]->Coord.Lat, c.wantLat);
    EXPECT_EQ(p[0]->Coord.Lon, c.wantLon);
  }
}

TEST_F(GpiTest, Signatures) {
  ASSERT_EQ(Read(Bytes(Header()).add(Group(Poi(0, 0, "keep")))), 1);
  const std::vector<std::string> before = InputTexts();

  EXPECT_EQ(Read(Bytes(Header("01", 0)).add(Group(Poi(0, 0, "a")))), rrNotSupported);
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

// The code page in the header decides whether the newer version is plain, and how the texts
// of either version are read.
TEST_F(GpiTest, CodePages) {
  const std::string moscow1251 = "\xcc\xee\xf1\xea\xe2\xe0", moscow = "Москва";
  const struct {
    const char* version;
    uint16_t codePage;
    bool flagged;
    std::string text, want;
    int rc;
  } cases[] = {
      {"01", 1252, true, "Caf\xe9", "Café", 1},
      {"01", 1252, false, "Caf\xe9", "Café", 1},
      {"01", 1251, true, moscow1251, moscow, 1},
      {"01", 65001, true, moscow, moscow, 1},
      {"01", 1250, true, "\xb9", "ą", 1},
      {"01", 1258, true, "a", "a", 1},
      {"00", 1251, false, moscow1251, moscow, 1},
      {"00", 65001, false, moscow, moscow, 1},
      {"00", 1252, false, "\xc3\xa9", "Ã©", 1},  // also UTF-8, but the code page decides
      {"00", 0, false, "Caf\xe9", "Café", 1},  // names none: read as other 8-bit text
      {"01", 0, true, "a", "", rrNotSupported},
      {"01", 1249, false, "a", "", rrNotSupported},
      {"01", 1259, true, "a", "", rrNotSupported},
      {"01", 65000, true, "a", "", rrNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.codePage << (c.flagged ? " flagged" : ""));
    const Bytes body = Bytes(Poi(536870912, -1073741824, "a")).add(Poi(0, 0, c.text, Description(c.text)));
    ASSERT_EQ(Read(Bytes(Header(c.version, c.codePage, c.flagged)).add(Group(body)).add(EndRecord())), c.rc);
    EXPECT_EQ(FileInfo.InternalType, std::string("GRMREC") + c.version);
    if (c.rc != 1) continue;
    std::vector<PGeoItem> p = InputPoints();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->Coord.Lat, "45");
    EXPECT_EQ(p[0]->Coord.Lon, "-90");
    EXPECT_EQ(p[1]->Name, c.want);
    EXPECT_EQ(p[1]->Description, c.want);
  }
}

// A group's or POI's name and a POI's texts stand in blocks that may give them in several
// languages: the first text is taken, and the others never for anything else. A POI without a
// description takes its note.
TEST_F(GpiTest, TextsInSeveralLanguagesAndNotes) {
  Bytes first, second;
  first.add(PoiNamed(0, 0, Block({"Москва", "Moscow", "Moskau"}),
                     Description("Столица", {"Capital"})));
  first.add(Poi(0, 0, "note only", Note("Notiz", {"note"})))
      .add(Poi(0, 0, "description first", Bytes(Description("short")).add(Note("long"))))
      .add(Poi(0, 0, "note first", Bytes(Note("long", {"lang"})).add(Description("short", {"kurz"}))))
      .add(PoiNamed(0, 0, Bytes().i32(0), Note("unnamed")));
  second.add(Poi(0, 0, "after", Bytes(Note("", {"leer"}))));
  Bytes file = Header("01", 65001, true);
  file.add(Group(first, {"Прогулки", "Walks"}));
  file.add(Group(second, {"Zweite", "Second", "Вторая"}, false));
  ASSERT_EQ(Read(file.add(EndRecord())), 1);
  const std::vector<PGeoItem> p = InputPoints();
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Москва", "Столица"}, {"note only", "Notiz"}, {"description first", "short"},
      {"note first", "short"}, {"", "unnamed"},      {"after", ""}};
  ASSERT_EQ(p.size(), want.size());
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i]->Name, want[i].first);
    EXPECT_EQ(p[i]->Description, want[i].second) << want[i].first;
  }
}

TEST_F(GpiTest, GroupsAndRecordsAroundThePois) {
  // A group without a main part, a header record with a longer main part, groups after the
  // first, and a file with no group at all.
  ASSERT_EQ(Read(Bytes(Header()).add(Group(Poi(0, 0, "a"), {"g"}, false))), 1);
  EXPECT_EQ(InputNames(), std::vector<std::string>{"a"});
  Bytes sig, poi;
  sig.raw("GRMREC00").zeros(14);
  poi.raw(std::string("POI\0\0\0" "00", 8)).i16(1252).zeros(90);
  Bytes longer = Record(0, sig, {}, false).add(Record(5, Bytes().zeros(7), {}, false));
  ASSERT_EQ(Read(longer.add(Record(1, poi, {}, false)).add(Group(Poi(0, 0, "b")))), 1);
  EXPECT_EQ(InputNames(), std::vector<std::string>{"b"});
  // A type-1 main part that ends right after the code page still names it.
  Bytes newerSig, shortest;
  newerSig.raw("GRMREC01").zeros(14);
  shortest.raw(std::string("POI\0\0\0" "01", 8)).i16(1251);
  ASSERT_EQ(shortest.size(), 10u);
  const Bytes exact = Record(0, newerSig, {}, false).add(Record(1, shortest, {}, false));
  ASSERT_EQ(Read(Bytes(exact).add(Group(Poi(0, 0, "\xcc\xee\xf1\xea\xe2\xe0")))), 1);
  EXPECT_EQ(InputNames(), std::vector<std::string>{"Москва"});
  Bytes three = Bytes(Header("01", 1252, true)).add(Group(Bytes(Poi(0, 0, "c")).add(Poi(0, 0, "d")), {"Mai"}));
  three.add(Group(Poi(0, 0, "e"), {"Juni"})).add(Group(Poi(0, 0, "f"), {"Juli"}, false));
  ASSERT_EQ(Read(three.add(EndRecord())), 1);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"c", "d", "e", "f"}));
  ASSERT_EQ(Read(Header()), 1);
  EXPECT_TRUE(InputPoints().empty());
  EXPECT_EQ(InputTexts()[1], "Waypoints");
}

TEST_F(GpiTest, RecordsArePassedOverByTheirLength) {
  Bytes other;  // a record of another type, without a main part
  other.i16(5).i16(0).i32(6).raw(std::string("\x02\x00\x08\x00\x00\x00", 6));
  Bytes unknown;  // a POI's own record of an unknown type
  unknown.i32(77).raw(std::string("\x03\x00\x00\x00\xff\xff\xff", 7));
  // An address whose bytes hold what would open a description: it is no description.
  Bytes address;
  address.i16(11).i16(0).i32(21).i32(10).zeros(10).text16("85356");
  Bytes body;
  body.add(Poi(0, 0, "a", unknown)).add(other).add(Poi(0, 0, "b", address)).add(Poi(0, 0, "c"));
  ASSERT_EQ(Read(Bytes(Header()).add(Group(body)).add(EndRecord())), 1);
  std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1]->Name, "b");
  EXPECT_EQ(p[1]->Description, "");
  EXPECT_EQ(p[2]->Name, "c");
}

// A sound as a media record holds it: a RIFF/WAVE header, then Size bytes of 8-bit samples
// that begin with Samples.
Bytes Wave(const Bytes& Samples, size_t Size) {
  Bytes b;
  b.raw("RIFF").i32(static_cast<int32_t>(36 + Size)).raw("WAVE");
  b.raw("fmt ").i32(16).i16(1).i16(1).i32(8000).i32(8000).i16(1).i16(8);
  b.raw("data").i32(static_cast<int32_t>(Size)).add(Samples).zeros(Size - Samples.size());
  return b;
}

// Records whose bytes after the main part are data, not records (a bitmap's pixels, a
// category's data, a media record's sounds), with Data among those bytes: read as records,
// Data would be a record of its own. The media record's first sound is 64 KiB, so a walk that
// takes the total for a Type and Flags, and the language code and the size's low half for a
// Len (0x5552), goes on inside that sound's samples, where Data is.
Bytes Bitmap(const Bytes& Data) { return Record(5, Bytes().i16(0).i16(4).i16(4).i16(4).i16(8).zeros(14), Data); }
Bytes CategoryRecord(const Bytes& Data) { return Record(7, Bytes().i16(3).add(Block({"Cafés"})), Data); }
Bytes Media(const Bytes& Data) {
  const size_t kMisreadAt = 4 + 4 + 0x5552;  // from the end of the main part
  const size_t kSamplesAt = 4 + 2 + 4 + 44;
  const Bytes ru = Wave(Bytes().zeros(kMisreadAt - kSamplesAt).add(Data), 0x10000 - 44);
  const Bytes en = Wave(Bytes().zeros(16), 16);
  Bytes sounds;
  sounds.i32(static_cast<int32_t>(6 + ru.size() + 6 + en.size()));
  sounds.raw("RU").i32(static_cast<int32_t>(ru.size())).add(ru);
  sounds.raw("EN").i32(static_cast<int32_t>(en.size())).add(en);
  return Record(18, Bytes().raw(std::string("\x01\x00\x00", 3)), sounds);
}

// Only groups, POI lists and POIs hold records. Any other record is passed over whole, main
// part and all after it, whatever its bytes would be if read as records.
TEST_F(GpiTest, RecordsThatHoldNoRecordsArePassedOverWhole) {
  const int32_t k5625 = 0x4000000;  // 5.625 degrees
  Bytes mainPastRecord, negative, pastTheEnd;
  mainPastRecord.i16(5).i16(8).i32(4).i32(40).zeros(4);
  negative.i16(5).i16(0).i32(-16);
  pastTheEnd.i16(5).i16(0).i32(0x7fff0000);
  const struct {
    const char* what;
    Bytes data;
  } misreads[] = {
      {"a main part longer than its record", mainPastRecord},
      {"a negative length", negative},
      {"a record past the end of the file", pastTheEnd},
      {"a POI", Poi(k5625, k5625, "Phantom")},
      {"a group", Group(Poi(k5625, k5625, "Phantom"), {"Phantom group"})},
  };
  const struct {
    const char* what;
    Bytes (*make)(const Bytes&);
  } holders[] = {{"media", Media}, {"bitmap", Bitmap}, {"category", CategoryRecord}};
  for (const auto& h : holders) {
    for (const auto& m : misreads) {
      SCOPED_TRACE(testing::Message() << h.what << " whose data would read as " << m.what);
      // The holder ends the first group, as in files of the newer version; the next group's
      // POI is lost to a walk that reads the holder's data as records.
      Bytes file = Header("01", 1251, true);
      file.add(Record(9, Block({"First"}).add(PoiList(Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b")))), h.make(m.data)));
      file.add(Group(Poi(0, 0, "c", Description("c's")), {"Second"}));
      EXPECT_EQ(Read(file.add(EndRecord())), 1);
      std::vector<std::string> pois;
      for (const PGeoItem& p : InputPoints()) pois.push_back(p->Name + ": " + p->Description);
      EXPECT_EQ(pois, (std::vector<std::string>{"a: ", "b: ", "c: c's"}));
    }
  }

  // A category whose main part is the whole record, then a POI list.
  const Bytes category = Record(7, Bytes().i16(1).add(Block({"exact"})));
  const Bytes group = Record(9, Block({"g"}).add(category).add(PoiList(Poi(0, 0, "after"))));
  ASSERT_EQ(Read(Bytes(Header("01", 1252, true)).add(group).add(EndRecord())), 1);
  EXPECT_EQ(InputNames(), std::vector<std::string>{"after"});
}

TEST_F(GpiTest, DamagedLengthsAreInvalidNotEndless) {
  Bytes backTag;
  backTag.i32(3).i32(-12);
  Bytes negativeOther;
  negativeOther.i16(5).i16(0).i32(-8);
  Bytes negativeHeader;
  negativeHeader.i16(0).i16(0).i32(22).raw("GRMREC00").zeros(14).i16(1).i16(0).i32(-20);
  Bytes newerNegative = Header("01", 1252, true);
  newerNegative.b.replace(4, 4, std::string("\xf0\xff\xff\xff", 4));
  Bytes newerCut = Header("01", 1252, true);  // cut before the code page, and after it
  const Bytes newerCutAfter = Bytes().raw(newerCut.b.substr(0, newerCut.size() - 4));
  newerCut.b.resize(60);
  Bytes plainCut = Header();
  plainCut.b.resize(30);
  Bytes negativeMain;  // a record of another type with a main part
  negativeMain.i16(5).i16(8).i32(8).i32(-8).zeros(8);
  // Text blocks whose lengths disagree with each other or with the part that holds them.
  auto block = [](int32_t N, const std::string& Text) { return Bytes().i32(N).raw("EN").text16(Text); };
  auto groupNamed = [](const Bytes& Name) {
    return Bytes(Header()).add(Record(9, Bytes(Name).add(PoiList(Poi(0, 0, "a")))));
  };
  auto poiNamed = [](const Bytes& Name) {
    return Bytes(Header()).add(Group(PoiNamed(0, 0, Name, Description("d"))));
  };
  // Records whose main part runs past their length, each ending where a text of its main part
  // begins: read on from there, the text would be taken for records. A POI whose name holds a
  // whole POI, a description whose text holds a whole description, a group that ends after its
  // name and a code-page record that ends inside its own main part.
  const int32_t k5625 = 0x4000000;  // 5.625 degrees
  const Bytes phantom = Poi(k5625, k5625, "Phantom");
  const Bytes poiPastItsLength = WithLength(PoiNamed(0, 0, Block({phantom.b})), 19);
  const Bytes fake = WithLength(Record(10, Block({Description("FAKE").b})), 8);
  const Bytes groupPastItsLength =
      WithLength(Group(Poi(0, 0, "a")), static_cast<int32_t>(Block({"My points"}).size()));
  Bytes sig, codePage;
  sig.raw("GRMREC00").zeros(14);
  codePage.raw(std::string("POI\0\0\0" "00", 8)).i16(1252).i16(17);
  const Bytes headerPastItsLength = Record(0, sig, {}, false).add(
      WithLength(Record(1, codePage, Record(17, Bytes().i32(4).zeros(20), {}, false)), 2));
  const struct {
    const char* what;
    Bytes file;
    int rc;
  } cases[] = {
      {"negative header length", negativeHeader, rrInvalidFile},
      {"newer, negative header length", newerNegative, rrNotSupported},
      {"header cut short", plainCut, rrInvalidFile},
      {"newer, cut before the code page", newerCut, rrNotSupported},
      {"newer, cut after the code page", newerCutAfter, rrInvalidFile},
      {"POI list main part below 16", Bytes(Header()).add(Group(PoiList(Poi(0, 0, "a"), 8))), rrInvalidFile},
      {"negative POI length", Bytes(Header()).add(Group(Poi(0, 0, "a", {}, -100))), rrInvalidFile},
      {"nested length backwards", Bytes(Header()).add(Group(Poi(0, 0, "a", backTag))), rrInvalidFile},
      {"record length backwards", Bytes(Header()).add(Group(Bytes(negativeOther).add(Poi(0, 0, "a")))),
       rrInvalidFile},
      {"negative main length of a passed-over record",
       Bytes(Header()).add(Group(Bytes(negativeMain).add(Poi(0, 0, "a")))), rrInvalidFile},
      {"main part of a passed-over record past its length",
       Bytes(Header()).add(Group(Bytes(WithLength(Record(5, Bytes().zeros(12)), 4)).add(Poi(0, 0, "a")))),
       rrInvalidFile},
      {"group name block past the group's main part", groupNamed(block(600, "g")), rrInvalidFile},
      {"group name block of negative length", groupNamed(block(-7, "g")), rrInvalidFile},
      {"name longer than its block", poiNamed(block(6, "abc")), rrInvalidFile},
      {"name block past the POI's main part", poiNamed(block(9, "abc")), rrInvalidFile},
      {"name block too short for a text", poiNamed(Bytes().i32(2).raw("EN")), rrInvalidFile},
      {"POI main part past its length", Bytes(Header()).add(Group(poiPastItsLength)).add(EndRecord()),
       rrInvalidFile},
      {"description main part past its length",
       Bytes(Header()).add(Group(Poi(0, 0, "a", Bytes(Description("real")).add(fake)))).add(EndRecord()),
       rrInvalidFile},
      {"group main part past its length", Bytes(Header()).add(groupPastItsLength).add(EndRecord()),
       rrInvalidFile},
      {"POI list main part past its length",
       Bytes(Header()).add(Record(9, Block({"My points"}).add(WithLength(PoiList(Poi(0, 0, "a")), 10)))).add(EndRecord()),
       rrInvalidFile},
      {"code-page record's main part past its length",
       Bytes(headerPastItsLength).add(Group(Poi(0, 0, "a"))).add(EndRecord()), rrInvalidFile},
      {"a group name block that fits", groupNamed(block(5, "g")), 1},
      {"a name block that fits", poiNamed(block(7, "abc")), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.file), c.rc) << c.what;
}

// A damaged text block in a POI's description or note loses that text only: the records after
// it in the same POI, and the POIs after it, are read. An empty description gives way to the note.
TEST_F(GpiTest, DamagedOrEmptyNotesLoseOnlyTheirText) {
  auto block = [](int32_t N, const std::string& Text) { return Bytes().i32(N).raw("EN").text16(Text); };
  auto note = [](const Bytes& Block) { return Record(14, Bytes().u8(5).add(Block), {}, false); };
  const struct {
    const char* what;
    Bytes subs;
    std::string description;
  } cases[] = {
      {"note block past its record, then a description", Bytes(note(block(40, "x"))).add(Description("kept")),
       "kept"},
      {"description block past its record, then a note", Bytes(Record(10, block(40, "x"), {}, false)).add(Note("n")),
       "n"},
      {"note block of negative length, then a description",
       Bytes(note(block(-4, ""))).add(Description("kept")), "kept"},
      {"text longer than its block", Bytes(Record(10, block(6, "abcdef"), {}, false)).add(Note("n")), "n"},
      {"damaged description after a sound one", Bytes(Description("first")).add(Record(10, block(2, ""), {}, false)),
       "first"},
      {"empty description, then a note", Bytes(Description("")).add(Note("note")), "note"},
      {"note, then an empty description", Bytes(Note("note")).add(Description("")), "note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes pois = Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b", c.subs)).add(Poi(0, 0, "c", Description("c's")));
    ASSERT_EQ(Read(Bytes(Header("01", 65001, true)).add(Group(pois)).add(EndRecord())), 1);
    const std::vector<PGeoItem> p = InputPoints();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1]->Name, "b");
    EXPECT_EQ(p[1]->Description, c.description);
    EXPECT_EQ(p[2]->Description, "c's");
  }
  // Three POIs, the second's only note damaged: it has no description.
  Bytes pois = Bytes(Poi(0, 0, "a", Note("x"))).add(Poi(0, 0, "b", note(block(90, "y")))).add(Poi(0, 0, "c"));
  ASSERT_EQ(Read(Bytes(Header("01", 65001, true)).add(Group(pois)).add(EndRecord())), 1);
  const std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(p[0]->Description, "x");
  EXPECT_EQ(p[1]->Description, "");
}

// A record of another type whose length reaches far past the end of any file here.
Bytes FarPastTheEnd() { return Bytes().i16(5).i16(0).i32(0x7fffffff).zeros(10); }

TEST_F(GpiTest, EndOfFileInsideARecord) {
  // A POI whose nested records run past the end is still taken; a cut main part is not.
  Bytes cutSubs = Bytes(Header());
  cutSubs.add(Group(Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b", Description("long text"))), {"g"}, false));
  cutSubs.b.resize(cutSubs.size() - 4);
  ASSERT_EQ(Read(cutSubs), 1);
  std::vector<PGeoItem> p = InputPoints();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1]->Name, "b");
  EXPECT_EQ(p[1]->Description, "");

  Bytes cutMain = Bytes(Header()).add(Group(Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b")), {"g"}, false));
  cutMain.b.resize(cutMain.size() - 3);
  ASSERT_EQ(Read(cutMain), 1);
  EXPECT_EQ(InputNames(), std::vector<std::string>{"a"});

  // A record between the groups whose length reaches far past the end ends the read; so does a
  // stray byte.
  ASSERT_EQ(Read(Bytes(Header()).add(Group(Poi(0, 0, "a"))).add(FarPastTheEnd()).add(Group(Poi(0, 0, "b")))), 1);
  EXPECT_EQ(InputNames(), std::vector<std::string>{"a"});
  ASSERT_EQ(Read(Bytes(Header()).add(Group(Poi(0, 0, "a"))).raw("\x01")), 1);
  EXPECT_EQ(InputPoints().size(), 1u);
}

// A group and a POI list that run far past the end of the file, holding Pois: a file cut short.
Bytes CutShort(const Bytes& Pois) {
  const Bytes list = WithLength(PoiList(Pois), 0x10000);
  return Bytes(Header()).add(WithLength(Record(9, Block({"G"}).add(list)), 0x20000));
}

// A record ends within the record that holds it (a group, a POI list, a POI): one whose length
// runs past its holder's end, where the holder ends inside the file, hides what follows it
// there, and the file is damaged. Where the holder too runs past the end of the file, the file
// was cut, and what comes before the cut is read.
TEST_F(GpiTest, ARecordEndsWithinTheRecordThatHoldsIt) {
  const Bytes a = Poi(0, 0, "A"), b = Poi(0, 0, "B"), c = Poi(0, 0, "C", Description("c's"));
  // The group "G" holds a POI list with "A", then "B"; in the list after "A", a record whose
  // length runs past the list's end to the group's end, over "B".
  Bytes overB;
  overB.i16(50).i16(8).i32(static_cast<int32_t>(32 + b.size())).i32(32).zeros(32);
  const Bytes pastList = Bytes(Header()).add(Record(9, Block({"G"}).add(PoiList(Bytes(a).add(overB))).add(b)));
  ASSERT_EQ(pastList.size(), 214u);
  // A bitmap at the end of the first group whose length runs 12 bytes into the second.
  const Bytes bitmapPastGroup = WithLength(Record(5, Bytes().zeros(20), {}, false), 20 + 12);
  const Bytes pastGroup = Bytes(Header())
                              .add(Record(9, Block({"G1"}).add(PoiList(a)), bitmapPastGroup))
                              .add(Group(Bytes(b).add(c), {"G2"}))
                              .add(EndRecord());
  const Bytes description = Description("a's");
  const Bytes descriptionPastPoi = WithLength(description, static_cast<int32_t>(description.size() - 8 + 4));
  // Each holder's last record ends where the holder ends, and the next record follows it.
  const Bytes category = Record(7, Bytes().i16(1).add(Block({"exact"})));
  const Bytes exact =
      Bytes(Header())
          .add(Record(9, Block({"G1"}).add(PoiList(Bytes(a).add(category))).add(PoiList(Poi(0, 0, "B", description)))))
          .add(Group(c, {"G2"}))
          .add(EndRecord());
  // A POI list holding "A" and then What, where "A" takes What in (Over) or not.
  auto takesIn = [&](const Bytes& What, bool Over) {
    const Bytes first = Poi(0, 0, "A", {}, Over ? static_cast<int32_t>(What.size()) : 0);
    return Bytes(Header()).add(Group(Bytes(first).add(What))).add(EndRecord());
  };
  const Bytes cutPoi = Poi(0, 0, "B", WithLength(Description("long"), 0x7fff0000), 0x1000);
  const struct {
    const char* what;
    Bytes file;
    int rc;
    std::vector<std::string> names;
  } cases[] = {
      {"a record past its POI list's end, over a POI of the group", pastList, rrInvalidFile, {}},
      {"a record past its group's end but inside the file", pastGroup, rrInvalidFile, {}},
      {"a POI whose length runs into the next POI",
       Bytes(Header()).add(Group(Bytes(Poi(0, 0, "A", {}, 10)).add(b).add(c))).add(EndRecord()), rrInvalidFile, {}},
      {"a POI whose length takes in the next POI whole", takesIn(b, true), rrInvalidFile, {}},
      {"a POI's own record past the POI's end",
       Bytes(Header()).add(Group(Bytes(Poi(0, 0, "A", descriptionPastPoi)).add(b))).add(EndRecord()), rrInvalidFile,
       {}},
      {"records that end where their holders end", exact, 1, {"A", "B", "C"}},
      {"a POI whose length takes in a POI list whole", takesIn(PoiList(b), true), rrInvalidFile, {}},
      {"a POI whose length takes in a group whole", takesIn(Group(b), true), rrInvalidFile, {}},
      {"a POI list after a POI, in its list", takesIn(PoiList(b), false), 1, {"A", "B"}},
      {"a group after a POI, in its list", takesIn(Group(b), false), 1, {"A", "B"}},
      {"a record past the end of a POI list cut short", CutShort(Bytes(a).add(b).add(FarPastTheEnd())), 1, {"A", "B"}},
      {"a POI's own record past the end of a POI cut short", CutShort(Bytes(a).add(cutPoi)), 1, {"A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.file), c.rc);
    if (c.rc == 1) EXPECT_EQ(InputNames(), c.names);
  }
}

// Type 8 is a POI list whatever its flags, and its main part is always there; a type-2 record
// is a POI only with flags 8 alone, and any other is passed over by its length, however much its
// bytes look like a POI's.
TEST_F(GpiTest, PoiListsAndPoisAreKnownByTheirTypeAndFlags) {
  const Bytes pois = Bytes(Poi(0, 0, "a")).add(Poi(0, 0, "b"));
  Bytes unflaggedList;
  unflaggedList.i16(8).i16(0).i32(static_cast<int32_t>(23 + pois.size())).i32(23).zeros(23).add(pois);
  ASSERT_EQ(Read(Bytes(Header()).add(Record(9, Block({"g"}).add(unflaggedList))).add(EndRecord())), 1);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"a", "b"}));

  const int32_t k5625 = 0x4000000;  // 5.625 degrees
  Bytes phantom;  // what follows a POI's lengths
  phantom.i32(k5625).i32(k5625).u8(1).u8(0).u8(1).add(Block({"Phantom"}));
  const int32_t n = static_cast<int32_t>(phantom.size());
  Bytes unflagged, otherFlags;
  unflagged.i16(2).i16(0).i32(n).add(phantom);
  otherFlags.i16(2).i16(0x0A).i32(n).i32(n).add(phantom);
  const Bytes body = Bytes(Poi(0, 0, "a")).add(unflagged).add(otherFlags).add(Poi(0, 0, "b"));
  ASSERT_EQ(Read(Bytes(Header()).add(Group(body)).add(EndRecord())), 1);
  EXPECT_EQ(InputNames(), (std::vector<std::string>{"a", "b"}));
}

// Lengths one step past what their part can hold are damage; at the limit they are read.
TEST_F(GpiTest, LengthsJustPastTheirLimits) {
  auto inGroup = [](const Bytes& Records) { return Bytes(Header()).add(Group(Records)).add(EndRecord()); };
  // A passed-over record with a main part of Over bytes more than its length.
  auto passedOver = [&](int32_t Over) {
    Bytes r;
    r.i16(5).i16(8).i32(12).i32(12 + Over).zeros(12);
    return inGroup(r.add(Poi(0, 0, "a")));
  };
  // A POI whose main part is Short bytes shorter than its position, three bytes and name.
  auto poiShort = [&](int32_t Short) {
    Bytes main;
    main.i32(0).i32(0).u8(1).u8(0).u8(1).add(Block({"abc"}));
    Bytes r;
    r.i16(2).i16(8).i32(static_cast<int32_t>(main.size())).i32(static_cast<int32_t>(main.size()) - Short).add(main);
    return inGroup(r.add(Poi(0, 0, "a")));
  };
  // A group whose main part ends Short bytes before its name does; its POI list follows inside
  // the group.
  auto groupShort = [](int32_t Short) {
    const Bytes name = Block({"g"}), list = PoiList(Poi(0, 0, "a"));
    Bytes g;
    g.i16(9).i16(8).i32(static_cast<int32_t>(name.size() + list.size()))
        .i32(static_cast<int32_t>(name.size()) - Short).add(name).add(list);
    return Bytes(Header()).add(g).add(EndRecord());
  };
  const struct {
    const char* what;
    Bytes file;
    int rc;
  } cases[] = {
      {"POI list main part of 15 bytes", Bytes(Header()).add(Record(9, Block({"g"}).add(PoiList(Poi(0, 0, "a"), 15)))),
       rrInvalidFile},
      {"POI list main part of 16 bytes", Bytes(Header()).add(Record(9, Block({"g"}).add(PoiList(Poi(0, 0, "a"), 16)))),
       1},
      {"passed-over main part as long as its record", passedOver(0), 1},
      {"passed-over main part 1 byte past its record", passedOver(1), rrInvalidFile},
      {"passed-over main part 2 bytes past its record", passedOver(2), rrInvalidFile},
      {"passed-over main part 3 bytes past its record", passedOver(3), rrInvalidFile},
      {"passed-over main part 4 bytes past its record", passedOver(4), rrInvalidFile},
      {"POI main part that holds its name", poiShort(0), 1},
      {"POI main part 1 byte short of its name", poiShort(1), rrInvalidFile},
      {"POI main part short of its name's length", poiShort(8), rrInvalidFile},
      {"group main part that holds its name", groupShort(0), 1},
      {"group main part 1 byte short of its name", groupShort(1), rrInvalidFile},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.file), c.rc) << c.what;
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
  EXPECT_NEAR(NumberOf(p[1]->Coord.Lat), 50.96495498903096, 1e-12);
  EXPECT_NEAR(NumberOf(p[1]->Coord.Lon), 12.435918934643269, 1e-12);
  EXPECT_EQ(p[8]->Name, "NARVA");
  EXPECT_EQ(p[8]->Description, "Start");
}

// A file of the newer version as a device maker's tool wrote it, against another converter's
// reading of it.
TEST_F(GpiTest, NewerVersionSample) {
  SAMPLE_OR_SKIP(gpi, "umsonstdraussen.gpi");
  SAMPLE_OR_SKIP(gpx, "umsonstdraussen.gpx");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(gpx.c_str()));
  ASSERT_EQ(ReadGpiFile(gpi), 1);
  EXPECT_EQ(FileInfo.InternalType, "GRMREC01");
  const std::vector<PGeoItem> p = InputPoints();
  size_t i = 0;
  for (pugi::xml_node w : doc.child("gpx").children("wpt")) {
    ASSERT_LT(i, p.size());
    SCOPED_TRACE(p[i]->Name);
    EXPECT_EQ(p[i]->Name, w.child_value("name"));
    // XML cannot hold control characters, which the other converter wrote as blanks (one
    // description holds a 0x1A).
    EXPECT_EQ(XmlSafe(p[i]->Description), w.child_value("desc"));
    EXPECT_NEAR(NumberOf(p[i]->Coord.Lat), NumberOf(w.attribute("lat").value()), 1e-6);
    EXPECT_NEAR(NumberOf(p[i]->Coord.Lon), NumberOf(w.attribute("lon").value()), 1e-6);
    ++i;
  }
  EXPECT_EQ(i, 78u);
  EXPECT_EQ(p.size(), 78u);
  EXPECT_EQ(p[5]->Name, "EuroCityFest Münster");
  EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const PGeoItem& w) { return w->Description.empty(); }), 0);

  // The same file naming no code page that text is written in is an encrypted one.
  std::string bytes = ReadFileBytes(gpi);
  ASSERT_EQ(bytes.substr(0x44, 10), std::string("POI\0\0\0" "01\xE4\x04", 10));
  bytes.replace(0x4c, 2, std::string(2, '\0'));
  ASSERT_EQ(Read(Bytes().raw(bytes)), rrNotSupported);
  EXPECT_EQ(FileInfo.InternalType, "GRMREC01");
  EXPECT_EQ(OpenMessage(11, rrNotSupported, "x.gpi"), "Encrypted file");
}

// The newer version's sample with a group ending in a media record, as files with sounds have
// them: sounds of sizes from 20 kB to 3 MB, in one language or two, of noise, whose bytes read as
// records would be anything. Every file holds the sample's POIs, no more and no fewer.
TEST_F(GpiTest, SampleWithSoundsOfEverySize) {
  SAMPLE_OR_SKIP(gpi, "umsonstdraussen.gpi");
  const std::string sample = ReadFileBytes(gpi);
  ASSERT_EQ(ReadGpiFile(gpi), 1);
  const std::vector<std::string> names = InputNames();
  ASSERT_EQ(names.size(), 78u);
  // The first group's record, from its Type to its end.
  const size_t group = 202;
  ASSERT_EQ(sample.substr(group, 4), std::string("\x09\x00\x08\x00", 4));
  const auto len = [&](size_t At) {
    int32_t v;
    std::memcpy(&v, sample.data() + At, 4);
    return v;
  };
  const size_t end = group + 12 + static_cast<size_t>(len(group + 4));
  std::mt19937 rng(34);
  const std::vector<std::vector<const char*>> languages = {{"RU"}, {"EN"}, {"RU", "EN"}};
  for (const size_t size : {20000u, 54321u, 147000u, 400000u, 1100000u, 3000000u})
    for (const auto& codes : languages) {
      SCOPED_TRACE(testing::Message() << size << " bytes in " << codes.size() << " language(s)");
      Bytes sounds;
      for (const char* code : codes) {
        Bytes noise;
        noise.b.resize(size);
        for (char& c : noise.b) c = static_cast<char>(rng());
        const Bytes riff = Wave(noise, size);
        sounds.raw(code).i32(static_cast<int32_t>(riff.size())).add(riff);
      }
      const Bytes media = Record(18, Bytes().raw(std::string("\x01\x00\x00", 3)),
                                 Bytes().i32(static_cast<int32_t>(sounds.size())).add(sounds));
      std::string file = sample.substr(0, end) + media.b + sample.substr(end);
      const int32_t grown = len(group + 4) + static_cast<int32_t>(media.size());
      std::memcpy(file.data() + group + 4, &grown, 4);
      ASSERT_EQ(Read(Bytes().raw(file)), 1);
      EXPECT_EQ(InputNames(), names);
    }
}

// Files that gpsbabel writes, with each of its writer's options: the options add alerts,
// bitmaps, categories and address records around the POIs, which read as without them.
TEST_F(GpiTest, FilesWrittenByGpsbabel) {
  if (!HaveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  WriteFileBytes(dir.file("in.gpx"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                 "<wpt lat=\"55.751244\" lon=\"37.618423\"><name>Москва</name><cmt>Столица</cmt>"
                 "<desc>Красная площадь</desc></wpt>\n"
                 "<wpt lat=\"48.856613\" lon=\"2.352222\"><name>Café de Flore</name>"
                 "<desc>Boulevard Saint-Germain</desc></wpt>\n"
                 "<wpt lat=\"-33.868820\" lon=\"151.209296\"><name>Sydney</name><cmt>harbour</cmt></wpt>\n"
                 "<wpt lat=\"40.712776\" lon=\"-74.005974\"><name>NYC @50</name></wpt>\n"
                 "<wpt lat=\"0.000001\" lon=\"-0.000001\"><name>Null</name><desc>near zero</desc></wpt>\n"
                 "</gpx>\n");
  Bytes bmp;  // 2 x 2 pixels, 24 bits
  bmp.raw("BM").i32(14 + 40 + 16).i32(0).i32(14 + 40);
  bmp.i32(40).i32(2).i32(2).i16(1).i16(24).i32(0).i32(16).i32(2835).i32(2835).i32(0).i32(0);
  for (int row = 0; row < 2; ++row) bmp.raw(std::string("\x00\x00\xff\x00\x00\xff\x00\x00", 8));
  WriteFileBytes(dir.file("b.bmp"), bmp.b);

  struct TWant {
    std::string name, description;
    double lat, lon;
  };
  // gpsbabel describes a POI by the waypoint's comment, else its description, else its name,
  // and writes a character that the code page lacks as a question mark.
  const std::vector<TWant> western = {
      {"??????", "???????", 55.751244, 37.618423},
      {"Café de Flore", "Boulevard Saint-Germain", 48.856613, 2.352222},
      {"Sydney", "harbour", -33.868820, 151.209296},
      {"NYC @50", "NYC @50", 40.712776, -74.005974},
      {"Null", "near zero", 0.000001, -0.000001},
  };
  std::vector<TWant> cyrillic = western;
  cyrillic[0].name = "Москва";
  cyrillic[0].description = "Столица";
  cyrillic[1].name = "Caf? de Flore";
  const struct {
    std::string options;
    const std::vector<TWant>& want;
  } cases[] = {
      {"", western},
      {",alerts=1", western},
      {",bitmap=" + dir.file("b.bmp"), western},
      {",category=Cafés", western},
      {",hide=1", western},
      {",descr=1", western},
      {",notes=1", western},
      {",position=1", western},
      {",proximity=500m", western},
      {",sleep=0", western},
      {",speed=50", western},
      {",alerts=1,proximity=500m,speed=50,units=s", western},
      {",unique=0", western},
      {",units=s", western},
      {",writecodec=windows-1251", cyrillic},
      {",writecodec=windows-1252", western},
      {",languagecode=RU", western},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = dir.file("out.gpi"), log = dir.file("log.txt");
    std::remove(out.c_str());
    const std::string command = "gpsbabel -i gpx -f '" + dir.file("in.gpx") + "' -o 'garmin_gpi" + c.options +
                                "' -F '" + out + "' > '" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFileBytes(log);
    ASSERT_EQ(ReadGpiFile(out), 1);
    std::vector<PGeoItem> p = InputPoints();
    ASSERT_EQ(p.size(), c.want.size());
    // Compared by name: the order of the POIs is the converter's choice.
    std::vector<TWant> want = c.want;
    auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
    std::sort(want.begin(), want.end(), byName);
    std::sort(p.begin(), p.end(), [](const PGeoItem& a, const PGeoItem& b) { return a->Name < b->Name; });
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i]->Name, want[i].name);
      EXPECT_EQ(p[i]->Description, want[i].description) << want[i].name;
      EXPECT_NEAR(NumberOf(p[i]->Coord.Lat), want[i].lat, 1e-6) << want[i].name;
      EXPECT_NEAR(NumberOf(p[i]->Coord.Lon), want[i].lon, 1e-6) << want[i].name;
    }
  }
}

}  // namespace
