// The frame every reader and writer follows: the data module's life, the groups of the
// internal document, the result codes, and bounds-checked binary input and output.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "document/geoxml.h"
#include "document/outdoc.h"

// Reader results
using TReaderResult = int;
constexpr int rrOk = 1;
constexpr int rrCannotLoad = 0;
constexpr int rrFileNotFound = -1;
constexpr int rrInvalidFile = -2;
constexpr int rrUnknownFormat = -3;
constexpr int rrNotSupported = -20;
constexpr int rrTypeMismatch = -21;

// What a reader body builds with. Made by RunReader around a fresh data module.
class TReaderContext {
 public:
  explicit TReaderContext(TGeoXmlMod& Mod) : Mod(Mod) {}
  TGeoXmlMod& Mod;
  TGeoNode Root;
  PGeoItem RootItem = nullptr;

  // A new shape in the module, its "document" element and the root's record (Name, folder 1/4).
  TGeoNode MakeRoot(std::string Name = "GPS device");
  // The group element "waypoints", "routes" or "tracks" under the root, made with its
  // folder record ("Waypoints", "Routes", "Tracks") on first use.
  TGeoNode Group(std::string_view Element);
  // A new element under Parent with a new record of the given kind, "noname" by default.
  // Route points, track points and segments are also appended to the Children of the
  // record that Parent names.
  PGeoItem AddItem(TGeoNode Parent, std::string_view Element, uint8_t Kind, uint8_t SubKind,
                   TGeoNode* Made = nullptr);
};

// A place a point can have: finite numbers, latitude within ±90°, longitude within ±180°.
// Readers make no point without one, so that no writer is handed "nan" or a latitude of 541.
bool IsValidPosition(double Lat, double Lon);
// The same for coordinate text; text that is no number is no position.
bool IsValidPositionText(std::string_view Lat, std::string_view Lon);
bool HasValidPosition(const TCoord& Coord);
// True when number text names what a double holds only as NaN or an infinity: "nan", "-INF",
// "Infinity" and the like, or a number too large. Writers leave such a value out: other
// programs refuse a file holding one. Text that is no number at all is not one.
bool IsNonFiniteNumber(std::string_view Text);

// Runs Body inside the common reader frame: -1 for a missing file; otherwise a new data
// module (FileInfo reset, SetFileInfo, Format := Title), Body, and on rrOk the input tree
// is loaded with DocImage. The module is freed on every exit; records of a failed read are
// freed with it. Exceptions from Body pass through after the clean-up.
TReaderResult RunReader(const std::string& FileName, const std::string& Title,
                        const std::function<TReaderResult(TReaderContext&)>& Body, int DocImage = 11);

// ---- writers ------------------------------------------------------------------------------

// Where a writer puts its file. The writer is told the name the file will have (formats
// write it into the file or choose their variant by its extension), makes the file with
// Create and appends the rest through Out() as it is produced. The save command hands it
// the descriptor of the new file it opened, so a big file is never held whole; tests and
// benchmarks keep the bytes in memory instead. A writer that never calls Create makes no
// file.
class TOutFile {
 public:
  // The bytes are kept here (Bytes()).
  explicit TOutFile(std::string TargetName);
  // The bytes go to Fd, a file open for writing that stays the caller's.
  TOutFile(std::string TargetName, int Fd);
  TOutFile(const TOutFile&) = delete;
  TOutFile& operator=(const TOutFile&) = delete;

  const std::string& TargetName() const { return target_; }
  // The file exists from here on, starting with Bytes.
  void Create(std::string Bytes = {});
  bool Made() const { return made_; }
  // Appends to the made file. A write that fails (a full disk) sets Failed(), and the stream
  // goes bad so that the writer stops; nothing is written after that.
  std::ostream& Out();
  // Hands what is still buffered to the descriptor; false when any write failed.
  bool Flush();
  bool Failed() const { return sink_.Failed(); }
  // What the file holds, when kept in memory.
  const std::string& Bytes() const { return bytes_; }

 private:
  class TSink : public std::streambuf {
   public:
    TSink(std::string* Memory, int Fd);
    bool Flush();
    bool Failed() const { return failed_; }
    bool InMemory() const { return memory_ != nullptr; }

   protected:
    int_type overflow(int_type Ch) override;
    std::streamsize xsputn(const char* Data, std::streamsize Count) override;
    int sync() override { return Flush() ? 0 : -1; }

   private:
    bool WriteAll(const char* Data, size_t Count);
    std::string* memory_;
    int fd_;
    std::vector<char> buffer_;
    bool failed_ = false;
  };

  std::string target_;
  std::string bytes_;
  TSink sink_;
  std::ostream out_;
  bool made_ = false;
};

// ---- binary input and output ----------------------------------------------------------------

// Thrown when a file's data ends before what its structure promises.
class TruncatedFile : public std::runtime_error {
 public:
  TruncatedFile() : std::runtime_error("unexpected end of file") {}
};

// Little-endian reading over a whole file in memory; never reads past the end.
class TByteReader {
 public:
  explicit TByteReader(std::string Bytes) : data_(std::move(Bytes)) {}
  static TByteReader FromFile(const std::string& FileName);  // throws std::runtime_error
  size_t Position() const { return pos_; }
  size_t Size() const { return data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  void Seek(size_t Pos);          // throws TruncatedFile past the end
  void Skip(size_t Count);        // throws TruncatedFile past the end
  uint8_t U8();
  int8_t I8() { return static_cast<int8_t>(U8()); }
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  double F64();
  std::string Bytes(size_t Count);  // raw bytes
  std::string BStr();               // length byte + bytes, decoded to UTF-8
  const std::string& Data() const { return data_; }

 private:
  void Need(size_t n) const {
    if (n > Remaining()) throw TruncatedFile();
  }
  std::string data_;
  size_t pos_ = 0;
};

// Little-endian output gathered in memory and written in one go.
class TByteWriter {
 public:
  void U8(uint8_t v) { buf_.push_back(static_cast<char>(v)); }
  void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
  void U16(uint16_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void F64(double v);
  void Bytes(std::string_view b) { buf_.append(b); }
  // UTF-8 text encoded to the 8-bit code page; at most 255 bytes, never splitting a
  // character; the length byte then the bytes.
  void BStr(std::string_view Text);
  size_t Size() const { return buf_.size(); }
  std::string& Buffer() { return buf_; }
  void PatchU32(size_t At, uint32_t v);

 private:
  std::string buf_;
};

// Encodes UTF-8 text to the 8-bit code page and cuts it to 255 bytes at a character edge.
std::string BStrBytes(std::string_view Text);
