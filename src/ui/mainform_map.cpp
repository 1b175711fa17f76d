// Map buttons: "Show map" opens the map window and queues the selected input item; the remove
// button takes it off the map again.
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <vector>

#include "document/literals.h"
#include "document/strcodec.h"
#include "map/mapform.h"
#include "ui/mainform.h"
#include "ui/taskdialog.h"

bool MapShown = false;

namespace {

// The map window reports what concerns this window; it never reaches into it.
void ConnectMapForm(TMainForm& Form, TMapForm& Map) {
  Map.WatchInputTree(Form.TreeView, [&Form]() -> const TGeoItem* { return Form.FInNode ? Form.FInNode->Data : nullptr; });
  QObject::connect(&Map, &TMapForm::Closed, &Form, [&Form] {
    Form.TreeView->viewport()->update();  // the items shown on the map turn plain again
    Form.ShowMapBt->setEnabled(true);
    Form.RemoveMapBt->setEnabled(false);
  });
  QObject::connect(&Map, &TMapForm::ItemsSent, &Form, [&Form] {
    Form.ShowMapBt->setEnabled(true);
    Form.UpdateInputInfo();
  });
  QObject::connect(&Map, &TMapForm::EntriesDropped, &Form, [&Form] { Form.RemoveMapBt->setEnabled(false); });
  // As the button's click, also while the button is disabled.
  QObject::connect(&Map, &TMapForm::InputItemDropped, &Form,
                   [&Form] { Form.RunCommand([&Form] { Form.ShowMapBtClick(); }); });
}

}  // namespace

void TMainForm::ShowMapBtClick() {
  bool alreadyOpen = false;
  if (MapShown && MapForm) {
    MapForm->show();
    MapForm->raise();
    MapForm->activateWindow();
    alreadyOpen = true;
  } else {
    MapForm = new TMapForm(this);
    ConnectMapForm(*this, *MapForm);
    MapForm->show();
  }
  TMapForm* map = MapForm;

  TGeoItem* r = FInNode ? FInNode->Data : nullptr;
  if (!r) return;
  bool queued = false;
  ShowMapBt->setEnabled(false);
  if (r->Kind == kPoint) {
    queued = map->AddPinEntry(r);
  } else if (r->Kind == kContainer && (r->SubKind == skRoute || r->SubKind == skSegment) && r->Children) {
    if (r->Children->size() > 1)
      queued = map->AddRouteEntry(r);
    else
      ShowTaskDialog(this, DecodeStr(kLitProductName), "No enough waypoints...", tdOk, tdiInformation,
                     "The selected route or tack must have at least two points.");
  } else if (r->Kind == kContainer && r->SubKind == skFolder && alreadyOpen) {
    for (TTreeNode* c = FInNode->getFirstChild(); c; c = c->GetNextSibling()) {
      TGeoItem* w = c->Data;
      if (w && w->Kind == kPoint && w->SubKind == skWaypoint && !w->OnMap && map->AddPinEntry(w)) queued = true;
    }
  }
  if (queued) {
    map->UpdateTimer->stop();
    map->UpdateTimer->start();
  } else {
    // A running timer is left alone: it is still waiting for the page to settle or for a
    // download to end, and the page may have nothing more to load that would start it again.
    ShowMapBt->setEnabled(true);
    UpdateInputInfo();
  }
}

void TMainForm::RemoveMapBtClick() {
  if (!MapShown || !MapForm || !MapForm->FMapReady) return;
  TGeoItem* r = FInNode ? FInNode->Data : nullptr;
  if (!r) return;
  if (r->Kind == kPoint) {
    MapForm->RemovePinEntries({r});
  } else if (r->Kind == kContainer && (r->SubKind == skRoute || r->SubKind == skSegment)) {
    MapForm->RemoveRouteEntry(r);
  } else if (r->Kind == kContainer && r->SubKind == skFolder) {
    std::vector<TGeoItem*> pins;
    for (TTreeNode* c = FInNode->getFirstChild(); c; c = c->GetNextSibling())
      if (TGeoItem* w = c->Data; w && w->SubKind == skWaypoint && w->Kind == kPoint && w->OnMap) pins.push_back(w);
    MapForm->RemovePinEntries(pins);
  }
  UpdateInputInfo();
}
