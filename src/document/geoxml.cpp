/*
 * Holds the data model behind a read: records made by readers through NewItem, the compact
 * TGeoShape tree that names them, and the loading of that shape into the host's input tree. Every
 * record NewItem makes is listed in made_ until LoadInputTree gives it to a tree node and sets
 * Claimed; from then on the node owns it, ClearInputTree deletes it, and FreeUnclaimed only
 * deletes the records no node took. XML elements point at records through an "id" attribute that
 * holds the record's address as decimal text. LoadInputTree must run after a reader has filled an
 * active Shape.
 */
#include "document/geoxml.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "document/numfmt.h"
#include "document/thsrvc.h"
#include "document/treehost.h"
#include "platform/treenodes.h"

// Shared by the whole program; each TGeoXmlMod constructor overwrites it with CreationFileInfo, so
// making a module drops earlier file information.
TFileInfo FileInfo;
// The destructor resets this only when it points at the module being destroyed.
TGeoXmlMod* GeoXmlMod = nullptr;

// Decimal text of the address, which ItemFromText turns back into the same pointer.
std::string ItemId(const TGeoItem* Item) {
  return std::to_string(reinterpret_cast<uintptr_t>(Item));
}

namespace {

PGeoItem ItemFromText(std::string_view Id) {
  if (Id.empty()) return nullptr;
  uint64_t v = 0;
  const char* b = Id.data();
  const char* e = b + Id.size();
  auto [p, ec] = std::from_chars(b, e, v);
  // Empty text, any trailing non-digit ("12x"), a value over 64 bits and "0" all give nullptr, so
  // a zero id never yields a non-null pointer.
  if (ec != std::errc() || p != e || v == 0) return nullptr;
  return reinterpret_cast<PGeoItem>(static_cast<uintptr_t>(v));
}

}  // namespace

PGeoItem ItemFromId(const std::optional<std::string>& Id) { return Id ? ItemFromText(*Id) : nullptr; }

// Called once per element of large documents: the value is read where it lies.
PGeoItem ItemOf(const XMLNode& Element) {
  // The attribute's text is handed over as a string_view without a copy; a missing attribute gives
  // nullptr.
  pugi::xml_attribute a = Element.raw().attribute("id");
  return a.empty() ? nullptr : ItemFromText(a.value());
}

void SetItem(XMLNode Element, const TGeoItem* Item) {
  if (Item)
    Element.SetAttribute("id", ItemId(Item));
  else
    Element.SetAttribute("id", std::nullopt);
}

// ---- shape of a read --------------------------------------------------------------------------

void TGeoShape::New() {
  // Frees every block and forgets every name, so indices handed out before are no longer valid.
  blocks_.clear();
  names_.clear();
  lastName_ = 0;
  count_ = 0;
  active_ = true;
}

// Only the shape's own storage goes; the records its entries pointed at stay alive.
void TGeoShape::Close() {
  New();
  active_ = false;
}

uint8_t TGeoShape::NameIndex(std::string_view Name) {
  // Readers add long runs of the same element, so the last name is tried first.
  if (lastName_ < names_.size() && names_[lastName_] == Name) return lastName_;
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == Name) return lastName_ = static_cast<uint8_t>(i);
  // Indices must fit a uint8_t: 256 names (0..255) fit, and a 257th distinct name throws before
  // anything changes.
  if (names_.size() > 0xFF) throw std::length_error("too many element names");
  names_.emplace_back(Name);
  return lastName_ = static_cast<uint8_t>(names_.size() - 1);
}

TGeoShape::Index TGeoShape::Append(Index Parent, std::string_view Name) {
  // kNone stands for "no element", so the last usable index is kNone - 1.
  if (count_ >= kNone) throw std::length_error("too many elements");
  const uint8_t name = NameIndex(Name);
  // A new block is added when count_ reaches a multiple of kBlock, e.g. at count_ 16384 with one
  // block; its memory is left uninitialised because each entry and name is written below before
  // any read.
  if (count_ / kBlock == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<Block>());
  const auto i = static_cast<Index>(count_++);
  // The child and sibling links start as kNone; AddChild links the entry in afterwards.
  at(i) = Entry{nullptr, Parent, kNone, kNone, kNone};
  block(i).Name[i % kBlock] = name;
  return i;
}

TGeoShape::Index TGeoShape::MakeRoot(std::string_view Name) {
  // New clears the shape and makes it active, so the root is always index 0, which is what Root()
  // returns.
  New();
  return Append(kNone, Name);
}

TGeoShape::Index TGeoShape::AddChild(Index Parent, std::string_view Name) {
  // Also rejects kNone as a parent, since kNone is never below count_.
  if (Parent >= count_) throw std::out_of_range("no such element");
  const Index i = Append(Parent, Name);
  Entry& p = at(Parent);
  // Keeping Last lets a child be appended without walking the siblings; children stay in insertion
  // order.
  if (p.Last == kNone)
    p.First = i;
  else
    at(p.Last).Next = i;
  p.Last = i;
  return i;
}

TGeoShape::Index TGeoShape::FindChild(Index Parent, std::string_view Name) const {
  // Linear walk of Parent's children; the first match in insertion order wins.
  for (Index c = at(Parent).First; c != kNone; c = at(c).Next)
    if (this->Name(c) == Name) return c;
  return kNone;
}

TFileInfo CreationFileInfo() {
  TFileInfo f;
  f.Name = f.Folder = f.Format = "unknown";
  f.Size = -1;
  f.Date = 0.0;
  return f;
}

TGeoXmlMod::TGeoXmlMod() { FileInfo = CreationFileInfo(); }

TGeoXmlMod::~TGeoXmlMod() {
  // Claimed records belong to tree nodes and are left alone.
  FreeUnclaimed();
  if (GeoXmlMod == this) GeoXmlMod = nullptr;
}

void TGeoXmlMod::FreeUnclaimed() {
  // Claimed records are only forgotten here, never deleted: their nodes free them.
  for (PGeoItem r : made_)
    if (!r->Claimed) delete r;
  made_.clear();
}

void TGeoXmlMod::NewDocument() {
  // Resets XMLGeo to an empty, active document with a UTF-8, non-standalone XML declaration and
  // two-space indentation.
  XMLGeo.SetFileName({});
  XMLGeo.ClearXML();
  XMLGeo.SetActive(true);
  XMLGeo.SetVersion("1.0");
  XMLGeo.SetEncoding("UTF-8");
  XMLGeo.SetStandAlone("no");
  XMLGeo.SetNodeIndentStr("  ");
}

void TGeoXmlMod::CloseDocument() {
  // Text first: deactivating a live document would turn it into text only to drop it.
  XMLGeo.ClearXML();
  XMLGeo.SetActive(false);
  XMLGeo.SetFileName({});
  Shape.Close();
}

void TGeoXmlMod::ReparseDocument() {
  // The text is taken before CloseDocument empties XMLGeo, then loaded back and activated so the
  // document is parsed anew; the shape stays closed.
  std::string text = XMLGeo.XML();
  CloseDocument();
  XMLGeo.SetXML(std::move(text));
  XMLGeo.SetActive(true);
}

void TGeoXmlMod::SetFileInfo(const std::string& FileName) {
  // For a file that does not exist, FileInfo is left as it was.
  if (!FileExists(FileName)) return;
  size_t slash = FileName.find_last_of('/');
  // "/data/a.kml" gives Name "a.kml" and Folder "/data/"; a bare "a.kml" gives Folder "./".
  if (slash == std::string::npos) {
    FileInfo.Name = FileName;
    FileInfo.Folder = "./";
  } else {
    FileInfo.Name = FileName.substr(slash + 1);
    FileInfo.Folder = FileName.substr(0, slash + 1);
  }
  FileInfo.Size = GetFileSizeOf(FileName);
  FileInfo.Date = GetFileDateOf(FileName);
}

PGeoItem TGeoXmlMod::NewItem(uint8_t Kind, uint8_t SubKind, std::string Name) {
  // Held in a unique_ptr so the record is freed if push_back throws; once it is listed in made_,
  // ownership moves there.
  auto item = std::make_unique<TGeoItem>();
  item->Name = std::move(Name);
  item->Kind = Kind;
  item->SubKind = SubKind;
  item->Time.Valid = false;
  if (Kind == kPoint) item->Coord.Ele = "0";
  // Only routes, tracks and segments get a member list here; a folder made by NewItem has none, so
  // CountSuffix adds nothing for it.
  if (Kind == kContainer && (SubKind == skRoute || SubKind == skTrack || SubKind == skSegment))
    item->Children.emplace();
  made_.push_back(item.get());
  return item.release();
}

// ---- input tree loader ----------------------------------------------------------------------

namespace {

// Three members give " (3 points)", one gives " (1 point)", an empty or absent list gives nothing.
std::string CountSuffix(const TGeoItem& r, const char* one, const char* many) {
  if (!r.Children || r.Children->empty()) return {};
  size_t n = r.Children->size();
  if (n == 1) return std::string(" (1 ") + one + ")";
  return " (" + std::to_string(n) + " " + many + ")";
}

}  // namespace

TTreeNode* TGeoXmlMod::AddItemNode(const TGeoNode& Element, TTreeNode* ParentNode) {
  // An empty handle or an element without a record gets no node and yields nullptr.
  if (!Element) return nullptr;
  PGeoItem r = Element.Item();
  if (!r) return nullptr;
  std::string name = r->Name.empty() ? "<noname>" : r->Name;
  // Image 6 stays for anything no case below matches, e.g. kNoGeometry records.
  int image = 6;
  std::string text = name;
  if (r->Kind == kPoint) {
    if (r->SubKind == skWaypoint)
      image = 1;
    else if (r->SubKind == skRoutePoint || r->SubKind == skTrackPoint)
      image = 4;
  } else if (r->Kind == kContainer) {
    switch (r->SubKind) {
      case skRoute: image = 2; text += CountSuffix(*r, "point", "points"); break;
      case skTrack: image = 3; text += CountSuffix(*r, "segment", "segments"); break;
      case skSegment: image = 5; text += CountSuffix(*r, "point", "points"); break;
      case skFolder:
        // A folder element named "document" shows DocImage, any other folder image 0.
        image = Element.NodeName() == "document" ? DocImage : 0;
        text += CountSuffix(*r, "item", "items");
        break;
      default: break;
    }
  }
  TTreeNodes& items = TreeHost().InputTree().Items;
  TTreeNode* node = items.AddChild(ParentNode, std::move(text));
  node->ImageIndex = image;
  node->SelectedIndex = image;
  node->StateIndex = -1;
  node->Data = r;
  node->Role = TNodeRole::Record;
  r->Claimed = true;  // the node owns the record from here on, also if the load fails later
  // Point nodes get detail lines that PointDetailLine fills from the record when shown.
  if (r->Kind == kPoint) items.AddDetailLines(node, PointDetailLine);
  return node;
}

void TGeoXmlMod::ClearInputTree() {
  ITreeHost& host = TreeHost();
  TTreeNodes& items = host.InputTree().Items;
  host.SetBusyCursor(true);
  // The destructor clears the tree and drops the busy cursor on every exit, including an exception
  // from ShowWaitPanel or the node walk.
  struct Restore {
    ITreeHost& h;
    TTreeNodes& it;
    ~Restore() {
      it.Clear();
      h.SetBusyCursor(false);
    }
  } restore{host, items};
  // The wait panel only appears when the tree holds more than 300 nodes.
  if (items.Count() > 300) host.ShowWaitPanel();
  // Every node once, in the order the store keeps them rather than walking the tree.
  items.ForEachNode([](TTreeNode& n) {
    delete n.OwnedData();
    // Data is set to null before Clear runs, so nothing reaches the freed record through the node.
    n.Data = nullptr;
  });
}

void TGeoXmlMod::AddFileInfoNode() {
  TTreeNodes& items = TreeHost().InputTree().Items;
  // The information node goes under the first top-level node; with an empty tree nothing is added.
  TTreeNode* top = items.GetFirstNode();
  if (!top) return;
  TTreeNode* info = items.AddChild(top, "File information");
  info->ImageIndex = info->SelectedIndex = 9;
  info->Role = TNodeRole::Info;
  std::string size;
  FormatFileSize(FileInfo.Size, true, size);
  // Image 7 for the text lines, 8 for the date line.
  const std::pair<std::string, int> lines[] = {
      {"Format: " + FileInfo.Format, 7},
      {"Internal type: " + FileInfo.InternalType, 7},
      {"Name: " + FileInfo.Name, 7},
      {"Size: " + size, 7},
      {"Date: " + DateTimeToDisplayStr(FileInfo.Date), 8},
  };
  for (const auto& [text, image] : lines) {
    TTreeNode* n = items.AddChild(info, text);
    n->ImageIndex = n->SelectedIndex = image;
    n->Role = TNodeRole::Info;
  }
}

// The shape names its records directly, so it is walked as the reader built it.
void TGeoXmlMod::LoadInputTree() {
  // Without an active shape the tree keeps whatever it shows.
  if (!Shape.Active()) return;
  ClearInputTree();
  TTreeNodes& items = TreeHost().InputTree().Items;
  items.BeginUpdate();
  // EndUpdate sits in a destructor so it always pairs with BeginUpdate, also when the catch block
  // rethrows.
  struct EndUpdate {
    TTreeNodes& it;
    ~EndUpdate() { it.EndUpdate(); }
  } end{items};

  try {
    const TGeoNode root(&Shape, Shape.Root());
    TTreeNode* cur = nullptr;
    // Only a root named "document" gets a top node of its own; under any other root, its children
    // become top-level nodes and the root itself gets none.
    if (root && root.NodeName() == "document") {
      PGeoItem r = root.Item();
      // "Document" is used when the root names no record.
      cur = items.AddChild(nullptr, r ? r->Name : std::string("Document"));
      cur->ImageIndex = cur->SelectedIndex = DocImage;
      cur->StateIndex = -1;
      cur->Data = r;
      cur->Role = TNodeRole::Record;
      if (r) r->Claimed = true;
    }
    auto parentOf = [](TTreeNode* n) { return n ? n->Parent() : nullptr; };
    TGeoNode e = root;
    // Iterative pre-order walk: go down to the first child, else to the next sibling, else climb
    // until an ancestor has a next sibling. cur tracks e, so each new node hangs under the node of
    // e's parent; e.g. root → A(a1, a2), B puts a1 and a2 under A's node and B beside A.
    while (e) {
      if (e.HasChildNodes()) {
        e = e.FirstChild();
        cur = AddItemNode(e, cur);
      } else if (TGeoNode s = e.NextSibling()) {
        e = s;
        cur = AddItemNode(e, parentOf(cur));
      } else {
        for (;;) {
          // Climbing past the root yields an empty handle, which ends both this loop and the walk.
          e = e.ParentNode();
          cur = parentOf(cur);
          if (!e) break;
          if (TGeoNode s2 = e.NextSibling()) {
            e = s2;
            cur = AddItemNode(e, parentOf(cur));
            break;
          }
        }
      }
    }
    AddFileInfoNode();
  } catch (...) {
    // A half-built tree would show groups whose members were never given a node (and whose
    // member lists name records freed with this module): nothing of the file stays. What the
    // nodes took over is theirs to free, so this module lets go of it first.
    std::erase_if(made_, [](PGeoItem r) { return r->Claimed; });
    ClearInputTree();
    // The exception is passed on after the tree and module ownership have been put straight.
    throw;
  }

  // The tree owns what it shows now; whatever got no node is of no further use.
  FreeUnclaimed();
}

// Five decimal places, the precision of the coordinate text.
std::string FormatCoord(long double Value) { return FormatFixed(Value, 5); }

void PointDetailLine(const TGeoItem* Point, int Line, std::string& Text, int& Image) {
  // Image is set before the early return, so an out-of-range line or a missing record still gets
  // an image.
  Image = Line == 2 ? 8 : 7;
  Text.clear();
  if (!Point || Line < 0 || Line > 2) return;  // a node already let go of its record
  static const char* const prefixes[] = {"Lat: ", "Lon: ", "Alt: "};
  const std::string* values[] = {&Point->Coord.Lat, &Point->Coord.Lon, &Point->Coord.Ele};
  Text.assign(prefixes[Line]);
  Text += *values[Line];
}
