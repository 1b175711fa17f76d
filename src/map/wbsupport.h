// Small helpers over the map window's browser control.
#pragma once

class IMapBrowser;

// The browser is there and holds a document.
bool WBDocumentLoaded(IMapBrowser* Browser);
// Keyboard focus into the page, when it holds a document.
void WBSetFocus(IMapBrowser* Browser);
