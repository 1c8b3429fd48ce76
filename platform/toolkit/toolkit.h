// Everything of the class toolkit.
#pragma once

#include "platform/toolkit/app.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/cwindow.h"
#include "platform/toolkit/file_dialog.h"
#include "platform/toolkit/message_map.h"
#include "platform/toolkit/update_ui.h"
#include "platform/toolkit/window_impl.h"
