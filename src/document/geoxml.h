// The data model: item records, the file information and the data module that holds the
// internal document (XMLGeo) and the scratch document (XMLTmp).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  uint8_t Kind = kContainer;
  uint8_t SubKind = skFolder;
  TCoord Coord;
  // Routes, tracks and segments: their members (owned elsewhere, each by its own tree node).
  std::optional<std::vector<PGeoItem>> Children;
  bool OnMap = false;
  // Set by the input tree loader when it hands the record to the node it made; from then on
  // that node owns it, and the data module that made it no longer does.
  bool Claimed = false;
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

class TGeoXmlMod {
 public:
  TGeoXmlMod();   // resets FileInfo
  ~TGeoXmlMod();  // frees every record it made that no tree node took over
  TGeoXmlMod(const TGeoXmlMod&) = delete;
  TGeoXmlMod& operator=(const TGeoXmlMod&) = delete;

  TXMLDocument XMLGeo;
  TXMLDocument XMLTmp;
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
  TTreeNode* AddItemNode(const XMLNode& Element, TTreeNode* ParentNode);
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
