#include "formats/frame.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ansitext.h"
#include "document/numfmt.h"
#include "document/thsrvc.h"

TGeoNode TReaderContext::MakeRoot(std::string Name) {
  Root = TGeoNode(&Mod.Shape, Mod.Shape.MakeRoot("document"));
  RootItem = Mod.NewItem(kContainer, skFolder, std::move(Name));
  Root.SetItem(RootItem);
  return Root;
}

TGeoNode TReaderContext::Group(std::string_view Element) {
  if (TGeoNode g = Root.FindNode(Element)) return g;
  TGeoNode g = Root.AddChild(Element);
  std::string name = Element == "waypoints" ? "Waypoints" : Element == "routes" ? "Routes" : "Tracks";
  g.SetItem(Mod.NewItem(kContainer, skFolder, std::move(name)));
  return g;
}

PGeoItem TReaderContext::AddItem(TGeoNode Parent, std::string_view Element, uint8_t Kind,
                                 uint8_t SubKind, TGeoNode* Made) {
  TGeoNode e = Parent.AddChild(Element);
  PGeoItem r = Mod.NewItem(Kind, SubKind);
  e.SetItem(r);
  if (Made) *Made = e;
  const bool member = (Kind == kPoint && (SubKind == skRoutePoint || SubKind == skTrackPoint)) ||
                      (Kind == kContainer && SubKind == skSegment);
  if (member) {
    if (PGeoItem owner = Parent.Item(); owner && owner->Children) owner->Children->push_back(r);
  }
  return r;
}

bool IsValidPosition(double Lat, double Lon) {
  // The comparisons are false for NaN, so a NaN never passes.
  return Lat >= -90.0 && Lat <= 90.0 && Lon >= -180.0 && Lon <= 180.0;
}

bool HasValidPosition(const TCoord& Coord) {
  double lat = 0, lon = 0;
  return TryStrToFloat(Coord.Lat, lat) && TryStrToFloat(Coord.Lon, lon) && IsValidPosition(lat, lon);
}

TReaderResult RunReader(const std::string& FileName, const std::string& Title,
                        const std::function<TReaderResult(TReaderContext&)>& Body, int DocImage) {
  if (FileName.empty() || !FileExists(FileName)) return rrFileNotFound;
  auto mod = std::make_unique<TGeoXmlMod>();
  GeoXmlMod = mod.get();
  struct Cleanup {
    std::unique_ptr<TGeoXmlMod>& m;
    ~Cleanup() {
      m->CloseDocument();
      m.reset();  // frees every record no tree took over
      GeoXmlMod = nullptr;
    }
  } cleanup{mod};
  mod->SetFileInfo(FileName);
  FileInfo.Format = Title;
  TReaderContext ctx(*mod);
  TReaderResult rc = Body(ctx);
  if (rc == rrOk) {
    mod->DocImage = DocImage;
    mod->LoadInputTree();
  }
  return rc;
}

// ---- binary input and output ----------------------------------------------------------------

TByteReader TByteReader::FromFile(const std::string& FileName) {
  std::FILE* f = std::fopen(FileName.c_str(), "rb");
  if (!f) throw std::runtime_error("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  // Read to the end of the file. A read that fails part-way (a failing card) must not pass
  // what came before it off as the whole file.
  std::string bytes;
  struct stat st;
  if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  char more[16 * 1024];  // for bytes beyond the size the file had (or showed) when opened
  for (;;) {
    const bool inPlace = have < bytes.size();
    const size_t want = inPlace ? bytes.size() - have : sizeof more;
    const size_t n = std::fread(inPlace ? bytes.data() + have : more, 1, want, f);
    if (!inPlace) bytes.append(more, n);
    have += n;
    if (n == want) continue;
    if (std::ferror(f))
      throw std::runtime_error("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
    break;  // the end of the file
  }
  bytes.resize(have);
  return TByteReader(std::move(bytes));
}

void TByteReader::Seek(size_t Pos) {
  if (Pos > data_.size()) throw TruncatedFile();
  pos_ = Pos;
}

void TByteReader::Skip(size_t Count) {
  Need(Count);
  pos_ += Count;
}

uint8_t TByteReader::U8() {
  Need(1);
  return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t TByteReader::U16() {
  Need(2);
  auto b = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  pos_ += 2;
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TByteReader::U32() {
  Need(4);
  auto b = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  pos_ += 4;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

float TByteReader::F32() { return std::bit_cast<float>(U32()); }

double TByteReader::F64() {
  uint64_t lo = U32();
  uint64_t hi = U32();
  return std::bit_cast<double>(lo | (hi << 32));
}

std::string TByteReader::Bytes(size_t Count) {
  Need(Count);
  std::string r = data_.substr(pos_, Count);
  pos_ += Count;
  return r;
}

std::string TByteReader::BStr() {
  size_t n = U8();
  return AnsiToUtf8(Bytes(n));
}

void TByteWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void TByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void TByteWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }

void TByteWriter::F64(double v) {
  uint64_t u = std::bit_cast<uint64_t>(v);
  U32(static_cast<uint32_t>(u));
  U32(static_cast<uint32_t>(u >> 32));
}

std::string BStrBytes(std::string_view Text) {
  std::string bytes = Utf8ToAnsi(Text);
  // The code page has one byte per character, so cutting bytes never splits a character.
  if (bytes.size() > 255) bytes.resize(255);
  return bytes;
}

void TByteWriter::BStr(std::string_view Text) {
  std::string b = BStrBytes(Text);
  U8(static_cast<uint8_t>(b.size()));
  Bytes(b);
}

void TByteWriter::PatchU32(size_t At, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf_[At + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
