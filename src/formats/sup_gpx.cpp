// GPS exchange format: any version read, GPX 1.1 written.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "document/iso8601.h"
#include "document/literals.h"
#include "document/numfmt.h"
#include "document/strcodec.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "platform/xmlchars.h"
#include "platform/xmlwriter.h"

namespace {

constexpr char kGpxTitle[] = "GPS exchange format";
constexpr char kGpx11Namespace[] = "http://www.topografix.com/GPX/1/1";
constexpr char kXsiNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kGpx11SchemaLocation[] =
    "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd";

// Element names of a GPX file are compared lower-cased; Lower is already lower case.
// Works on the parser's own name buffer, so the millions of points of a large track cost
// no string copies.
bool NameIs(const XMLNode& Node, const char* Lower) {
  const char* n = Node.raw().name();
  for (; *n && *Lower; ++n, ++Lower) {
    char c = *n;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *Lower) return false;
  }
  return *n == *Lower;
}

// Text of the first child element with exactly that name; Found tells whether it exists.
std::string FieldText(const XMLNode& Parent, std::string_view Name, bool* Found = nullptr) {
  XMLNode f = Parent.FindNode(Name);
  if (Found) *Found = static_cast<bool>(f);
  return f ? f.Text() : std::string();
}

// The "lat" and "lon" of a point as written (no number conversion on reading), without the
// blanks a pretty-printed file may put around them: writers that keep the text would
// otherwise carry them into files where a blank separates numbers (KML's tuples).
struct TPlace {
  std::string_view Lat;
  std::string_view Lon;
};

// A point is made only where its "lat" and "lon" name a place on earth; a point without one
// (an attribute missing, "nan", a latitude of 541) is left out and the file's others are read.
std::optional<TPlace> PlaceOf(const XMLNode& Point) {
  const pugi::xml_node n = Point.raw();
  const TPlace place{TrimXmlSpace(n.attribute("lat").value()), TrimXmlSpace(n.attribute("lon").value())};
  if (!IsValidPositionText(place.Lat, place.Lon)) return std::nullopt;
  return place;
}

void SetPlace(const TPlace& Place, TGeoItem& Item) {
  Item.Coord.Lat = Place.Lat;
  Item.Coord.Lon = Place.Lon;
}

void ReadTimeAndEle(const XMLNode& Point, TGeoItem& Item) {
  if (XMLNode t = Point.FindNode("time")) IsoStrToDateTime(t.Text(), Item.Time);
  if (XMLNode e = Point.FindNode("ele")) {
    Item.Coord.Ele = e.Text();
    if (const std::string_view t = TrimXmlSpace(Item.Coord.Ele); t.size() != Item.Coord.Ele.size())
      Item.Coord.Ele = std::string(t);
  }
}

std::string JoinCommentAndDescription(const std::string& Comment, const std::string& Description) {
  if (Comment.empty()) return Description;
  // Writers (this one among them) put the same text into both; taking it twice would
  // double it on every round trip.
  if (Description.empty() || Description == Comment) return Comment;
  return Comment + "\r\n" + Description;
}

// Waypoints and route points: coordinates, time, elevation, name and description.
void ReadPoint(const XMLNode& Point, const TPlace& Place, TGeoItem& Item) {
  SetPlace(Place, Item);
  if (!Point.HasChildNodes()) return;
  ReadTimeAndEle(Point, Item);
  bool hasName = false;
  std::string name = FieldText(Point, "name", &hasName);
  if (hasName) Item.Name = std::move(name);
  Item.Description = JoinCommentAndDescription(FieldText(Point, "cmt"), FieldText(Point, "desc"));
}

void ReadRoute(TReaderContext& c, const XMLNode& Gpx) {
  TGeoNode rte;
  PGeoItem route = c.AddItem(c.Group("routes"), "rte", kContainer, skRoute, &rte);
  if (!Gpx.HasChildNodes()) return;
  bool hasName = false;
  std::string name = FieldText(Gpx, "name", &hasName);
  if (hasName) route->Name = std::move(name);
  for (XMLNode p = Gpx.FirstChild(); p; p = p.NextSibling()) {
    if (!NameIs(p, "rtept")) continue;
    if (const std::optional<TPlace> place = PlaceOf(p))
      ReadPoint(p, *place, *c.AddItem(rte, "rtewpt", kPoint, skRoutePoint));
  }
}

void ReadTrack(TReaderContext& c, const XMLNode& Gpx) {
  TGeoNode trk;
  PGeoItem track = c.AddItem(c.Group("tracks"), "trk", kContainer, skTrack, &trk);
  if (!Gpx.HasChildNodes()) return;
  bool hasName = false;
  std::string name = FieldText(Gpx, "name", &hasName);
  if (hasName) track->Name = std::move(name);
  for (XMLNode s = Gpx.FirstChild(); s; s = s.NextSibling()) {
    if (!NameIs(s, "trkseg")) continue;
    // Segments and points are numbered from 1 within their track and segment.
    const size_t segNo = track->Children->size() + 1;
    TGeoNode seg;
    PGeoItem segment = c.AddItem(trk, "trkseg", kContainer, skSegment, &seg);
    segment->Name = "Segment " + std::to_string(segNo);
    for (XMLNode p = s.FirstChild(); p; p = p.NextSibling()) {
      if (!NameIs(p, "trkpt")) continue;
      const std::optional<TPlace> place = PlaceOf(p);
      if (!place) continue;
      const size_t pointNo = segment->Children->size() + 1;
      PGeoItem point = c.AddItem(seg, "trkwpt", kPoint, skTrackPoint);
      point->Name = "Point " + std::to_string(pointNo);
      SetPlace(*place, *point);
      if (p.HasChildNodes()) ReadTimeAndEle(p, *point);
    }
  }
}

// The scratch document back to its idle state. The text is cleared first so that the
// parsed file is dropped without being turned back into text.
void ResetScratch(TXMLDocument& Doc) {
  Doc.ClearXML();
  Doc.SetFileName({});
  Doc.SetActive(false);
}

// ---- writing: straight into the file's text as it goes, no document tree ---------------------

// Buffers of the texts a point's numbers are written as, kept between points.
struct TScratch {
  std::string Time, Lat, Lon, Ele;
};

// The schema takes numbers as decimals only: no exponent ("1E-5"), no "nan". Schema checkers
// take decimals of a limited number of digits: libxml2 24, .NET 28 (18 is all the schema
// language asks of them).
constexpr size_t kMaxDecimalDigits = 24;

// Whether Text is a decimal without exponent or blanks ("-12.5", "+5.", ".5") of at most
// kMaxDecimalDigits digits, leading zeros of its whole part not counted.
bool IsShortDecimal(std::string_view Text) {
  const std::optional<size_t> digits = PlainDecimalDigits(Text);
  return digits && *digits <= kMaxDecimalDigits;
}

// A number as such a decimal. Text that is one already is written as it stands (almost every
// number, and a million track points are checked); other text of a finite number is written as
// its value's 15 significant digits in plain form, in Scratch, and a value too small for that
// within kMaxDecimalDigits decimals is rounded to them (1E-30 is 0). Empty for text that is no
// finite number, or one too large for that many digits (an elevation of 1E300): there is
// nothing to write then.
std::string_view DecimalText(std::string_view Text, std::string& Scratch) {
  if (IsShortDecimal(Text)) return Text;
  double v = 0;
  if (!TryStrToFloat(Text, v) || !std::isfinite(v)) return {};
  Scratch = FormatDecimal(v);
  if (IsShortDecimal(Scratch)) return Scratch;
  if (std::fabs(v) >= 1) return {};
  Scratch = FormatFixed(v, kMaxDecimalDigits);
  while (Scratch.back() == '0') Scratch.pop_back();
  if (Scratch.back() == '.') Scratch.pop_back();
  return Scratch;
}

// Whether the whole-number part of a plain decimal is Limit or more.
bool ReachesLimit(std::string_view Plain, unsigned Limit) {
  size_t i = !Plain.empty() && (Plain[0] == '-' || Plain[0] == '+') ? 1 : 0;
  unsigned value = 0;
  for (; i < Plain.size() && Plain[i] >= '0' && Plain[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(Plain[i] - '0');
    if (value >= Limit) return true;
  }
  return false;
}

// A latitude (Limit 90) or longitude (180) as the schema's: a decimal within the limits, and
// a longitude below 180: 180 is the meridian of -180. Readers make no point whose coordinate
// reads as a double beyond the limits, but its digits may go beyond them where the double has
// lost them ("90.0000000000000001"); at the limits the value's 15 digits are written.
// Empty for text that is no finite number.
std::string_view CoordinateText(std::string_view Text, unsigned Limit, std::string& Scratch) {
  const std::string_view plain = DecimalText(Text, Scratch);
  if (plain.empty() || !ReachesLimit(plain, Limit)) return plain;
  double v = 0;
  TryStrToFloat(plain, v);
  Scratch = FormatDecimal(v);
  if (Limit == 180 && Scratch == "180") Scratch = "-180";
  return Scratch;
}

// The texts of a point's latitude, longitude and elevation as written; false for a point
// without a place (a coordinate that reads as NaN or an infinity, or no number at all: other
// programs refuse the whole file for it). The elevation is empty when there is none to
// write: an empty "ele", "2M6" or "nan" is no decimal.
bool PointNumbers(const TGeoItem& Item, TScratch& S, std::string_view& Lat, std::string_view& Lon,
                  std::string_view& Ele) {
  Lat = CoordinateText(Item.Coord.Lat, 90, S.Lat);
  Lon = CoordinateText(Item.Coord.Lon, 180, S.Lon);
  if (Lat.empty() || Lon.empty()) return false;
  Ele = DecimalText(Item.Coord.Ele, S.Ele);
  return true;
}

// The coordinates, elevation and time of a point, its element left open.
bool OpenPoint(TXmlWriter& W, const char* Element, const TGeoItem& Item, TScratch& S) {
  std::string_view lat, lon, ele;
  if (!PointNumbers(Item, S, lat, lon, ele)) return false;
  W.Open(Element);
  W.Attribute("lat", lat);
  W.Attribute("lon", lon);
  if (!ele.empty()) W.Leaf("ele", ele);
  if (Item.Time.Valid) {
    IsoDateTimeToStr(Item.Time, S.Time);
    W.Leaf("time", S.Time);
  }
  return true;
}

// One point of a waypoint or route: coordinates, then its fields in schema order. Both cmt
// and desc, as other programs read one or the other; the reader takes equal ones once.
void StreamPoint(TXmlWriter& W, const char* Element, const TGeoItem& Item, TScratch& S) {
  if (!OpenPoint(W, Element, Item, S)) return;
  W.Leaf("name", Item.Name.empty() ? std::string_view("No name") : std::string_view(Item.Name));
  if (!Item.Description.empty()) {
    W.Leaf("cmt", Item.Description);
    W.Leaf("desc", Item.Description);
  }
  W.Leaf("sym", "Waypoint");
  W.Close();
}

void StreamTrackPoint(TXmlWriter& W, const TGeoItem& Item, TScratch& S) {
  if (OpenPoint(W, "trkpt", Item, S)) W.Close();
}

// The creator is the plain product name, so that programs which show it show just that.
void StreamHeader(TXmlWriter& W) {
  W.Declaration("1.0", "UTF-8", "no");
  W.Open("gpx");
  W.Attribute("xmlns", kGpx11Namespace);
  W.Attribute("creator", DecodeStr(kLitProductName));
  W.Attribute("version", "1.1");
  W.Attribute("xmlns:xsi", kXsiNamespace);
  W.Attribute("xsi:schemaLocation", kGpx11SchemaLocation);
  W.Open("metadata");
  W.Open("link");
  W.Attribute("href", DecodeStr(kLitGpxLinkHref));
  W.Leaf("text", DecodeStr(kLitGpxLinkText));
  W.Close();
  TIsoDateTime now;
  IsoNow(now);
  std::string t;
  IsoDateTimeToStr(now, t);
  W.Leaf("time", t);
  W.Close();
}

}  // namespace

int ReadGpxFile(const std::string& FileName) {
  return RunReader(FileName, kGpxTitle, [&](TReaderContext& c) -> TReaderResult {
    TXMLDocument& tmp = c.Mod.XMLTmp;
    struct Reset {
      TXMLDocument& d;
      ~Reset() { ResetScratch(d); }
    } reset{tmp};
    tmp.ClearXML();
    tmp.SetFileName(FileName);
    try {
      tmp.SetActive(true);
    } catch (const XmlError&) {
      return rrInvalidFile;
    }
    const XMLNode gpx = tmp.DocumentElement();
    if (!gpx) return rrInvalidFile;
    if (!NameIs(gpx, "gpx")) return rrUnknownFormat;

    c.MakeRoot();
    for (XMLNode e = gpx.FirstChild(); e; e = e.NextSibling()) {
      if (NameIs(e, "wpt")) {
        if (const std::optional<TPlace> place = PlaceOf(e))
          ReadPoint(e, *place, *c.AddItem(c.Group("waypoints"), "wpt", kPoint, skWaypoint));
      } else if (NameIs(e, "rte")) {
        ReadRoute(c, e);
      } else if (NameIs(e, "trk")) {
        ReadTrack(c, e);
      }
    }
    return rrOk;
  });
}

namespace {

void StreamGpx(TXmlWriter& w, const TOutDocument& Doc) {
  StreamHeader(w);
  TScratch scratch;
  for (PGeoItem p : Doc.Waypoints) StreamPoint(w, "wpt", *p, scratch);
  for (const TOutRoute& r : Doc.Routes) {
    if (r.Points.empty()) continue;  // a route without points is left out
    w.Open("rte");
    w.Leaf("name", r.Route->Name);
    for (PGeoItem p : r.Points) StreamPoint(w, "rtept", *p, scratch);
    w.Close();
  }
  for (const TOutTrack& t : Doc.Tracks) {
    if (t.Segments.empty()) continue;
    w.Open("trk");
    w.Leaf("name", t.Track->Name);
    for (const TOutSegment& s : t.Segments) {
      w.Open("trkseg");
      for (PGeoItem p : s.Points) StreamTrackPoint(w, *p, scratch);
      w.Close();
    }
    w.Close();
  }
  w.Finish();
}

}  // namespace

bool WriteGpxFile(const TOutDocument& Doc, TOutFile& File) {
  if (File.TargetName().empty()) return false;
  // The header is saved also when the document gave nothing to write.
  File.Create();
  TXmlWriter w(File.Out(), "  ");
  StreamGpx(w, Doc);
  return Doc.Valid;
}
