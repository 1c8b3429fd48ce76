// The window system's controls as ATK objects, so that screen readers (through AT-SPI) see
// buttons, fields and pictures where GTK sees one drawing area. The objects are children of the
// drawing area's accessible; they ask the window system (GetAccessibleInfo) for everything they
// say, and the window system's events (Host::WinEvent) become ATK's signals.
#pragma once

#include <gtk/gtk.h>

#include "platform/win/types.h"

namespace quenmoor::host {

// A drawing area for the top-level window `topLevel` whose accessible has its controls as
// children.
GtkWidget* NewAccessibleArea(win::HWND topLevel);
// Something of `hwnd` changed (EVENT_OBJECT_*): objects that assistive technology has seen
// tell it. Nothing is done for windows no one has asked about.
void AccessibleEvent(win::DWORD event, win::HWND hwnd);
// The top-level window is gone: the objects of its controls become defunct.
void ForgetAccessibles(win::HWND topLevel);

}  // namespace quenmoor::host
