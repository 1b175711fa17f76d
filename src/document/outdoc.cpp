/*
 * Gathers the items to write into a TOutDocument, which holds waypoints, routes with their points
 * and tracks with their segments and points. The items come either from the tree views or from an
 * XML document. Both builders produce the same shape: Valid marks a usable source and HasGroups
 * marks content. Items are the PGeoItem values held in node Data or returned by ItemOf for an
 * element.
 */
#include "document/outdoc.h"

#include "platform/treenodes.h"

// Valid is always true here. Only nodes with Data are taken: top-level waypoint nodes, route nodes
// with their children as points, and track nodes with their children as segments and their
// grandchildren as points.
TOutDocument BuildOutputDocument(const TTreeNodes& Waypoints, const TTreeNodes& Routes,
                                 const TTreeNodes& Tracks) {
  TOutDocument out;
  out.Valid = true;
  out.HasGroups = Waypoints.Count() > 0 || Routes.Count() > 0 || Tracks.Count() > 0;
  auto points = [](const TTreeNode* Parent, std::vector<PGeoItem>& Into) {
    for (TTreeNode* p = Parent->getFirstChild(); p; p = p->GetNextSibling())
      if (p->Data) Into.push_back(p->Data);
  };
  // TopCount is an upper bound, because nodes without Data are skipped.
  out.Waypoints.reserve(static_cast<size_t>(Waypoints.TopCount()));
  for (TTreeNode* n = Waypoints.GetFirstNode(); n; n = n->GetNextSibling())
    if (n->Data) out.Waypoints.push_back(n->Data);
  for (TTreeNode* n = Routes.GetFirstNode(); n; n = n->GetNextSibling()) {
    // A route or track node with no children is left out entirely. A segment with no points is
    // still kept.
    if (!n->HasChildren() || !n->Data) continue;
    TOutRoute& r = out.Routes.emplace_back(TOutRoute{n->Data, {}});
    r.Points.reserve(static_cast<size_t>(n->ChildCount()));
    points(n, r.Points);
  }
  for (TTreeNode* n = Tracks.GetFirstNode(); n; n = n->GetNextSibling()) {
    if (!n->HasChildren() || !n->Data) continue;
    TOutTrack& t = out.Tracks.emplace_back(TOutTrack{n->Data, {}});
    for (TTreeNode* s = n->getFirstChild(); s; s = s->GetNextSibling()) {
      if (!s->Data) continue;
      TOutSegment& seg = t.Segments.emplace_back(TOutSegment{s->Data, {}});
      seg.Points.reserve(static_cast<size_t>(s->ChildCount()));
      points(s, seg.Points);
    }
  }
  return out;
}

TOutDocument GatherOutput(const TXMLDocument& Doc) {
  TOutDocument out;
  XMLNode root = Doc.DocumentElement();
  // A missing root, or a root whose name is not "document" (compared ignoring case), leaves Valid
  // false.
  if (!root) return out;
  std::string name = root.NodeName();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name != "document") return out;
  out.Valid = true;
  if (!root.HasChildNodes()) return out;
  // Any child of the root sets HasGroups, even when no group element is found.
  out.HasGroups = true;
  // At every level, only element children that carry an "id" attribute and whose ItemOf is
  // non-null are passed on.
  auto each = [](XMLNode parent, auto&& fn) {
    for (XMLNode c = parent.FirstChild(); c; c = c.NextSibling())
      if (c.IsElement() && c.HasAttribute("id"))
        if (PGeoItem r = ItemOf(c)) fn(c, r);
  };
  if (XMLNode g = root.FindNode("waypoints"))
    each(g, [&](XMLNode, PGeoItem r) { out.Waypoints.push_back(r); });
  if (XMLNode g = root.FindNode("routes"))
    each(g, [&](XMLNode e, PGeoItem r) {
      TOutRoute rt{r, {}};
      each(e, [&](XMLNode, PGeoItem p) { rt.Points.push_back(p); });
      out.Routes.push_back(std::move(rt));
    });
  if (XMLNode g = root.FindNode("tracks"))
    each(g, [&](XMLNode e, PGeoItem r) {
      TOutTrack tk{r, {}};
      each(e, [&](XMLNode se, PGeoItem s) {
        TOutSegment seg{s, {}};
        each(se, [&](XMLNode, PGeoItem p) { seg.Points.push_back(p); });
        tk.Segments.push_back(std::move(seg));
      });
      out.Tracks.push_back(std::move(tk));
    });
  return out;
}
