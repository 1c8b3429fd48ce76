/*
 * Translates GDK key values into the window system's virtual-key codes, and tells which of those
 * keys TranslateMessage turns into characters by itself. VirtualKeyFromKeyval first handles the
 * runs of key values that lie in order (letters, digits, function keys, keypad digits) by
 * arithmetic, then looks up single keys in a switch. The keypad's navigation key values, which
 * arrive when NumLock is off, share the codes of the main navigation keys. KeyMakesOwnChar takes
 * the code that VirtualKeyFromKeyval returned.
 */
#include "platform/host/gtk/keymap.h"

#include <gdk/gdkkeysyms.h>

#include "platform/win/styles.h"

namespace quenmoor::host {

using namespace win;

namespace {

// Virtual keys that the window system's headers do not name.
constexpr UINT kVkSelect = 0x29, kVkPrint = 0x2C, kVkHelp = 0x2F;
constexpr UINT kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D;
constexpr UINT kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSeparator = 0x6C,
               kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F;
constexpr UINT kVkNumLock = 0x90, kVkScroll = 0x91;
constexpr UINT kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD,
               kVkOemPeriod = 0xBE, kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB, kVkOem5 = 0xDC,
               kVkOem6 = 0xDD, kVkOem7 = 0xDE, kVkOem102 = 0xE2;

}  // namespace

// Any key value the ranges and the switch below do not cover gives 0, so a caller has to treat 0
// as "no virtual key".
UINT VirtualKeyFromKeyval(unsigned int keyval) {
  // Both cases fold to the capital, for example GDK_KEY_c gives 'A' + 2 = 'C'.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  // Relies on F1..F24 being in order on both sides: GDK_KEY_F5 gives VK_F1 + 4.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
  // Keypad digits with NumLock on, for example GDK_KEY_KP_3 gives kVkNumpad0 + 3.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return kVkNumpad0 + (keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return VK_TAB;
    case GDK_KEY_Clear:
    case GDK_KEY_KP_Begin:
      return VK_CLEAR;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return VK_RETURN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return VK_CONTROL;
    // Meta is folded into Alt, so both report VK_MENU.
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return VK_MENU;
    case GDK_KEY_Pause:
    case GDK_KEY_Break:
      return VK_PAUSE;
    case GDK_KEY_Caps_Lock:
      return VK_CAPITAL;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return VK_DOWN;
    case GDK_KEY_Select:
      return kVkSelect;
    case GDK_KEY_Print:
      return kVkPrint;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return VK_DELETE;
    case GDK_KEY_Help:
      return kVkHelp;
    case GDK_KEY_Super_L:
      return kVkLWin;
    case GDK_KEY_Super_R:
      return kVkRWin;
    case GDK_KEY_Menu:
      return kVkApps;
    case GDK_KEY_KP_Multiply:
      return kVkMultiply;
    case GDK_KEY_KP_Add:
      return kVkAdd;
    case GDK_KEY_KP_Separator:
      return kVkSeparator;
    case GDK_KEY_KP_Subtract:
      return kVkSubtract;
    case GDK_KEY_KP_Decimal:
      return kVkDecimal;
    case GDK_KEY_KP_Divide:
      return kVkDivide;
    case GDK_KEY_Num_Lock:
      return kVkNumLock;
    case GDK_KEY_Scroll_Lock:
      return kVkScroll;
    // Only the unshifted symbols are listed, so a shifted key value such as GDK_KEY_colon falls
    // through to 0.
    case GDK_KEY_semicolon:
      return kVkOem1;
    case GDK_KEY_equal:
      return kVkOemPlus;
    case GDK_KEY_comma:
      return kVkOemComma;
    case GDK_KEY_minus:
      return kVkOemMinus;
    case GDK_KEY_period:
      return kVkOemPeriod;
    case GDK_KEY_slash:
      return kVkOem2;
    case GDK_KEY_grave:
      return kVkOem3;
    case GDK_KEY_bracketleft:
      return kVkOem4;
    case GDK_KEY_backslash:
      return kVkOem5;
    case GDK_KEY_bracketright:
      return kVkOem6;
    case GDK_KEY_apostrophe:
      return kVkOem7;
    case GDK_KEY_less:
      return kVkOem102;
    default:
      return 0;
  }
}

// Punctuation, keypad and every other key give false here, so their characters still come from the
// host.
bool KeyMakesOwnChar(UINT vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE ||
         vk == VK_RETURN || vk == VK_TAB || vk == VK_BACK || vk == VK_ESCAPE;
}

}  // namespace quenmoor::host
