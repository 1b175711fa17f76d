// Output lists: copying items from the input tree, editing and deleting them, the tab
// captions and the item information of the selected output item.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <optional>

#include "document/geoxml.h"
#include "document/iso8601.h"
#include "ui/mainform.h"
#include "ui/outputlists.h"
#include "ui/taskdialog.h"

namespace {

constexpr int kImgWaypoint = 1, kImgRoute = 2, kImgTrack = 3, kImgPoint = 4, kImgSegment = 5;

bool IsDetailLine(const TTreeNode* n) { return n->Role == TNodeRole::DetailLine; }

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

void AddRootNames(const TTreeNodes& Items, TNameIndex& Index) {
  for (int i = 0, n = Items.TopCount(); i < n; ++i)
    if (const TGeoItem* r = Items.Top(i)->Data) Index.Add(r->Name);
}

// The level-0 names of the three lists while a copy command runs: built on first use from
// the list and kept in step with the roots the command adds, so each name costs O(1)
// instead of a walk over the list.
class TCopyNames {
 public:
  explicit TCopyNames(TMainForm& Form) : form_(Form), previous_(active_) { active_ = this; }
  ~TCopyNames() { active_ = previous_; }
  TCopyNames(const TCopyNames&) = delete;
  TCopyNames& operator=(const TCopyNames&) = delete;

  // The scope of Form's running copy command, or nullptr.
  static TCopyNames* For(const TMainForm& Form) { return active_ && &active_->form_ == &Form ? active_ : nullptr; }

  TNameIndex& Names(int List) {
    std::optional<TNameIndex>& idx = lists_[List - 1];
    if (!idx) {
      idx.emplace();
      const TTreeNodes& items = form_.OutTree(List).Items;
      // A copy adds at most one name per point of the input tree (a point has four nodes).
      idx->Reserve(static_cast<size_t>(items.TopCount()) + static_cast<size_t>(form_.InputTree().Items.Count()) / 4 + 16);
      AddRootNames(items, *idx);
    }
    return *idx;
  }

 private:
  TMainForm& form_;
  TCopyNames* previous_;
  std::optional<TNameIndex> lists_[3];
  static inline TCopyNames* active_ = nullptr;
};

// The rule's result against one list's level-0 names.
std::string UniqueListName(TMainForm& Form, int List, const std::string& Name) {
  if (TCopyNames* scope = TCopyNames::For(Form)) return scope->Names(List).Unique(Name);
  TNameIndex idx;
  AddRootNames(Form.OutTree(List).Items, idx);
  return idx.Unique(Name);
}

// An item node of an output list; it owns Data from here on.
TTreeNode* AddNode(TTreeNodes& Items, TTreeNode* Parent, const std::string& Text, int Image,
                   std::unique_ptr<TGeoItem> Data) {
  TTreeNode* n = Items.AddChild(Parent, Text);
  n->ImageIndex = n->SelectedIndex = Image;
  n->Role = TNodeRole::Record;
  n->Data = Data.release();
  return n;
}



void AppendChild(TGeoItem* Group, TGeoItem* Child) {
  if (!Group) return;
  if (!Group->Children) Group->Children.emplace();
  Group->Children->push_back(Child);
}

// Balances one begin-update of a list, also when the copy fails half-way.
struct TUpdateBracket {
  TTreeNodes& items;
  explicit TUpdateBracket(TTreeNodes& Items) : items(Items) { items.BeginUpdate(); }
  ~TUpdateBracket() { items.EndUpdate(); }
};

// The hourglass and the wait panel for one command.
struct TWaitIndication {
  TMainForm& form;
  bool on;
  TWaitIndication(TMainForm& Form, bool On) : form(Form), on(On) {
    if (!on) return;
    form.SetBusyCursor(true);
    form.ShowWaitPanel();
  }
  ~TWaitIndication() {
    if (on) form.SetBusyCursor(false);
  }
};

// The selected output node when it belongs to the active list (a node of a list that is not
// shown is never edited or deleted through another list).
TTreeNode* ActiveOutNode(TMainForm& Form) {
  TTreeNode* n = Form.FOutNode;
  return n && n->Owner() == &Form.ActiveOutTree().Items ? n : nullptr;
}

std::string DisplayTime(const TIsoDateTime& Time, bool WithZone) {
  std::string s;
  IsoDateTimeToDisplayStr(Time, WithZone, s);
  return s;
}

}  // namespace

// ---- node helpers -------------------------------------------------------------------------------

TTreeNode* TMainForm::GetItemNode(TTreeNode* Node) {
  if (Node && Node->Data && Node->Data->Kind == kPoint && IsDetailLine(Node) && Node->Parent()) return Node->Parent();
  return Node;
}

TTreeNode* TMainForm::GetGroupNode(TTreeNode* Node) {
  if (!Node || !Node->Data) return nullptr;
  if (Node->Data->Kind == kPoint) return Node->Parent();
  if (Node->Data->Kind == kContainer) return Node;
  return nullptr;
}

// ---- naming -------------------------------------------------------------------------------------

std::string TMainForm::UniqueWaypointName(const std::string& Name) { return UniqueListName(*this, 1, Name); }
std::string TMainForm::UniqueRouteName(const std::string& Name) { return UniqueListName(*this, 2, Name); }
std::string TMainForm::UniqueTrackName(const std::string& Name) { return UniqueListName(*this, 3, Name); }

std::string TMainForm::UniqueChildName(TTreeNode* Parent, const std::string& Name) {
  if (!Parent || !Parent->HasChildren()) return Name;
  TNameIndex idx;
  for (int i = 0, n = Parent->ChildCount(); i < n; ++i)
    if (TGeoItem* r = Parent->Child(i)->Data) idx.Add(r->Name);
  return idx.Unique(Name);
}

// ---- copies -------------------------------------------------------------------------------------

TTreeNode* TMainForm::AddOutputPoint(TTreeNode* Parent, TGeoItem* Source, int List) {
  if (!Source || Source->Kind != kPoint ||
      (Source->SubKind != skWaypoint && Source->SubKind != skRoutePoint && Source->SubKind != skTrackPoint))
    return nullptr;
  if (List < 1 || List > 3) return nullptr;
  TTreeNodes& items = OutTree(List).Items;
  auto rec = std::make_unique<TGeoItem>();
  // A waypoint of the list takes its name at once; route and track points only look.
  const bool root = !Parent && List == 1;
  TCopyNames* scope = TCopyNames::For(*this);
  rec->Name = root && scope ? scope->Names(1).Take(Source->Name) : UniqueWaypointName(Source->Name);
  rec->Description = Source->Description;
  rec->Time = Source->Time;
  rec->Kind = Source->Kind;
  rec->SubKind = Source->SubKind;
  rec->Coord = Source->Coord;
  rec->OnMap = Source->OnMap;
  TGeoItem* r = rec.get();
  TTreeNode* node = AddNode(items, Parent, r->Name, List == 1 ? kImgWaypoint : kImgPoint, std::move(rec));
  items.AddDetailLines(node, PointDetailLine);
  if (Parent) AppendChild(Parent->Data, r);
  return node;
}

namespace {

TTreeNode* AddGroupRoot(TMainForm& Form, int List, TGeoItem* Source, const char* DefaultName, uint8_t SubKind,
                        int Image) {
  auto rec = std::make_unique<TGeoItem>();
  const std::string asked = Source ? Source->Name : std::string(DefaultName);
  TCopyNames* scope = TCopyNames::For(Form);
  rec->Name = scope ? scope->Names(List).Take(asked) : UniqueListName(Form, List, asked);
  if (Source) {
    rec->Description = Source->Description;
    rec->Time = Source->Time;
  }
  rec->Kind = kContainer;
  rec->SubKind = SubKind;
  const std::string name = rec->Name;
  return AddNode(Form.OutTree(List).Items, nullptr, name, Image, std::move(rec));
}

}  // namespace

TTreeNode* TMainForm::AddOutputRoute(TGeoItem* Source) { return AddGroupRoot(*this, 2, Source, "Route", skRoute, kImgRoute); }
TTreeNode* TMainForm::AddOutputTrack(TGeoItem* Source) { return AddGroupRoot(*this, 3, Source, "Track", skTrack, kImgTrack); }

TTreeNode* TMainForm::AddOutputSegment(TTreeNode* Track, TGeoItem* Source) {
  auto rec = std::make_unique<TGeoItem>();
  if (Source) {
    rec->Name = Source->Name;
    rec->Description = Source->Description;
    rec->Time = Source->Time;
  } else {
    rec->Name = "Segment";
  }
  rec->Kind = kContainer;
  rec->SubKind = skSegment;
  TGeoItem* r = rec.get();
  TTreeNode* node = AddNode(OutTree(3).Items, Track, r->Name, kImgSegment, std::move(rec));
  if (Track) AppendChild(Track->Data, r);
  return node;
}

namespace {

// The copy of one selected group (or point) into the list of the active tab.
void CopyItem(TMainForm& F, TTreeNode* In, int List) {
  TGeoItem* R = In->Data;
  auto eachChild = [](TTreeNode* n, auto&& fn) {
    for (TTreeNode* c = n->getFirstChild(); c; c = c->GetNextSibling()) fn(c);
  };
  if (R->Kind == kPoint) {
    if (List == 1) F.AddOutputPoint(nullptr, R, 1);
    return;
  }
  if (R->Kind != kContainer) return;
  if (R->SubKind == skRoute || R->SubKind == skSegment) {
    TGeoItem* S = R;
    if (R->SubKind == skSegment && In->Parent() && In->Parent()->Data) S = In->Parent()->Data;
    switch (List) {
      case 1: eachChild(In, [&](TTreeNode* c) { F.AddOutputPoint(nullptr, c->Data, 1); }); break;
      case 2:
        if (In->HasChildren()) {
          TTreeNode* route = F.AddOutputRoute(S);
          eachChild(In, [&](TTreeNode* c) { F.AddOutputPoint(route, c->Data, 2); });
        }
        break;
      case 3:
        if (In->HasChildren()) {
          TTreeNode* seg = F.AddOutputSegment(F.AddOutputTrack(S), nullptr);
          eachChild(In, [&](TTreeNode* c) { F.AddOutputPoint(seg, c->Data, 3); });
        }
        break;
    }
  } else if (R->SubKind == skTrack) {
    switch (List) {
      case 1:
        eachChild(In, [&](TTreeNode* s) { eachChild(s, [&](TTreeNode* p) { F.AddOutputPoint(nullptr, p->Data, 1); }); });
        break;
      case 2:
        if (In->HasChildren()) {
          TTreeNode* route = F.AddOutputRoute(R);
          eachChild(In, [&](TTreeNode* s) { eachChild(s, [&](TTreeNode* p) { F.AddOutputPoint(route, p->Data, 2); }); });
        }
        break;
      case 3:
        if (In->HasChildren()) {
          TTreeNode* track = F.AddOutputTrack(R);
          eachChild(In, [&](TTreeNode* s) {
            if (!s->HasChildren()) return;
            TTreeNode* seg = F.AddOutputSegment(track, s->Data);
            eachChild(s, [&](TTreeNode* p) { F.AddOutputPoint(seg, p->Data, 3); });
          });
        }
        break;
    }
  }
}

}  // namespace

void TMainForm::AddItemBtClick() {
  TTreeNode* in = FInNode;
  if (!in || !in->Data) return;
  const int list = ActiveList();
  TWaitIndication wait(*this, list != 1);
  {
    TCopyNames names(*this);
    TUpdateBracket bracket(OutTree(list).Items);
    CopyItem(*this, in, list);
  }
  UpdateTabCaptions(list);
}

void TMainForm::AddAllBtClick() {
  TTreeNode* in = FInNode;
  if (!in || !in->Data) return;
  const int list = ActiveList();
  TWaitIndication wait(*this, true);
  {
    TCopyNames names(*this);
    TUpdateBracket bracket(OutTree(list).Items);
    TGeoItem* R = in->Data;
    if (R->Kind == kContainer) {
      CopyItem(*this, in, list);
    } else if (R->Kind == kPoint) {
      if (TTreeNode* G = GetGroupNode(GetItemNode(in))) {
        TGeoItem* S = nullptr;
        if (TGeoItem* g = G->Data) {
          if (g->SubKind == skRoute || g->SubKind == skTrack)
            S = g;
          else if (g->SubKind == skSegment)
            S = G->Parent() && G->Parent()->Data ? G->Parent()->Data : g;
        }
        auto eachChild = [G](auto&& fn) {
          for (TTreeNode* c = G->getFirstChild(); c; c = c->GetNextSibling()) fn(c);
        };
        if (list == 1) {
          eachChild([&](TTreeNode* c) { AddOutputPoint(nullptr, c->Data, 1); });
        } else if (list == 2) {
          TTreeNode* route = AddOutputRoute(S);
          eachChild([&](TTreeNode* c) { AddOutputPoint(route, c->Data, 2); });
        } else {
          TTreeNode* seg = AddOutputSegment(AddOutputTrack(S), nullptr);
          eachChild([&](TTreeNode* c) { AddOutputPoint(seg, c->Data, 3); });
        }
      }
    }
  }
  UpdateTabCaptions(list);
}

// ---- counts and captions ------------------------------------------------------------------------

int TMainForm::CountOutputItems(int List) {
  int n = 0;
  if (List == 0) {
    for (int l = 1; l <= 3; ++l) n += OutTree(l).Items.TopCount();
  } else {
    n = OutTree(List).Items.TopCount();
  }
  UpdateDeleteButtons();
  return n;
}

void TMainForm::UpdateTabCaptions(int List) {
  static const char* const names[] = {"Waypoints", "Routes", "Tracks"};
  for (int l = 1; l <= 3; ++l) {
    if (List != 0 && List != l) continue;
    const int count = CountOutputItems(l);
    PageControl->setTabText(l - 1, QString("%1 (%2)").arg(names[l - 1]).arg(count));
  }
  bool any = false;
  for (int l = 1; l <= 3; ++l) any = any || OutTree(l).Items.TopCount() > 0;
  SaveBt->setEnabled(any && Tag(SaveBt) > 0);
}

void TMainForm::ClearOutputTrees(int List) {
  SetBusyCursor(true);
  struct Restore {
    TMainForm& f;
    ~Restore() { f.SetBusyCursor(false); }
  } restore{*this};
  FOutNode = nullptr;
  for (int l = 1; l <= 3; ++l) {
    if (List != 0 && List != l) continue;
    TTreeView& tree = OutTree(l);
    tree.SetSelected(nullptr);
    if (tree.Items.Count() > 300) ShowWaitPanel();
    tree.Items.ForEachNode([](TTreeNode& node) {
      delete node.OwnedData();  // its Children list goes with it
      node.Data = nullptr;
    });
    tree.Items.Clear();
  }
  UpdateTabCaptions(0);
}

// ---- selection and the editor -------------------------------------------------------------------

void TMainForm::OutTreeMouseDown(QTreeView* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  const int list = ActiveList();
  if (Sender != OutView(list)) return;
  TTreeView& tree = OutTree(list);
  TTreeModel& model = ModelOf(tree);
  if (model.GetHitTestInfoAt(X, Y) != THitTest::OnItem) {
    tree.SetSelected(nullptr);
    FOutNode = nullptr;
    return;
  }
  FOutNode = model.GetNodeAt(X, Y);
  tree.SetSelected(FOutNode);
}

void TMainForm::OutTreeChange(TTreeNode* Node) {
  FOutNode = Node;
  for (QLineEdit* e : {NameEdit, TimeEdit, DescEdit}) {
    e->setEnabled(false);
    e->clear();
  }
  for (QToolButton* b : {ClearTimeBt, TimeNowBt, ClearDescBt}) b->setEnabled(false);
  TGeoItem* R = Node ? Node->Data : nullptr;
  if (R) {
    const int list = ActiveList();
    const bool names = list != 3 || (R->Kind == kContainer && R->SubKind == skTrack);
    if (names) {
      NameEdit->setEnabled(true);
      NameEdit->setText(Q(R->Name));
      DescEdit->setEnabled(true);
      ClearDescBt->setEnabled(true);
      DescEdit->setText(Q(R->Description));
    }
    TimeEdit->setEnabled(true);
    ClearTimeBt->setEnabled(true);
    TimeNowBt->setEnabled(true);
    if (R->Time.Valid) TimeEdit->setText(Q(DisplayTime(R->Time, true)));
  }
  if (Node) UpdateOutputInfo(Node);
  DelItemBt->setEnabled(R != nullptr);
  ApplyItemBt->setEnabled(false);
}

void TMainForm::EditKeyDown() {
  if (!ApplyItemBt->isEnabled()) ApplyItemBt->setEnabled(true);
}

void TMainForm::TimeNowBtClick() {
  TIsoDateTime now;
  IsoNow(now);
  TimeEdit->setText(Q(DisplayTime(now, true)));
  ApplyItemBt->setEnabled(true);
}

void TMainForm::ClearTimeBtClick() {
  TimeEdit->clear();
  ApplyItemBt->setEnabled(true);
  TimeEdit->setFocus();
}

void TMainForm::ClearDescBtClick() {
  DescEdit->clear();
  ApplyItemBt->setEnabled(true);
  DescEdit->setFocus();
}

void TMainForm::ApplyItemBtClick() {
  struct Done {
    QPushButton* b;
    ~Done() { b->setEnabled(false); }
  } done{ApplyItemBt};
  const int list = ActiveList();
  TTreeNode* const out = ActiveOutNode(*this);
  TTreeNode* P = nullptr;
  std::function<std::string(const std::string&)> unique;
  if (list == 1) {
    P = GetItemNode(out);
    unique = [this](const std::string& n) { return UniqueWaypointName(n); };
  } else if (list == 2) {
    if (!out || !out->Data) return;
    if (out->Data->Kind == kPoint) {
      P = GetItemNode(out);
      TTreeNode* route = P->Parent();
      unique = [this, route](const std::string& n) { return UniqueChildName(route, n); };
    } else {
      P = out;
      unique = [this](const std::string& n) { return UniqueRouteName(n); };
    }
  } else {
    if (!out || !out->Data || out->Data->Kind != kContainer || out->Data->SubKind != skTrack) return;
    P = out;
    unique = [this](const std::string& n) { return UniqueTrackName(n); };
  }
  if (!P || !P->Data) return;
  TGeoItem* R = P->Data;

  const std::string name = TrimBlanks(S(NameEdit->text()));
  if (name != R->Name) {
    R->Name = unique(name);
    NameEdit->setText(Q(R->Name));
    P->SetText(R->Name);
  }
  R->Description = TrimBlanks(S(DescEdit->text()));
  const std::string timeText = S(TimeEdit->text());
  if (timeText.empty()) {
    R->Time.Valid = false;
  } else if (!R->Time.Valid || timeText != DisplayTime(R->Time, true)) {
    // The field shows whole seconds: an untouched field keeps the stored value as it is.
    TIsoDateTime t;
    DisplayStrToIsoDateTime(timeText, t);
    R->Time = t;
  }
  OutTree(list).SetSelected(P);
  // Selecting the node that is already selected reloads nothing, yet the panel must not go on
  // showing the old name, description or time.
  UpdateOutputInfo(P);
}

// ---- deleting -----------------------------------------------------------------------------------

void TMainForm::DelItemBtClick() {
  const int answer = ShowTaskDialog(this, ProductTitle(), "Are you sure you want to delete this item from the list?",
                                    tdYesNoCancel, tdiQuestion, "");
  if (answer != idYes) return;
  const int list = ActiveList();
  TTreeView& tree = OutTree(list);
  TTreeNode* N = GetItemNode(ActiveOutNode(*this));
  if (N && N->Data) {
    TGeoItem* R = N->Data;
    // The group above keeps no pointer to a record that goes.
    if (TTreeNode* up = N->Parent(); up && up->Data && up->Data->Children) {
      auto& kids = *up->Data->Children;
      auto it = std::find(kids.begin(), kids.end(), R);
      if (it != kids.end()) kids.erase(it);
    }
    // Every record of the subtree, each owned by its node; detail lines own nothing.
    std::vector<TGeoItem*> records;
    std::vector<TTreeNode*> stack{N};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      if (TGeoItem* r = n->OwnedData()) records.push_back(r);
      n->Data = nullptr;
      if (n->DetailLinesPending()) continue;  // they own nothing and need not be made now
      for (int i = 0, c = n->ChildCount(); i < c; ++i) stack.push_back(n->Child(i));
    }
    FOutNode = nullptr;
    tree.SetSelected(nullptr);
    tree.Items.Delete(N);
    for (TGeoItem* r : records) delete r;
  }
  UpdateTabCaptions(list);
}

void TMainForm::DelAllItemsBtClick() {
  const int answer = ShowTaskDialog(this, ProductTitle(), "Are you sure you want to delete all items from this list?",
                                    tdYesNoCancel, tdiQuestion, "");
  if (answer != idYes) return;
  FOutNode = nullptr;
  const int list = ActiveList();
  TTreeView& tree = OutTree(list);
  if (tree.Items.Count() > 300) ShowWaitPanel();
  tree.SetSelected(nullptr);
  TUpdateBracket bracket(tree.Items);
  ClearOutputTrees(list);
}

// ---- information --------------------------------------------------------------------------------

void TMainForm::UpdateOutputInfo(TTreeNode* Node) {
  CmtMemo->clear();
  if (!Node || !Node->Data) return;
  const TGeoItem& R = *Node->Data;
  QStringList lines;
  lines << Q("Name: " + R.Name);
  if (!R.Description.empty()) lines << Q("Desc: " + R.Description);
  if (R.Time.Valid) lines << Q("Time: " + DisplayTime(R.Time, false));
  if (R.Kind == kPoint) {
    switch (R.SubKind) {
      case 0: lines << "Item type: Waypoint"; break;
      case 1: lines << "Item type: Route waypoint"; break;
      case 3: lines << "Item type: Track waypoint"; break;
      case 4: lines << "Item type: <unknown>"; break;
      default: break;
    }
    lines << "Position:" << Q("  Lat: " + R.Coord.Lat) << Q("  Lon: " + R.Coord.Lon) << Q("  Alt: " + R.Coord.Ele);
  } else if (R.Kind == kContainer) {
    switch (R.SubKind) {
      case 1: lines << "Item type: Route"; break;
      case 2: lines << "Item type: Track"; break;
      case 3: lines << "Item type: Track segment"; break;
      case 4: lines << "Item type: Folder"; break;
      default: break;
    }
    if (R.Children) lines << QString("Items: %1").arg(R.Children->size());
  } else {
    lines << "<unknown>";
  }
  CmtMemo->setPlainText(lines.join('\n'));
}

void TMainForm::UpdateDeleteButtons() {
  DelItemBt->setEnabled(FOutNode != nullptr);
  DelAllItemsBt->setEnabled(ActiveOutTree().Items.Count() > 0);
}
