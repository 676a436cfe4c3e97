#pragma once
// The X11 side of the application's floating windows (the recording pill, the camera bubble, the
// drawing overlays and their toolbar): the display connection Qt uses, atoms, and the hints that
// keep such a window on every desktop, out of the taskbar and the pager, above ordinary windows;
// and the colour the server fills a window with before it is drawn.

#include <xcb/xcb.h>

class QColor;
class QWindow;

namespace brivel::x11 {

// Qt's connection to the X server; null when the application does not run on X11.
xcb_connection_t* connection();
// The atom of `name`, XCB_ATOM_NONE when the server gives none.
xcb_atom_t atom(xcb_connection_t* c, const char* name);
// Sets the floating-window hints; call before the window is mapped. Does nothing off X11.
void markFloating(QWindow& window);
// The colour the X server fills the opaque `window` with as it maps it, until the application
// has drawn its first frame there; without one the server leaves what lay beneath (black on a
// bare desktop) in the window for that while. Does nothing off X11.
void fillBeforeDrawn(QWindow& window, const QColor& colour);
// Whether a compositing manager runs, so that windows can be see-through; true off X11, where
// the platform composites.
bool compositorRunning();

}  // namespace brivel::x11
