// Everything of the window system in one include: types, messages, styles, windows, dialogs,
// GDI, system services and the host interface.
#pragma once

#include "platform/win/accessible.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi.h"
#include "platform/win/host.h"
#include "platform/win/messages.h"
#include "platform/win/modal_work.h"
#include "platform/win/styles.h"
#include "platform/win/system.h"
#include "platform/win/types.h"
#include "platform/win/window.h"
