// The data model: item records, the file information and the data module that holds the
// shape of what a reader read, the internal document (XMLGeo) and the scratch document (XMLTmp).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/iso8601.h"
#include "platform/xmldom.h"

class TTreeNode;
class TTreeView;

struct TCoord {
  std::string Lat;
  std::string Lon;
  std::string Ele;
};

struct TGeoItem;
using PGeoItem = TGeoItem*;

// Kind values
constexpr uint8_t kPoint = 0, kContainer = 1, kNoGeometry = 2;
// SubKind values of points
constexpr uint8_t skWaypoint = 0, skRoutePoint = 1, skTrackPoint = 3;
// SubKind values of containers
constexpr uint8_t skRoute = 1, skTrack = 2, skSegment = 3, skFolder = 4;

struct TGeoItem {
  std::string Name;
  std::string Description;
  TIsoDateTime Time;
  // The small fields side by side: a record is made per point, a million times over in a big
  // file, and every padding byte counts there.
  uint8_t Kind = kContainer;
  uint8_t SubKind = skFolder;
  bool OnMap = false;
  // Set by the input tree loader when it hands the record to the node it made; from then on
  // that node owns it, and the data module that made it no longer does.
  bool Claimed = false;
  TCoord Coord;
  // Routes, tracks and segments: their members (owned elsewhere, each by its own tree node).
  std::optional<std::vector<PGeoItem>> Children;
};

// Empty until the first data module is made; every module resets it to its creation values
// (see CreationFileInfo).
struct TFileInfo {
  std::string Name;
  std::string Folder;
  int64_t Size = 0;
  double Date = 0.0;
  std::string Format;
  std::string InternalType;
};
// The values a new data module gives FileInfo: "unknown" names, size -1, date 0.
TFileInfo CreationFileInfo();
extern TFileInfo FileInfo;

// The text of an element's "id" for a record, and back. The text is the record's 64-bit
// address; only records made by the live data module or held by a tree are ever named.
std::string ItemId(const TGeoItem* Item);
PGeoItem ItemFromId(const std::optional<std::string>& Id);
// The record an element names, or nullptr.
PGeoItem ItemOf(const XMLNode& Element);
void SetItem(XMLNode Element, const TGeoItem* Item);  // nullptr sets the null value

// The shape of what a reader read: one element per record it made, with the element's name,
// its parent and its place among its siblings, pointing at the record itself. The input tree
// is loaded from it. An element costs a few bytes, so a file of millions of points is not
// held a second time as an XML document of ids.
class TGeoShape {
 public:
  using Index = uint32_t;
  static constexpr Index kNone = 0xFFFFFFFFu;

  TGeoShape() = default;
  TGeoShape(const TGeoShape&) = delete;
  TGeoShape& operator=(const TGeoShape&) = delete;

  bool Active() const { return active_; }
  // Empty and active: the state a reader starts building from.
  void New();
  // Inactive, every element dropped (the records are not touched).
  void Close();
  // The root element; it replaces whatever the shape held.
  Index MakeRoot(std::string_view Name);
  // A new element appended as Parent's last child.
  Index AddChild(Index Parent, std::string_view Name);
  // Parent's first child named exactly Name, or kNone.
  Index FindChild(Index Parent, std::string_view Name) const;

  size_t Count() const { return count_; }
  Index Root() const { return count_ ? 0 : kNone; }
  Index Parent(Index At) const { return at(At).Parent; }
  Index FirstChild(Index At) const { return at(At).First; }
  Index NextSibling(Index At) const { return at(At).Next; }
  PGeoItem Item(Index At) const { return at(At).Item; }
  void SetItem(Index At, PGeoItem Item) { at(At).Item = Item; }
  std::string_view Name(Index At) const { return names_[block(At).Name[At % kBlock]]; }

 private:
  struct Entry {
    PGeoItem Item;
    Index Parent, First, Last, Next;
  };
  // Fixed blocks: growing never moves what is there, so a big read never holds two copies.
  static constexpr size_t kBlock = 16384;
  struct Block {
    Entry E[kBlock];
    uint8_t Name[kBlock];
  };
  Block& block(Index At) const { return *blocks_[At / kBlock]; }
  Entry& at(Index At) const { return block(At).E[At % kBlock]; }
  uint8_t NameIndex(std::string_view Name);
  Index Append(Index Parent, std::string_view Name);

  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<std::string> names_;  // the few element names in use
  uint8_t lastName_ = 0;
  size_t count_ = 0;
  bool active_ = false;
};

// A handle to one element of a shape; cheap to copy. An empty handle stands for "none".
class TGeoNode {
 public:
  TGeoNode() = default;
  TGeoNode(TGeoShape* Shape, TGeoShape::Index At)
      : shape_(At == TGeoShape::kNone ? nullptr : Shape), at_(At) {}
  explicit operator bool() const { return shape_ != nullptr; }
  TGeoShape::Index Index() const { return at_; }

  std::string_view NodeName() const { return shape_ ? shape_->Name(at_) : std::string_view(); }
  bool HasChildNodes() const { return shape_ && shape_->FirstChild(at_) != TGeoShape::kNone; }
  TGeoNode FirstChild() const { return shape_ ? TGeoNode(shape_, shape_->FirstChild(at_)) : TGeoNode(); }
  TGeoNode NextSibling() const { return shape_ ? TGeoNode(shape_, shape_->NextSibling(at_)) : TGeoNode(); }
  TGeoNode ParentNode() const { return shape_ ? TGeoNode(shape_, shape_->Parent(at_)) : TGeoNode(); }
  // A new last child, or none when this handle is none.
  TGeoNode AddChild(std::string_view Name) const {
    return shape_ ? TGeoNode(shape_, shape_->AddChild(at_, Name)) : TGeoNode();
  }
  TGeoNode FindNode(std::string_view Name) const {
    return shape_ ? TGeoNode(shape_, shape_->FindChild(at_, Name)) : TGeoNode();
  }
  PGeoItem Item() const { return shape_ ? shape_->Item(at_) : nullptr; }
  void SetItem(PGeoItem Item) const {
    if (shape_) shape_->SetItem(at_, Item);
  }

 private:
  TGeoShape* shape_ = nullptr;
  TGeoShape::Index at_ = TGeoShape::kNone;
};

// The record an element of a shape names, or nullptr; and naming it (nullptr: none).
inline PGeoItem ItemOf(const TGeoNode& Element) { return Element.Item(); }
inline void SetItem(const TGeoNode& Element, PGeoItem Item) { Element.SetItem(Item); }

class TGeoXmlMod {
 public:
  TGeoXmlMod();   // resets FileInfo
  ~TGeoXmlMod();  // frees every record it made that no tree node took over
  TGeoXmlMod(const TGeoXmlMod&) = delete;
  TGeoXmlMod& operator=(const TGeoXmlMod&) = delete;

  TXMLDocument XMLGeo;
  TXMLDocument XMLTmp;
  // What the reader of the operation built; the input tree is loaded from it.
  TGeoShape Shape;
  int DocImage = 11;

  void NewDocument();
  void CloseDocument();
  void ReparseDocument();
  void SetFileInfo(const std::string& FileName);

  // A new record with the reader defaults of its kind, owned by this module until
  // LoadInputTree hands it to the input tree node it makes for it.
  PGeoItem NewItem(uint8_t Kind, uint8_t SubKind, std::string Name = "noname");

  // Input tree loader
  void LoadInputTree();
  TTreeNode* AddItemNode(const TGeoNode& Element, TTreeNode* ParentNode);
  static void ClearInputTree();
  void AddFileInfoNode();

 private:
  void FreeUnclaimed();
  // Every record this module made; those not Claimed are still its own.
  std::vector<PGeoItem> made_;
};

// The module of the operation in progress (a read or a save), or nullptr.
extern TGeoXmlMod* GeoXmlMod;

std::string FormatCoord(long double Value);

// The detail lines of a point's node, taken from its record when shown: "Lat: " and "Lon: "
// (image 7), "Alt: " (image 8) followed by the coordinate text.
void PointDetailLine(const TGeoItem* Point, int Line, std::string& Text, int& Image);
