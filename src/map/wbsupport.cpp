/*
 * Runs browser-control calls only when the control exists and holds a document.
 */
#include "map/wbsupport.h"

#include "map/mapbrowser.h"

bool WBDocumentLoaded(IMapBrowser* Browser) { return Browser && Browser->HasDocument(); }

void WBSetFocus(IMapBrowser* Browser) {
  if (WBDocumentLoaded(Browser)) Browser->FocusPage();
}
