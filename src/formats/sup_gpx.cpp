// GPS exchange format: any version read, GPX 1.1 written.
#include <optional>
#include <string>

#include "document/iso8601.h"
#include "document/literals.h"
#include "document/strcodec.h"
#include "formats/formats.h"
#include "formats/frame.h"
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

// The "lat" and "lon" of a point as written (no number conversion on reading).
struct TPlace {
  const char* Lat;
  const char* Lon;
};

// A point is made only where its "lat" and "lon" name a place on earth; a point without one
// (an attribute missing, "nan", a latitude of 541) is left out and the file's others are read.
std::optional<TPlace> PlaceOf(const XMLNode& Point) {
  const pugi::xml_node n = Point.raw();
  const TPlace place{n.attribute("lat").value(), n.attribute("lon").value()};
  if (!IsValidPositionText(place.Lat, place.Lon)) return std::nullopt;
  return place;
}

void SetPlace(const TPlace& Place, TGeoItem& Item) {
  Item.Coord.Lat = Place.Lat;
  Item.Coord.Lon = Place.Lon;
}

void ReadTimeAndEle(const XMLNode& Point, TGeoItem& Item) {
  if (XMLNode t = Point.FindNode("time")) IsoStrToDateTime(t.Text(), Item.Time);
  if (XMLNode e = Point.FindNode("ele")) Item.Coord.Ele = e.Text();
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

// A point whose latitude or longitude reads as NaN or an infinity is not written: it is no
// place, and other programs refuse the whole file for it.
bool HasFinitePosition(const TGeoItem& Item) {
  return !IsNonFiniteNumber(Item.Coord.Lat) && !IsNonFiniteNumber(Item.Coord.Lon);
}

// An elevation is written when there is one: an empty "ele" is no decimal, and "nan" or
// "inf" no height.
bool HasElevation(const TGeoItem& Item) {
  return !Item.Coord.Ele.empty() && !IsNonFiniteNumber(Item.Coord.Ele);
}

// One point of a waypoint or route: coordinates, then its fields in schema order. Both cmt
// and desc, as other programs read one or the other; the reader takes equal ones once.
void StreamPoint(TXmlWriter& W, const char* Element, const TGeoItem& Item, std::string& TimeText) {
  if (!HasFinitePosition(Item)) return;
  W.Open(Element);
  W.Attribute("lat", Item.Coord.Lat);
  W.Attribute("lon", Item.Coord.Lon);
  if (HasElevation(Item)) W.Leaf("ele", Item.Coord.Ele);
  if (Item.Time.Valid) {
    IsoDateTimeToStr(Item.Time, TimeText);
    W.Leaf("time", TimeText);
  }
  W.Leaf("name", Item.Name.empty() ? std::string_view("No name") : std::string_view(Item.Name));
  if (!Item.Description.empty()) {
    W.Leaf("cmt", Item.Description);
    W.Leaf("desc", Item.Description);
  }
  W.Leaf("sym", "Waypoint");
  W.Close();
}

void StreamTrackPoint(TXmlWriter& W, const TGeoItem& Item, std::string& TimeText) {
  if (!HasFinitePosition(Item)) return;
  W.Open("trkpt");
  W.Attribute("lat", Item.Coord.Lat);
  W.Attribute("lon", Item.Coord.Lon);
  if (HasElevation(Item)) W.Leaf("ele", Item.Coord.Ele);
  if (Item.Time.Valid) {
    IsoDateTimeToStr(Item.Time, TimeText);
    W.Leaf("time", TimeText);
  }
  W.Close();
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
  std::string timeText;
  for (PGeoItem p : Doc.Waypoints) StreamPoint(w, "wpt", *p, timeText);
  for (const TOutRoute& r : Doc.Routes) {
    if (r.Points.empty()) continue;  // a route without points is left out
    w.Open("rte");
    w.Leaf("name", r.Route->Name);
    for (PGeoItem p : r.Points) StreamPoint(w, "rtept", *p, timeText);
    w.Close();
  }
  for (const TOutTrack& t : Doc.Tracks) {
    if (t.Segments.empty()) continue;
    w.Open("trk");
    w.Leaf("name", t.Track->Name);
    for (const TOutSegment& s : t.Segments) {
      w.Open("trkseg");
      for (PGeoItem p : s.Points) StreamTrackPoint(w, *p, timeText);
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
