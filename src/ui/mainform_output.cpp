// Output lists: copying items from the input tree, editing and deleting them, the tab
// captions and the item information of the selected output item.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <optional>

#include "document/geoxml.h"
#include "document/iso8601.h"
#include "ui/mainform.h"
#include "ui/copyrules.h"
#include "ui/outputlists.h"
#include "ui/taskdialog.h"

namespace {

// QString::fromStdString and toStdString convert through UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Balances one begin-update of a list, also when the copy fails half-way.
struct TUpdateBracket {
  TTreeNodes& items;
  // BeginUpdate runs on construction and EndUpdate on destruction, so a copy that throws half-way
  // still ends the update.
  explicit TUpdateBracket(TTreeNodes& Items) : items(Items) { items.BeginUpdate(); }
  ~TUpdateBracket() { items.EndUpdate(); }
};

// The hourglass and the wait panel for one command.
struct TWaitIndication {
  TMainForm& form;
  bool on;
  // With On false, neither the constructor nor the destructor touches the cursor, so they stay
  // paired. The wait panel is not hidden here.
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
  // Returns nullptr when the selected node belongs to another list's Items than the active tab's.
  TTreeNode* n = Form.FOutNode;
  return n && n->Owner() == &Form.ActiveOutTree().Items ? n : nullptr;
}

std::string DisplayTime(const TIsoDateTime& Time, bool WithZone) {
  std::string s;
  IsoDateTimeToDisplayStr(Time, WithZone, s);
  return s;
}

}  // namespace

// ---- node helpers, naming and copies: the copy rules over this window's lists -------------------

TTreeNode* TMainForm::GetItemNode(TTreeNode* Node) { return TCopyRules::GetItemNode(Node); }
TTreeNode* TMainForm::GetGroupNode(TTreeNode* Node) { return TCopyRules::GetGroupNode(Node); }

// Each call builds a fresh TCopyRules over this window; the naming rules live there and these
// members only forward.
std::string TMainForm::UniqueWaypointName(const std::string& Name) { return TCopyRules(*this).UniqueWaypointName(Name); }
std::string TMainForm::UniqueRouteName(const std::string& Name) { return TCopyRules(*this).UniqueRouteName(Name); }
std::string TMainForm::UniqueTrackName(const std::string& Name) { return TCopyRules(*this).UniqueTrackName(Name); }
std::string TMainForm::UniqueChildName(TTreeNode* Parent, const std::string& Name) {
  return TCopyRules::UniqueChildName(Parent, Name);
}

// List tells TCopyRules which output list the point is copied into.
TTreeNode* TMainForm::AddOutputPoint(TTreeNode* Parent, TGeoItem* Source, int List) {
  return TCopyRules(*this).AddOutputPoint(Parent, Source, List);
}
TTreeNode* TMainForm::AddOutputRoute(TGeoItem* Source) { return TCopyRules(*this).AddOutputRoute(Source); }
TTreeNode* TMainForm::AddOutputTrack(TGeoItem* Source) { return TCopyRules(*this).AddOutputTrack(Source); }
TTreeNode* TMainForm::AddOutputSegment(TTreeNode* Track, TGeoItem* Source) {
  return TCopyRules(*this).AddOutputSegment(Track, Source);
}

// Nothing happens unless an input node with a record is selected. The hourglass and wait panel
// appear only when copying into the routes or tracks list.
void TMainForm::AddItemBtClick() {
  TTreeNode* in = FInNode;
  if (!in || !in->Data) return;
  const int list = ActiveList();
  TWaitIndication wait(*this, list != 1);
  {
    // The bracket closes before UpdateTabCaptions, so the counts are read after EndUpdate.
    TUpdateBracket bracket(OutTree(list).Items);
    TCopyRules(*this).AddItem(in, list);
  }
  UpdateTabCaptions(list);
}

void TMainForm::AddAllBtClick() {
  TTreeNode* in = FInNode;
  if (!in || !in->Data) return;
  const int list = ActiveList();
  // Copying everything always shows the wait indication, whatever the target list.
  TWaitIndication wait(*this, true);
  {
    TUpdateBracket bracket(OutTree(list).Items);
    TCopyRules(*this).AddAll(in, list);
  }
  UpdateTabCaptions(list);
}

// ---- counts and captions ------------------------------------------------------------------------

int TMainForm::CountOutputItems(int List) {
  int n = 0;
  // List 0 sums the top-level counts of all three lists. For example, 2 waypoints, 1 route and 0
  // tracks give 3. Each count also refreshes the delete buttons.
  if (List == 0) {
    for (int l = 1; l <= 3; ++l) n += OutTree(l).Items.TopCount();
  } else {
    n = OutTree(List).Items.TopCount();
  }
  UpdateDeleteButtons();
  return n;
}

void TMainForm::UpdateTabCaptions(int List) {
  // names is indexed by list minus one. List 0 renames every tab; for example, list 2 with 4
  // routes gets "Routes (4)".
  static const char* const names[] = {"Waypoints", "Routes", "Tracks"};
  for (int l = 1; l <= 3; ++l) {
    if (List != 0 && List != l) continue;
    const int count = CountOutputItems(l);
    PageControl->setTabText(l - 1, QString("%1 (%2)").arg(names[l - 1]).arg(count));
  }
  // The captions change width, so the edition panel is fitted after they are set.
  FitEditionPanel();
  bool any = false;
  for (int l = 1; l <= 3; ++l) any = any || OutTree(l).Items.TopCount() > 0;
  // SaveBt is enabled only when some list has a top-level item and a format has been chosen (Tag
  // above 0).
  SaveBt->setEnabled(any && Tag(SaveBt) > 0);
}

void TMainForm::ClearOutputTrees(int List) {
  // The local Restore's destructor balances this cursor call, also when deleting throws.
  SetBusyCursor(true);
  struct Restore {
    TMainForm& f;
    ~Restore() { f.SetBusyCursor(false); }
  } restore{*this};
  // The selections are cleared before any record is freed, so no selected node points into freed
  // data.
  FOutNode = nullptr;
  for (int l = 1; l <= 3; ++l) {
    if (List != 0 && List != l) continue;
    TTreeView& tree = OutTree(l);
    tree.SetSelected(nullptr);
    // The wait panel appears only for lists with more than 300 nodes.
    if (tree.Items.Count() > 300) ShowWaitPanel();
    // Every node's record is freed and its Data set to nullptr before Clear, so the removed nodes
    // refer to no freed record.
    tree.Items.ForEachNode([](TTreeNode& node) {
      delete node.OwnedData();  // its Children list goes with it
      node.Data = nullptr;
    });
    tree.Items.Clear();
  }
  // All three captions are refreshed, whichever list was cleared.
  UpdateTabCaptions(0);
}

// ---- selection and the editor -------------------------------------------------------------------

void TMainForm::OutTreeMouseDown(QTreeView* Sender, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  // Presses in a view that is not on the active tab are ignored.
  const int list = ActiveList();
  if (Sender != OutView(list)) return;
  TTreeView& tree = OutTree(list);
  TTreeModel& model = ModelOf(tree);
  // A press beside the items clears both the selection and FOutNode.
  if (model.GetHitTestInfoAt(X, Y) != THitTest::OnItem) {
    tree.SetSelected(nullptr);
    FOutNode = nullptr;
    return;
  }
  FOutNode = model.GetNodeAt(X, Y);
  tree.SetSelected(FOutNode);
}

void TMainForm::OutTreeChange(TTreeNode* Node) {
  // All fields are disabled and emptied first, then enabled again according to the record.
  FOutNode = Node;
  for (QLineEdit* e : {NameEdit, TimeEdit, DescEdit}) {
    e->setEnabled(false);
    e->clear();
  }
  for (QToolButton* b : {ClearTimeBt, TimeNowBt, ClearDescBt}) b->setEnabled(false);
  TGeoItem* R = Node ? Node->Data : nullptr;
  if (R) {
    const int list = ActiveList();
    // On the waypoints and routes lists every record gets name and description. On the tracks list
    // only a track container does, so a track point there gets only the time field.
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
    // An invalid time leaves the time field empty; a valid one is shown with its zone.
    if (R->Time.Valid) TimeEdit->setText(Q(DisplayTime(R->Time, true)));
  }
  if (Node) UpdateOutputInfo(Node);
  DelItemBt->setEnabled(R != nullptr);
  // Apply starts off; typing, TimeNowBt, ClearTimeBt and ClearDescBt turn it on.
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
  // Done disables ApplyItemBt on every exit, the early returns included.
  struct Done {
    QPushButton* b;
    ~Done() { b->setEnabled(false); }
  } done{ApplyItemBt};
  const int list = ActiveList();
  TTreeNode* const out = ActiveOutNode(*this);
  TTreeNode* P = nullptr;
  std::function<std::string(const std::string&)> unique;
  // On the waypoints list, the item node of the selection is renamed among waypoints. On the
  // routes list, a point is renamed among its route's children and a route among routes. On the
  // tracks list, only track containers are edited.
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

  // An unchanged name skips both the uniqueness step and the update of the node text.
  const std::string name = TrimBlanks(S(NameEdit->text()));
  if (name != R->Name) {
    // The unique name may differ from what was typed, so the edit and the node text are set from
    // R->Name.
    R->Name = unique(name);
    NameEdit->setText(Q(R->Name));
    P->SetText(R->Name);
  }
  // The description is always replaced by the trimmed field text.
  R->Description = TrimBlanks(S(DescEdit->text()));
  const std::string timeText = S(TimeEdit->text());
  // An empty field clears the time. A stored time whose display form equals the field keeps its
  // stored value; any other text is parsed and stored.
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
  // Only Yes goes on; No and Cancel both leave the list untouched.
  if (answer != idYes) return;
  const int list = ActiveList();
  TTreeView& tree = OutTree(list);
  // Null when the active list has no selected node; the captions are still refreshed below.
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
    // The records are gathered by an explicit stack walk, and each node's Data is set to nullptr
    // as it is visited.
    std::vector<TTreeNode*> stack{N};
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      if (TGeoItem* r = n->OwnedData()) records.push_back(r);
      n->Data = nullptr;
      if (n->DetailLinesPending()) continue;  // they own nothing and need not be made now
      for (int i = 0, c = n->ChildCount(); i < c; ++i) stack.push_back(n->Child(i));
    }
    // The selection is dropped before the node is removed, and the records are freed only after
    // the nodes are gone.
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
  // The wait panel appears only for lists with more than 300 nodes.
  if (tree.Items.Count() > 300) ShowWaitPanel();
  tree.SetSelected(nullptr);
  // The bracket spans ClearOutputTrees; its EndUpdate runs at the end of this function, after the
  // list has been cleared.
  TUpdateBracket bracket(tree.Items);
  ClearOutputTrees(list);
}

// ---- information --------------------------------------------------------------------------------

void TMainForm::UpdateOutputInfo(TTreeNode* Node) {
  // The memo is always emptied first, so a null node or record leaves it blank.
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
    // The count is the size of the record's children list, not the node's child count.
    if (R.Children) lines << QString("Items: %1").arg(R.Children->size());
  } else {
    lines << "<unknown>";
  }
  CmtMemo->setPlainText(lines.join('\n'));
}

void TMainForm::UpdateDeleteButtons() {
  DelItemBt->setEnabled(FOutNode != nullptr);
  // DelAllItemsBt follows only the node count of the active list.
  DelAllItemsBt->setEnabled(ActiveOutTree().Items.Count() > 0);
}
