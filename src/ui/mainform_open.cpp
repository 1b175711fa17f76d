// Open command, input tree view and item information.
#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTreeView>
#include <QToolButton>
#include <vector>

#include "document/geoxml.h"
#include "document/iso8601.h"
#include "ui/filedialogs.h"
#include "ui/mainform.h"

#include "map/mapform.h"
#include "ui/about.h"
#include "formats/formattable.h"
#include "ui/openlogic.h"
#include "ui/taskdialog.h"

namespace {

// Builds the open dialog's filter list once, on the first call, in the order of OpenEntries, so
// the dialog's entry positions follow that order.
const std::vector<TFileType>& OpenFileTypes() {
  static const std::vector<TFileType> types = [] {
    std::vector<TFileType> t;
    for (const TOpenEntry& e : OpenEntries()) t.push_back({e.Name, e.Mask});
    return t;
  }();
  return types;
}

// Whether the map page already shows a pin for the record.
bool PinShownOnMap(const TGeoItem* r) {
  // e and i only receive FindPinEntry's results. e is read only after the lookup succeeded, and
  // without a map window the answer is false before any lookup.
  TMapEntry* e = nullptr;
  int i = 0;
  return MapForm && MapForm->FindPinEntry(r, e, i) && e->Sent;
}

}  // namespace

// ---- open command ---------------------------------------------------------------------------

void TMainForm::OpenBtClick() {
  // The dialog starts on the entry chosen last. A cancelled dialog returns before anything
  // changes.
  int entry = FOpenEntry;
  std::string fileName;
  if (!FileDialogs().Execute(TFileDialogKind::Open, this, OpenFileTypes(), entry, fileName)) return;
  // An entry outside 1..kOpenEntryCount is still passed to the reader but not remembered, so the
  // next dialog preselects the earlier choice.
  if (entry >= 1 && entry <= kOpenEntryCount) FOpenEntry = entry;
  // An empty name, or one without an extension, ends the command with no read and no message.
  if (fileName.empty() || LowerExtension(fileName).empty()) return;

  TOpenOutcome outcome;
  bool failed = false;
  std::string failure;
  {
    // The busy state lives only in this block, so EndBusy runs before any dialog below, also when
    // the reader throws.
    TBusyState busy(*this);
    // A reader that raises has freed what it made and left the input tree as it was; the
    // window reports it like any other failed read.
    try {
      outcome = OpenFileRunner ? OpenFileRunner(fileName, entry) : OpenFileAs(fileName, entry);
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    } catch (...) {
      failed = true;
      failure = "unexpected failure";
    }
  }
  // Out of the busy state first: the messages come up with the normal cursor, and the item
  // information below is only refreshed while OpenBt is enabled.
  if (failed) {
    ShowError(failure);
    return;
  }
  // Nothing returns silently. Error shows its dialog and leaves the selection alone.
  // DirectOpenNotice shows its notice and then refreshes like Success.
  switch (outcome.kind) {
    case TOpenOutcome::Nothing:
      return;
    case TOpenOutcome::Error:
      ShowTaskDialog(this, ProductTitle(), "Error, " + outcome.message, tdOk, tdiError, "");
      return;
    case TOpenOutcome::DirectOpenNotice:
      ShowTaskDialog(this, ProductTitle(), DirectOpenInstruction(outcome.extension), tdOk, tdiInformation,
                     kDirectOpenContent);
      break;
    case TOpenOutcome::Success:
      break;
  }
  // FInNode is taken from whatever the input tree has selected after the load; nullptr leaves the
  // information panel empty.
  FInNode = InputTree().Selected();
  UpdateInputInfo();
  // Only the first top-level node is expanded; TreeViewCollapsing keeps it from being collapsed
  // again.
  if (TTreeNode* first = InputTree().Items.GetFirstNode()) first->SetExpanded(true);
}

// ---- input tree -----------------------------------------------------------------------------

void TMainForm::TreeViewChange(TTreeNode* Node) {
  FInNode = Node;
  UpdateInputInfo();
}

void TMainForm::TreeViewMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  TTreeNode* node = nullptr;
  // A press that is not on an item gives nullptr, which clears both FInNode and the tree's
  // selection.
  if (inModel_->GetHitTestInfoAt(X, Y) == THitTest::OnItem) node = inModel_->GetNodeAt(X, Y);
  FInNode = node;
  InputTree().SetSelected(node);
}

void TMainForm::TreeViewCollapsing(TTreeNode* Node, bool& AllowCollapse) {
  // Only the first top-level node is kept open; for any other node, or a null one, AllowCollapse
  // stays as the caller set it.
  if (Node && Node == InputTree().Items.GetFirstNode()) AllowCollapse = false;
}

QVariant TMainForm::TreeViewItemData(TTreeNode* Node, int Role) {
  // Only foreground and font are overridden; any other role gets an invalid QVariant so the model
  // uses its default.
  if (Role != Qt::ForegroundRole && Role != Qt::FontRole) return {};
  const TGeoItem* item = Node ? Node->Data : nullptr;
  if (!item || !item->OnMap) return {};
  QColor colour;
  // A waypoint on the map is red, a route or segment container blue, and a route or track point
  // orange. The same item also gets the view's font in bold.
  if (item->SubKind == skWaypoint)
    colour = QColor(0xFF, 0x00, 0x00);
  else if ((item->SubKind == skRoute || item->SubKind == skSegment) && item->Kind == kContainer)
    colour = QColor(0x00, 0x00, 0xFF);
  else if (item->SubKind == skRoutePoint || item->SubKind == skTrackPoint)
    colour = QColor(0xFF, 0x80, 0x40);
  else
    return {};  // tracks and folders look as usual
  if (Role == Qt::ForegroundRole) return colour;
  QFont font = TreeView->font();
  font.setBold(true);
  return font;
}

// A tab change drops the selection in all three output lists, so no node of a hidden list stays
// the target of editing or deleting.
void TMainForm::PageControlChange() {
  FOutNode = nullptr;
  for (int list = 1; list <= 3; ++list) OutTree(list).SetSelected(nullptr);
  UpdateInputInfo();
  UpdateDeleteButtons();
}

// The About box comes later; the button has nothing to show yet.
void TMainForm::AboutBtClick() { ShowAboutBox(*this); }

// ---- item information -----------------------------------------------------------------------

void TMainForm::UpdateInputInfo() {
  // A long operation owns the buttons until it ends.
  if (!OpenBt->isEnabled()) return;
  // All add and map buttons start off and are turned on only by the cases below. ShowMapBt is
  // reset only while the map window exists.
  AddItemBt->setEnabled(false);
  AddAllBt->setEnabled(false);
  if (MapShown) ShowMapBt->setEnabled(false);
  RemoveMapBt->setEnabled(false);
  CmtMemo->clear();
  // With no node selected, the panel stays empty and the buttons stay off.
  if (!FInNode) return;
  const TGeoItem* item = FInNode->Data;
  // A node without a record shows nothing, but the view is still repainted so map colours follow.
  if (!item) {
    TreeView->viewport()->update();
    return;
  }

  QStringList lines;
  auto add = [&lines](const std::string& text) { lines << QString::fromStdString(text); };
  add("Name: " + item->Name);
  if (!item->Description.empty()) add("Desc: " + item->Description);
  if (item->Time.Valid) {
    std::string time;
    IsoDateTimeToDisplayStr(item->Time, false, time);
    add("Time: " + time);
  }
  if (item->Kind == kPoint) {
    switch (item->SubKind) {
      case skWaypoint: add("Item type: Waypoint"); break;
      case skRoutePoint: add("Item type: Route waypoint"); break;
      case skTrackPoint: add("Item type: Track waypoint"); break;
      default: break;
    }
    add("Position:");
    add("  Lat: " + item->Coord.Lat);
    add("  Lon: " + item->Coord.Lon);
    add("  Alt: " + item->Coord.Ele);
    // RemoveMapBt turns on only when the map page already shows the pin, not when it is merely
    // queued.
    if (MapShown && PinShownOnMap(item)) {
      RemoveMapBt->setEnabled(true);
      add("< ON MAP >");
    }
    // A single point can be added to the waypoints list only, while AddAllBt is on for any point.
    AddItemBt->setEnabled(PageControl->currentWidget() == WaypointsTab);
    AddAllBt->setEnabled(true);
    ShowMapBt->setEnabled(true);
  } else if (item->Kind == kContainer) {
    switch (item->SubKind) {
      case skRoute:
      case skTrack:
      case skSegment:
        add(item->SubKind == skRoute ? "Item type: Route"
                                     : item->SubKind == skTrack ? "Item type: Track" : "Item type: Track segment");
        // A route, track or segment can be added only when it has a children list.
        if (item->Children) AddItemBt->setEnabled(true);
        break;
      case skFolder:
        add("Item type: Folder");
        // Each waypoint child on the map turns RemoveMapBt on, and each one off the map turns
        // ShowMapBt on. The scan stops once both are on.
        for (TTreeNode* child = FInNode->getFirstChild(); child; child = child->GetNextSibling()) {
          if (ShowMapBt->isEnabled() && RemoveMapBt->isEnabled()) break;
          const TGeoItem* c = child->Data;
          if (!c || c->Kind != kPoint || c->SubKind != skWaypoint) continue;
          if (c->OnMap)
            RemoveMapBt->setEnabled(true);
          else
            ShowMapBt->setEnabled(true);
        }
        break;
      default:
        break;
    }
    // Any container with a children list shows its item count. Every such container except a whole
    // track turns ShowMapBt on.
    if (item->Children) {
      add("Items: " + std::to_string(item->Children->size()));
      if (item->OnMap) {
        RemoveMapBt->setEnabled(true);
        add("< ON MAP >");
      }
      if (item->SubKind != skTrack) ShowMapBt->setEnabled(true);
    }
  }
  CmtMemo->setPlainText(lines.join('\n'));
  // Items put on or taken off the map change their look.
  TreeView->viewport()->update();
}
