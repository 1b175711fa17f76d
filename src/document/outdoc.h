// The output document: what a save writes, gathered from the three output lists in their
// order. The records stay owned by the lists' nodes; the document only points at them.
#pragma once
#include <vector>

#include "document/geoxml.h"

class TTreeNodes;

struct TOutSegment {
  PGeoItem Segment = nullptr;
  std::vector<PGeoItem> Points;
};
struct TOutRoute {
  PGeoItem Route = nullptr;
  std::vector<PGeoItem> Points;
};
struct TOutTrack {
  PGeoItem Track = nullptr;
  std::vector<TOutSegment> Segments;
};
struct TOutDocument {
  bool Valid = false;      // there is a document to write
  bool HasGroups = false;  // some list holds a node, also when none of them qualifies
  std::vector<PGeoItem> Waypoints;
  std::vector<TOutRoute> Routes;
  std::vector<TOutTrack> Tracks;
};

// The output document of the three output lists: every top-level waypoint node with a
// record; every route node with a record and children, with its point nodes that have
// records; every track node with a record and children, with its segment nodes that have
// records (also without points) and their point nodes with records. Detail lines lie below
// the point nodes and are never visited.
TOutDocument BuildOutputDocument(const TTreeNodes& Waypoints, const TTreeNodes& Routes,
                                 const TTreeNodes& Tracks);

// The same from an internal document in its output form ("document" holding "waypoints",
// "routes" and "tracks"): elements without an "id" or whose "id" names no record are
// skipped; a root of any other name gives a document that is not valid.
TOutDocument GatherOutput(const TXMLDocument& Doc);
