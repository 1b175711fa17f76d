#include "formats/frame.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/ansitext.h"
#include "platform/fileread.h"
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

namespace {

// Whether the absolute value of Text lies within Limit, for text of the form of almost every
// coordinate (an optional sign, digits, an optional "." with digits); nullopt for any other
// text. Decided on the digits alone, exactly, without converting the number: a million points
// of a track are checked on opening.
std::optional<bool> PlainWithin(std::string_view Text, unsigned Limit) {
  const char* p = Text.data();
  const char* const end = p + Text.size();
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* const whole = p;
  unsigned value = 0;
  for (; p < end && digit(*p); ++p)
    if (value <= Limit) value = value * 10 + static_cast<unsigned>(*p - '0');
  if (p == whole) return std::nullopt;
  const char* fraction = p;
  if (p < end && *p == '.')
    for (fraction = ++p; p < end && digit(*p);) ++p;
  if (p != end) return std::nullopt;
  if (value != Limit) return value < Limit;
  // At the limit itself a fraction decides, as the nearest double of the number does.
  if (std::all_of(fraction, p, [](char c) { return c == '0'; })) return true;
  return std::nullopt;
}

bool WithinLimit(std::string_view Text, unsigned Limit) {
  if (std::optional<bool> plain = PlainWithin(Text, Limit)) return *plain;
  double v = 0;
  return TryStrToFloat(Text, v) && v >= -double(Limit) && v <= double(Limit);
}

}  // namespace

bool IsValidPositionText(std::string_view Lat, std::string_view Lon) {
  return WithinLimit(Lat, 90) && WithinLimit(Lon, 180);
}

bool HasValidPosition(const TCoord& Coord) { return IsValidPositionText(Coord.Lat, Coord.Lon); }

namespace {

// Whether Text holds an "n" or an "e" of either case; looks at eight bytes at a time (pieces
// may overlap), as the writers ask it of every coordinate they write.
bool HasNOrE(std::string_view Text) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u, kBlanks = 0x2020202020202020u;
  constexpr uint64_t kN = 0x6E6E6E6E6E6E6E6Eu, kE = 0x6565656565656565u;
  const auto zeroByte = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const auto check = [&](uint64_t x) {
    x |= kBlanks;  // "N" and "E" to lower case; no other byte becomes "n" or "e", a zero byte neither
    return zeroByte(x ^ kN) || zeroByte(x ^ kE);
  };
  const auto load = [](const char* p, size_t Bytes) {
    uint64_t v = 0;
    std::memcpy(&v, p, Bytes);
    return v;
  };
  const char* const p = Text.data();
  const size_t n = Text.size();
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (check(load(p + i, 8))) return true;
    return check(load(p + n - 8, 8));
  }
  if (n >= 4) return check(load(p, 4) | load(p + n - 4, 4) << 32);
  uint64_t x = 0;
  for (size_t k = 0; k < n; ++k) x |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  return check(x);
}

}  // namespace

bool IsNonFiniteNumber(std::string_view Text) {
  // Only "nan", "inf", "infinity" or a number too large for a double name no finite value,
  // and a number gets too large only by an exponent or by some 300 digits: text of ordinary
  // length without an "n" or an "e" is finite. That is the common case, one scan.
  if (Text.size() < 300 && !HasNOrE(Text)) return false;
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= 32) Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= 32) Text.remove_suffix(1);
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) Text.remove_prefix(1);
  if (Text.empty() || Text.front() == '+' || Text.front() == '-') return false;
  double v = 0;
  const auto [end, ec] =
      std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::general);
  if (end != Text.data() + Text.size()) return false;
  if (ec == std::errc()) return !std::isfinite(v);
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range: too large, or too small (which reads as zero). The decimal exponent of the
  // first significant digit tells which.
  const size_t e = Text.find_first_of("eE");
  const std::string_view mantissa = Text.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = Text.substr(e + 1);
    const bool negative = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '+' || x.front() == '-')) x.remove_prefix(1);
    for (char c : x) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const long magnitude =
      first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
  return magnitude + exponent > 0;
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
  // Read to the end of the file. A read that fails part-way (a failing card) must not pass
  // what came before it off as the whole file.
  std::string bytes;
  switch (ReadWholeFile(FileName, bytes)) {
    case TFileRead::Ok: break;
    case TFileRead::CannotOpen:
      throw std::runtime_error("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    case TFileRead::CannotRead:
      throw std::runtime_error("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
  }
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
