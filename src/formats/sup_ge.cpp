// KML and KMZ (Keyhole Markup Language): the reader keeps the file's folder structure,
// the writer makes a KML 2.1 document with three folders, packed as KMZ or written plain.
#include "formats/sup_ge.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/ansitext.h"
#include "platform/codepage.h"
#include "document/iso8601.h"
#include "document/numfmt.h"
#include "document/thsrvc.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "formats/htmlconvert.h"
#include "formats/unzip08.h"
#include "formats/zip08.h"
#include "platform/fileread.h"
#include "platform/xmldom.h"
#include "platform/xmlwriter.h"

namespace {

std::string KmlEncodingName;
bool KmlRootCreated = false;

// Text without a mark whose declared encoding cannot be decoded.
constexpr int kKmlCannotConvertAnsi = -49;

// Folders and wrappers are walked recursively; a file nested deeper than any real KML is
// refused before the walk can exhaust the stack.
constexpr int kMaxKmlDepth = 512;
struct KmlTooDeep {};

struct TKmlTimes {
  TIsoDateTime When;
  TIsoDateTime Begin;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '+' || c == '-' || c == '.'; }
bool IsLineSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool IsCtlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string ExtensionLower(const std::string& FileName) {
  size_t slash = FileName.find_last_of('/');
  size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerAscii(std::string_view(FileName).substr(dot));
}

// ---- text encoding --------------------------------------------------------------------------


// 16-bit little-endian code units to UTF-8, as the XML layer reads them; an odd last byte is
// dropped. A lone surrogate is no text (UTF-8 cannot carry it): false.
bool Utf16LeToUtf8(std::string_view b, std::string& Out) {
  return WideToUtf8(b.substr(0, b.size() & ~size_t{1}), 2, false, Out);
}

// What the DOM is given: text decoded from a mark carries a UTF-8 mark, so that a declaration
// naming another encoding cannot make the DOM decode it a second time; text without a mark
// goes as it is, and the DOM reads it by its declaration (bytes that are neither UTF-8 nor
// declared as something else are not a well-formed document).
std::string TextForDom(std::string Text) {
  if (KmlEncodingName == "XML ANSI") return Text;
  return "\xEF\xBB\xBF" + Text;
}

// ---- KML walk -------------------------------------------------------------------------------

std::string GetChildText(std::string_view Name, const XMLNode& Node) {
  if (!Node.HasChildNodes()) return {};
  XMLNode c = Node.FindNode(Name);
  if (!c) return {};
  return Trim(c.Text());
}

TKmlTimes ReadKmlTime(const XMLNode& Node) {
  TKmlTimes t;
  if (XMLNode s = Node.FindNode("TimeStamp"); s && s.HasChildNodes())
    IsoStrToDateTime(GetChildText("when", s), t.When);
  if (XMLNode s = Node.FindNode("TimeSpan"); s && s.HasChildNodes())
    IsoStrToDateTime(GetChildText("begin", s), t.Begin);
  return t;
}

// The description shown for a feature: its HTML description as text, then its snippet.
std::string KmlDescription(const XMLNode& Node) {
  std::string d = HtmlToText(GetChildText("description", Node));
  std::string s = GetChildText("Snippet", Node);
  if (d.empty()) return s;
  if (s.empty()) return d;
  return d + "\r\n" + s;
}

std::string NameOr(const XMLNode& Node, const char* Default) {
  std::string n = GetChildText("name", Node);
  return n.empty() ? std::string(Default) : n;
}

// Step 2 and 3 of reading a LineString in one pass: line ends and tabs are blanks, blank runs
// are one blank, a blank next to a comma goes, and after a blank everything up to the start
// of the next number goes ("+" and "." start a number as much as "-" and a digit do).
std::string NormalizeCoordinates(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  const size_t n = t.size();
  size_t i = 0;
  while (i < n) {
    if (!IsLineSpace(t[i])) {
      out += t[i++];
      continue;
    }
    size_t j = i;
    while (j < n && IsLineSpace(t[j])) ++j;
    if ((!out.empty() && out.back() == ',') || (j < n && t[j] == ',')) {
      i = j;
      continue;
    }
    out += ' ';
    while (j < n && !IsNumberChar(t[j])) ++j;
    i = j;
  }
  return out;
}

// True when t[k] is the "E" of an exponent inside a number («1E-5», the general number form
// that other readers store and the writer puts out unchanged).
bool IsExponentAt(std::string_view t, size_t k) {
  if (k == 0 || (t[k] != 'e' && t[k] != 'E') || !(IsDigit(t[k - 1]) || t[k - 1] == '.')) return false;
  size_t d = k + 1;
  if (d < t.size() && (t[d] == '+' || t[d] == '-')) ++d;
  return d < t.size() && IsDigit(t[d]);
}

// Takes the leading run of number characters (Numbers) or of other characters off t.
std::string_view TakeRun(std::string_view& t, bool Numbers) {
  size_t k = 0;
  if (Numbers) {
    while (k < t.size() && (IsNumberChar(t[k]) || IsExponentAt(t, k))) ++k;
  } else {
    while (k < t.size() && !IsNumberChar(t[k])) ++k;
  }
  std::string_view run = t.substr(0, k);
  t.remove_prefix(k);
  return run;
}

// Takes one tuple off the front of T.
void ParseKmlTuple(std::string_view& T, TCoord& Coord) {
  while (!T.empty() && IsCtlOrBlank(T.front())) T.remove_prefix(1);
  std::string r;
  if (std::string_view lon = TakeRun(T, true); !lon.empty()) {
    r.append(lon);
    r += ", ";
  }
  TakeRun(T, false);
  if (std::string_view lat = TakeRun(T, true); !lat.empty()) {
    r.append(lat);
    r += ", ";
  }
  bool blank = true, comma = false;
  if (!T.empty()) {
    std::string_view sep = TakeRun(T, false);
    blank = sep.find(' ') != std::string_view::npos;
    comma = sep.find(',') != std::string_view::npos;
  }
  if (comma) {
    if (std::string_view alt = TakeRun(T, true); !alt.empty()) {
      r.append(alt);
      if (!T.empty()) T.remove_prefix(1);
    }
  } else if (blank) {
    r += "0";
  }
  KmlTupleToCoord(Trim(r), Coord);
}

class TKmlWalker {
 public:
  explicit TKmlWalker(TGeoXmlMod& Mod) : mod_(Mod) {}

  void ReadKmlNode(XMLNode Node, TGeoNode& Parent, int Depth) {
    if (Depth > kMaxKmlDepth) throw KmlTooDeep();
    for (XMLNode n = Node; n; n = n.NextSibling()) {
      if (!n.IsElement() || !n.HasChildNodes()) continue;
      const std::string name = LowerAscii(n.NodeName());
      if (name == "document") {
        // A nested document holds its own children; what follows it stays beside it.
        TGeoNode doc = Parent;
        EnsureKmlRoot(n, doc);
        if (!Parent) Parent = doc;
        ReadKmlNode(n.FirstChild(), doc, Depth + 1);
      } else if (name == "folder") {
        if (!KmlRootCreated) EnsureKmlRoot(n, Parent);
        PGeoItem r = mod_.NewItem(kContainer, skFolder, NameOr(n, "noname"));
        r->Description = KmlDescription(n);
        TKmlTimes t = ReadKmlTime(n);
        r->Time = t.Begin.Valid ? t.Begin : t.When;
        TGeoNode fol = ParentOrRoot(Parent).AddChild("fol");
        SetItem(fol, r);
        ReadKmlNode(n.FirstChild(), fol, Depth + 1);
      } else if (name == "placemark") {
        if (!KmlRootCreated) EnsureKmlRoot(n, Parent);
        PGeoItem r = mod_.NewItem(kNoGeometry, skFolder, NameOr(n, "noname"));
        r->Description = KmlDescription(n);
        TKmlTimes t = ReadKmlTime(n);
        r->Time = t.When.Valid ? t.When : t.Begin;
        TGeoNode parent = ParentOrRoot(Parent);
        TGeoNode elem;
        ReadKmlGeometry(n.FirstChild(), r, parent, elem, Depth + 1);
        if (!elem) SetItem(parent.AddChild("ukn"), r);
      } else if (name == "groundoverlay" || name == "screenoverlay") {
        if (!KmlRootCreated) EnsureKmlRoot(n, Parent);
        PGeoItem r = mod_.NewItem(kNoGeometry, skFolder, NameOr(n, "noname"));
        r->Description = KmlDescription(n);
        SetItem(ParentOrRoot(Parent).AddChild("ukn"), r);
      } else {
        ReadKmlNode(n.FirstChild(), Parent, Depth + 1);
      }
    }
  }

 private:
  TGeoNode ParentOrRoot(const TGeoNode& Parent) const {
    return Parent ? Parent : TGeoNode(&mod_.Shape, mod_.Shape.Root());
  }

  void EnsureKmlRoot(const XMLNode& Node, TGeoNode& Parent) {
    PGeoItem r = mod_.NewItem(kContainer, skFolder, NameOr(Node, "KML document"));
    r->Time = ReadKmlTime(Node).When;
    r->Description = KmlDescription(Node);
    if (KmlRootCreated && mod_.Shape.Active()) {
      Parent = ParentOrRoot(Parent).AddChild("document");
    } else {
      KmlRootCreated = true;
      Parent = TGeoNode(&mod_.Shape, mod_.Shape.MakeRoot("document"));
    }
    SetItem(Parent, r);
  }

  void ReadKmlGeometry(XMLNode Node, PGeoItem Item, TGeoNode Parent, TGeoNode& Elem, int Depth) {
    if (Depth > kMaxKmlDepth) throw KmlTooDeep();
    for (XMLNode n = Node; n; n = n.NextSibling()) {
      if (!n.IsElement() || !n.HasChildNodes()) continue;
      const std::string name = LowerAscii(n.NodeName());
      if (name == "point") {
        // A Point that names no place on earth is no geometry: the placemark keeps its name
        // and description without a position unless another geometry gives it one.
        TCoord coord;
        ReadKmlPoint(n, coord);
        if (!HasValidPosition(coord)) continue;
        if (!Elem) {
          Elem = Parent.AddChild("wpt");
          SetItem(Elem, Item);
        }
        Item->Kind = kPoint;
        Item->SubKind = skWaypoint;
        Item->Coord = std::move(coord);
      } else if (name == "linestring") {
        if (!Elem) {
          Elem = Parent.AddChild("rte");
          SetItem(Elem, Item);
        }
        Item->Kind = kContainer;
        Item->SubKind = skRoute;
        if (!Item->Children) Item->Children.emplace();
        ReadKmlCoordinates(n, *Item->Children, Elem);
      } else {
        ReadKmlGeometry(n.FirstChild(), Item, Parent, Elem, Depth + 1);
      }
    }
  }

  static void ReadKmlPoint(const XMLNode& Node, TCoord& Coord) {
    KmlTupleToCoord(GetChildText("coordinates", Node), Coord);
    const std::string mode = GetChildText("altitudeMode", Node);
    const bool absolute = mode.empty() || mode == "absolute";
    if (!absolute) Coord.Ele = "0";
  }

  void ReadKmlCoordinates(const XMLNode& Node, std::vector<PGeoItem>& Points, TGeoNode& Elem) {
    const std::string t = NormalizeCoordinates(GetChildText("coordinates", Node));
    std::string_view rest = t;
    while (!rest.empty()) {
      // A tuple that names no place on earth gives no point; the line goes on with the next.
      TCoord coord;
      ParseKmlTuple(rest, coord);
      if (!HasValidPosition(coord)) continue;
      PGeoItem p = mod_.NewItem(kPoint, skRoutePoint, "Point " + std::to_string(Points.size() + 1));
      SetItem(Elem.AddChild("rtewpt"), p);
      p->Coord = std::move(coord);
      Points.push_back(p);
    }
  }

  TGeoXmlMod& mod_;
};

int LoadKmlDocument(std::string Text, const std::string& FileName) {
  return RunReader(
      FileName, "Keyhole Markup Language",
      [&](TReaderContext& c) -> TReaderResult {
        FileInfo.InternalType = KmlEncodingName;
        TXMLDocument& x = c.Mod.XMLTmp;
        struct Reset {
          TXMLDocument& x;
          ~Reset() {
            x.ClearXML();  // drops the DOM without writing it out
            x.SetFileName({});
          }
        } reset{x};
        x.SetFileName({});
        x.SetXML(TextForDom(std::move(Text)));
        try {
          x.SetActive(true);
        } catch (const XmlEncodingError&) {
          return kKmlCannotConvertAnsi;  // a declared encoding that cannot be read
        } catch (const XmlError&) {
          return rrInvalidFile;
        }
        XMLNode root = x.DocumentElement();
        if (!root || LowerAscii(root.NodeName()) != "kml") return rrUnknownFormat;
        if (!root.HasChildNodes()) return rrOk;  // nothing built: the input tree stays
        TKmlWalker walker(c.Mod);
        TGeoNode parent;
        try {
          walker.ReadKmlNode(root.FirstChild(), parent, 1);
        } catch (const KmlTooDeep&) {
          return rrInvalidFile;
        }
        return rrOk;
      },
      10);
}

}  // namespace

// ---- reader ---------------------------------------------------------------------------------

const std::string& KmlEncodingLabel() { return KmlEncodingName; }

int DecodeKmlText(std::string_view b, std::string& Text) {
  Text.clear();
  auto at = [&](size_t i) { return i < b.size() ? static_cast<int>(static_cast<unsigned char>(b[i])) : -1; };
  const int b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
    Text.assign(b.substr(3));
    return 1;
  }
  if (b0 == 0xFE && b1 == 0xFF) return 2;
  if (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) return 5;
  if (b0 == 0xFF && b1 == 0xFE) {
    if (b.size() < 4) return -3;  // no whole code unit after the mark
    return Utf16LeToUtf8(b.substr(2), Text) ? 3 : kKmlNotUtf16;
  }
  if (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) return 4;
  if (b0 > 0 && b1 == 0 && b2 > 0 && b3 == 0) {
    if (!Utf16LeToUtf8(b, Text)) return kKmlNotUtf16;
    return Text.empty() ? -6 : 6;
  }
  Text.assign(b);
  return 7;
}

int ReadTextFileUtf8(const std::string& FileName, std::string& Text) {
  Text.clear();
  std::string bytes;
  const TFileRead read = ReadWholeFile(FileName, bytes);
  if (read == TFileRead::CannotOpen) return -10;
  const bool whole = read == TFileRead::Ok;
  int rc = DecodeKmlText(bytes, Text);
  if (!whole) {
    Text.clear();
    if (rc == 1) return -1;
    if (rc == 3) return -3;
    if (rc == 6) return -6;
    if (rc == 7) return -7;
    // Text cut short may end inside a surrogate pair: the read failed, the text did not.
    if (rc == kKmlNotUtf16) return bytes.rfind("\xFF\xFE", 0) == 0 ? -3 : -6;
  }
  return rc;
}

int ExtractKmlFromKmz(const std::string& KmzFile, std::string& Kml, uint64_t MaxEntrySize) {
  Kml.clear();
  TZipFileList list;
  if (ListZipEntries(KmzFile, list) != 0) return -1;
  const TZipFileInfo* entry = nullptr;
  for (const TZipFileInfo& e : list) {
    if (e.Path == "\\" && ExtensionLower(e.FileName) == ".kml") {
      entry = &e;
      break;
    }
  }
  if (!entry) return -2;
  std::string packed;
  uint32_t crc = 0, size = 0;
  switch (UnzipEntryToStream(KmzFile, entry->FileName, packed, crc, &size)) {
    case uzOk: break;
    case uzBadRecord: return -5;
    case uzNotFound: return -4;
    case uzNotDeflated: return -3;
    default: return -6;  // the data runs past the end of the archive
  }
  // The header's size can claim up to 4 GiB; a KML document is never near the cap.
  if (InflateStream(packed, Kml, std::min<uint64_t>(size, MaxEntrySize)) != 0) return -6;
  if (!CheckStreamCrc(Kml, crc)) return -7;
  return 1;
}

void KmlTupleToCoord(std::string_view Tuple, TCoord& Coord) {
  Coord = TCoord();
  std::string t;
  t.reserve(Tuple.size());
  for (char c : Tuple)
    if (!IsLineSpace(c)) t += c;  // a Point written over several lines is still one tuple
  const size_t c1 = t.find(',');
  if (c1 == std::string::npos) return;
  Coord.Lon = t.substr(0, c1);
  const size_t c2 = t.find(',', c1 + 1);
  if (c2 == std::string::npos) {
    Coord.Lat = t.substr(c1 + 1);
    Coord.Ele = "0";
    return;
  }
  Coord.Lat = t.substr(c1 + 1, c2 - c1 - 1);
  for (size_t i = c2 + 1; i < t.size(); ++i)
    if (t[i] != ',') Coord.Ele += t[i];
  if (Coord.Ele.empty()) Coord.Ele = "0";  // «lon,lat,» names no altitude
}

std::vector<TCoord> ParseKmlCoordinates(std::string_view Text) {
  std::vector<TCoord> r;
  const std::string t = NormalizeCoordinates(Trim(Text));
  std::string_view rest = t;
  while (!rest.empty()) {
    r.emplace_back();
    ParseKmlTuple(rest, r.back());
  }
  return r;
}

int ReadKmlFile(const std::string& FileName) {
  KmlEncodingName.clear();
  KmlRootCreated = false;
  if (FileName.empty() || !FileExists(FileName)) return rrFileNotFound;

  // The entry of an archive is decoded straight from memory: no temporary copy is needed.
  const std::string ext = ExtensionLower(FileName);
  std::string bytes;
  bool fromArchive = false;
  if (ext == ".kmz") {
    int rc = ExtractKmlFromKmz(FileName, bytes);
    if (rc != 1) return rc - 20;
    fromArchive = true;
  } else if (ext != ".kml") {
    return rrCannotLoad;
  }

  std::string text;
  const int rc = fromArchive ? DecodeKmlText(bytes, text) : ReadTextFileUtf8(FileName, text);
  std::string().swap(bytes);  // an assigned empty string would keep the buffer
  switch (rc) {
    case 1: KmlEncodingName = "XML UTF-8"; break;
    case 3:
    case 6: KmlEncodingName = "XML UTF-16LE"; break;
    case 7: KmlEncodingName = "XML ANSI"; break;
    case -10: return -50;
    case -7: return -49;
    case -6: return -48;
    case -3: return -43;
    case -1: return -40;
    case kKmlNotUtf16: return rrInvalidFile;  // as any other text that is not what it claims
    case 2: return -41;
    case 4: return -44;
    case 5: return -46;
    default: return rrCannotLoad;
  }
  if (text.empty()) return rrCannotLoad;
  return LoadKmlDocument(std::move(text), FileName);
}

// ---- writer ---------------------------------------------------------------------------------

namespace {

constexpr const char* kKmlNamespace = "http://earth.google.com/kml/2.1";
constexpr const char* kPushpinIcon = "http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png";
constexpr const char* kIcon60 = "http://maps.google.com/mapfiles/kml/pal4/icon60.png";
constexpr const char* kIcon52 = "http://maps.google.com/mapfiles/kml/pal4/icon52.png";

std::string IsoText(const TIsoDateTime& t) {
  std::string s;
  IsoDateTimeToStr(t, s);
  return s;
}

// "Created " and the local date and time; at exactly midnight the date alone.
std::string CreatedSnippet() {
  const double now = NowLocal();
  std::string text = DateTimeToDisplayStr(now);
  int y, mo, d, h, mi, s, ms;
  if (DecodeDateTime(now, y, mo, d, h, mi, s, ms) && h == 0 && mi == 0 && s == 0 && ms == 0) {
    if (size_t blank = text.find(' '); blank != std::string::npos) text.resize(blank);
  }
  return "Created " + text;
}

// A point whose latitude or longitude reads as NaN or an infinity is not written: it is no
// place, and other programs refuse the whole file for it.
bool HasFinitePosition(const TGeoItem& r) {
  return !IsNonFiniteNumber(r.Coord.Lat) && !IsNonFiniteNumber(r.Coord.Lon);
}

// «lon,lat,alt», or «lon,lat» when there is no altitude to give (none, NaN or an infinity,
// or text that is no number such as "2M6"): a trailing comma would join the next tuple's
// longitude to this one when read.
void AppendTuple(std::string& Text, const TGeoItem& r) {
  Text += r.Coord.Lon;
  Text += ',';
  Text += r.Coord.Lat;
  if (!IsFiniteNumberText(r.Coord.Ele)) return;
  Text += ',';
  Text += r.Coord.Ele;
}

// The earliest and latest valid time among points, compared as instants.
struct TSpan {
  bool Any = false;
  TIsoDateTime First, Last;
  static double Instant(const TIsoDateTime& t) { return t.DateTime - t.Offset / 1440.0; }
  void Add(const std::optional<std::vector<PGeoItem>>& Points) {
    if (!Points) return;
    for (const TGeoItem* p : *Points) {
      if (!p || !p->Time.Valid) continue;
      if (!Any) {
        First = Last = p->Time;
        Any = true;
        continue;
      }
      if (Instant(p->Time) < Instant(First)) First = p->Time;
      if (Instant(p->Time) > Instant(Last)) Last = p->Time;
    }
  }
};

// ---- writing: straight into the file's text as it goes, no document tree ---------------------

void StreamIconStyle(TXmlWriter& W, const char* Id, const char* Scale, const char* Href, bool HotSpot) {
  W.Open("Style");
  W.Attribute("id", Id);
  W.Open("IconStyle");
  if (Scale) W.Leaf("scale", Scale);
  W.Open("Icon");
  W.Leaf("href", Href);
  W.Close();
  if (HotSpot) {
    W.Open("hotSpot");
    W.Attribute("x", "20");
    W.Attribute("y", "2");
    W.Attribute("xunits", "pixels");
    W.Attribute("yunits", "pixels");
    W.Close();
  }
  W.Close();
  W.Open("ListStyle");
  W.Close();
  W.Close();
}

void StreamStyleMap(TXmlWriter& W, const char* Id, const char* Normal, const char* Highlight) {
  W.Open("StyleMap");
  W.Attribute("id", Id);
  for (auto [key, url] : {std::pair{"normal", Normal}, std::pair{"highlight", Highlight}}) {
    W.Open("Pair");
    W.Leaf("key", key);
    W.Leaf("styleUrl", url);
    W.Close();
  }
  W.Close();
}

void StreamLineStyle(TXmlWriter& W, const char* Id, const char* Color) {
  W.Open("Style");
  W.Attribute("id", Id);
  W.Open("LineStyle");
  W.Leaf("color", Color);
  W.Leaf("width", "4");
  W.Close();
  W.Close();
}

void StreamStyles(TXmlWriter& W) {
  StreamIconStyle(W, "sn_ylw-pushpin", nullptr, kPushpinIcon, true);
  StreamIconStyle(W, "sh_ylw-pushpin", "1.18182", kPushpinIcon, true);
  StreamStyleMap(W, "msn_ylw-pushpin", "#sn_ylw-pushpin", "#sh_ylw-pushpin");
  StreamIconStyle(W, "sn_icon60", nullptr, kIcon60, false);
  StreamIconStyle(W, "sh_icon52", "1.1", kIcon52, false);
  StreamStyleMap(W, "msn_icon60", "#sn_icon60", "#sh_icon52");
  StreamLineStyle(W, "TrackLineStyle", "64eeee17");
  StreamLineStyle(W, "RouteLineStyle", "6417eeee");
}

// Opens the folder; the caller closes it after its content.
void StreamFolder(TXmlWriter& W, std::string_view Name, bool Visibility) {
  W.Open("Folder");
  W.Leaf("name", Name);
  W.Leaf("open", "0");
  if (Visibility) W.Leaf("visibility", "1");
}

void StreamSpan(TXmlWriter& W, const TSpan& Span) {
  if (!Span.Any) return;
  W.Open("TimeSpan");
  W.Leaf("begin", IsoText(Span.First));
  W.Leaf("end", IsoText(Span.Last));
  W.Close();
}

void StreamPointPlacemark(TXmlWriter& W, const TGeoItem& r, bool Waypoint, std::string& Coords) {
  if (!HasFinitePosition(r)) return;
  W.Open("Placemark");
  W.Leaf("name", r.Name);
  if (Waypoint && r.Time.Valid) {
    if (std::string when = IsoText(r.Time); !when.empty()) {
      W.Open("TimeStamp");
      W.Leaf("when", when);
      W.Close();
    }
  }
  if (!r.Description.empty()) W.Leaf("description", r.Description);
  W.Leaf("styleUrl", Waypoint ? "#msn_ylw-pushpin" : "#msn_icon60");
  Coords.clear();
  AppendTuple(Coords, r);
  W.Open("Point");
  W.Leaf("coordinates", Coords);
  W.Close();
  W.Close();
}

bool AsciiCoords(const std::vector<PGeoItem>& Points) {
  for (const TGeoItem* p : Points)
    for (const std::string* t : {&p->Coord.Lon, &p->Coord.Lat, &p->Coord.Ele})
      for (char c : *t)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A line through Points. Coordinates are plain numbers, written in pieces so that a line of a
// million points is never held as one text; coordinate text with other bytes is made safe as
// one text, as any other text is.
void StreamLinePlacemark(TXmlWriter& W, std::string_view Name, const char* Style,
                         const std::vector<PGeoItem>& Points, std::string& Coords) {
  W.Open("Placemark");
  W.Leaf("name", Name);
  W.Leaf("styleUrl", Style);
  W.Open("LineString");
  W.Leaf("tessellate", "1");
  W.Open("coordinates");
  const bool pieces = AsciiCoords(Points);
  if (pieces) W.Text({});
  Coords.clear();
  for (const TGeoItem* p : Points) {
    if (!HasFinitePosition(*p)) continue;
    AppendTuple(Coords, *p);
    Coords += ' ';
    if (pieces && Coords.size() >= 1 << 16) {
      W.MoreText(Coords);
      Coords.clear();
    }
  }
  if (pieces) {
    W.MoreText(Coords);
  } else {
    W.Text(Coords);
  }
  W.Close();
  W.Close();
  W.Close();
}

void StreamKml(TXmlWriter& w, const TOutDocument& Doc) {
  w.Declaration("1.0", "UTF-8", "no");
  w.Open("kml");
  w.Attribute("xmlns", kKmlNamespace);
  w.Open("Document");
  w.Leaf("name", "GPS device");
  w.Leaf("open", "1");
  w.Open("Snippet");
  w.Attribute("maxLines", "1");
  w.Text(CreatedSnippet());
  w.Close();
  StreamStyles(w);
  if (Doc.Valid) {
    std::string coords;
    if (!Doc.Waypoints.empty()) {
      StreamFolder(w, "Waypoints", true);
      for (const TGeoItem* p : Doc.Waypoints) StreamPointPlacemark(w, *p, true, coords);
      w.Close();
    }
    if (!Doc.Routes.empty()) {
      StreamFolder(w, "Routes", true);
      for (const TOutRoute& rt : Doc.Routes) {
        StreamFolder(w, rt.Route->Name, false);
        TSpan span;
        span.Add(rt.Route->Children);
        StreamSpan(w, span);
        for (const TGeoItem* p : rt.Points) StreamPointPlacemark(w, *p, false, coords);
        StreamLinePlacemark(w, "route legs", "#RouteLineStyle", rt.Points, coords);
        w.Close();
      }
      w.Close();
    }
    if (!Doc.Tracks.empty()) {
      StreamFolder(w, "Tracks", true);
      for (const TOutTrack& tk : Doc.Tracks) {
        StreamFolder(w, tk.Track->Name, false);
        TSpan span;
        if (tk.Track->Children)
          for (const TGeoItem* seg : *tk.Track->Children)
            if (seg) span.Add(seg->Children);
        StreamSpan(w, span);
        for (size_t i = 0; i < tk.Segments.size(); ++i) {
          const TOutSegment& seg = tk.Segments[i];
          if (seg.Points.empty()) continue;
          StreamLinePlacemark(w, "Segment" + std::to_string(i + 1), "#TrackLineStyle", seg.Points, coords);
        }
        w.Close();
      }
      w.Close();
    }
  }
  w.Finish();
}

}  // namespace

int WriteKmlFile(const TOutDocument& Doc, TOutFile& File) {
  if (File.TargetName().empty() || !Doc.Valid) return 0;
  if (ExtensionLower(File.TargetName()) == ".kmz") {
    // The archive's one entry is "doc.kml", stamped with the time it was made. Its header
    // needs the sizes and the CRC, so the entry is compressed as the text is made and only
    // the compressed data is held.
    TDeflateBuf deflated;
    try {
      std::ostream text(&deflated);
      TXmlWriter w(text, "  ");
      StreamKml(w, Doc);
    } catch (const XmlError&) {
      return -1;  // the compressor refused the text
    }
    std::string head, tail;
    if (!deflated.Finish() ||
        ZipEnvelope("doc.kml", NowLocal(), deflated.Crc(), deflated.Size(), deflated.Data().size(), head, tail) != 0)
      return -1;
    File.Create(std::move(head));
    File.Out().write(deflated.Data().data(), static_cast<std::streamsize>(deflated.Data().size()));
    File.Out().write(tail.data(), static_cast<std::streamsize>(tail.size()));
    return 1;
  }
  File.Create();
  TXmlWriter w(File.Out(), "  ");
  StreamKml(w, Doc);
  return 1;
}

