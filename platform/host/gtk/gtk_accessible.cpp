/*
 * Exposes the window system's child windows to ATK as a tree under the accessible of a custom
 * drawing area. NewAccessibleArea tags the area with its top-level window; when GTK makes the
 * area's accessible, AreaInitialize registers it in Areas(). Control objects are made on demand by
 * AccessibleOf, with parents first, and are cached in Objects(). Each carries a Told record of
 * what it last reported. AccessibleEvent turns window events into ATK signals by comparing fresh
 * window info with Told, and MakeDefunct and ForgetAccessibles retire objects whose windows are
 * gone.
 */
#include "platform/host/gtk/gtk_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/gtk/file_chooser.h"
#include "platform/win/win.h"

namespace quenmoor::host {

using namespace win;

namespace {

// What an object last told assistive technology, to send only what changed.
struct Told {
  // The window this object stands for; it is never changed after AccessibleOf sets it.
  HWND hwnd = nullptr;
  // The top-level window whose area is the tree's root; used for coordinates and by
  // ForgetAccessibles.
  HWND topLevel = nullptr;
  // Once set, InfoOf fails, so the getters answer from the last stored values and the state set
  // holds only DEFUNCT.
  bool defunct = false;
  // The strings also own the buffers that the getters return, so the returned pointers stay valid
  // until the next update.
  std::string name;
  std::string description;
  std::string text;
  std::string action;
  // The window system's state bits as last reported; Refresh compares new bits against these.
  DWORD state = 0;
  // False until ChildCount has listed the children, so ChildrenChanged is silent about children
  // nobody has asked for.
  bool childrenKnown = false;
  std::vector<HWND> children;
};

// The AtkObject must stay the first member, since the AtkObject pointers that GObject hands out
// are cast to Control*. `told` is allocated in ControlInit and deleted in ControlFinalize.
struct Control {
  AtkObject parent;
  Told* told;
};
struct ControlClass {
  AtkObjectClass parent;
};

struct Area {
  GtkWidgetAccessible parent;
};
struct AreaClass {
  GtkWidgetAccessibleClass parent;
};

// Key of the widget data that carries the top-level window from NewAccessibleArea to the area's
// accessible.
constexpr const char* kHwndKey = "quenmoor-hwnd";

// Every control object by its window, holding one reference; the areas' accessibles by their
// top-level window, held by GTK.
std::unordered_map<HWND, AtkObject*>& Objects() {
  static std::unordered_map<HWND, AtkObject*> objects;
  return objects;
}
std::unordered_map<HWND, AtkObject*>& Areas() {
  static std::unordered_map<HWND, AtkObject*> areas;
  return areas;
}
// What the areas last told of their children.
std::unordered_map<HWND, std::vector<HWND>>& AreaChildren() {
  static std::unordered_map<HWND, std::vector<HWND>> children;
  return children;
}

// Declared ahead because TypeFor needs them, and the types are registered further down.
GType ControlType();
GType ActionControlType();
GType TextControlType();
GType ImageControlType();

// Valid only for instances of ControlType or its derived types; the area's accessible has no Told.
Told* TellerOf(gpointer object) {
  return reinterpret_cast<Control*>(object)->told;
}

// Null for handles that no longer name a window: the object is then defunct.
bool InfoOf(Told* told, AccessibleInfo* info) {
  // The defunct flag is checked first, so a destroyed window's handle is not queried again.
  return told != nullptr && !told->defunct && GetAccessibleInfo(told->hwnd, info);
}

// Roles without a mapping become panels, like groupings.
AtkRole RoleOf(DWORD role) {
  switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON:
      return ATK_ROLE_PUSH_BUTTON;
    case ROLE_SYSTEM_RADIOBUTTON:
      return ATK_ROLE_RADIO_BUTTON;
    case ROLE_SYSTEM_CHECKBUTTON:
      return ATK_ROLE_CHECK_BOX;
    case ROLE_SYSTEM_STATICTEXT:
      return ATK_ROLE_LABEL;
    case ROLE_SYSTEM_TEXT:
      return ATK_ROLE_ENTRY;
    case ROLE_SYSTEM_GRAPHIC:
      return ATK_ROLE_IMAGE;
    case ROLE_SYSTEM_LINK:
      return ATK_ROLE_LINK;
    case ROLE_SYSTEM_GROUPING:
      return ATK_ROLE_PANEL;
    case ROLE_SYSTEM_TOOLTIP:
      return ATK_ROLE_TOOL_TIP;
    case ROLE_SYSTEM_DIALOG:
      return ATK_ROLE_DIALOG;
    default:
      return ATK_ROLE_PANEL;
  }
}

// Text and graphic roles take precedence, so a text field with a default action gets no AtkAction.
// The type is chosen once, when the object is made.
GType TypeFor(const AccessibleInfo& info) {
  if (info.role == ROLE_SYSTEM_TEXT) return TextControlType();
  if (info.role == ROLE_SYSTEM_GRAPHIC) return ImageControlType();
  if (!info.defaultAction.empty()) return ActionControlType();
  return ControlType();
}

// The window system's states as ATK's, for a window of `role`.
std::vector<AtkStateType> StatesOf(DWORD role, DWORD state, bool multiLine) {
  std::vector<AtkStateType> states;
  if ((state & STATE_SYSTEM_UNAVAILABLE) == 0) {
    states.push_back(ATK_STATE_ENABLED);
    states.push_back(ATK_STATE_SENSITIVE);
  }
  if ((state & STATE_SYSTEM_INVISIBLE) == 0) {
    states.push_back(ATK_STATE_VISIBLE);
    states.push_back(ATK_STATE_SHOWING);
  }
  const std::pair<DWORD, AtkStateType> pairs[] = {
      {STATE_SYSTEM_FOCUSABLE, ATK_STATE_FOCUSABLE}, {STATE_SYSTEM_FOCUSED, ATK_STATE_FOCUSED},
      {STATE_SYSTEM_CHECKED, ATK_STATE_CHECKED},     {STATE_SYSTEM_PRESSED, ATK_STATE_PRESSED},
      {STATE_SYSTEM_MIXED, ATK_STATE_INDETERMINATE}, {STATE_SYSTEM_DEFAULT, ATK_STATE_DEFAULT},
      {STATE_SYSTEM_READONLY, ATK_STATE_READ_ONLY},
  };
  for (const auto& [bit, atk] : pairs) {
    if ((state & bit) != 0) states.push_back(atk);
  }
  // Radio and check buttons are checkable whether they are checked or not.
  if (role == ROLE_SYSTEM_RADIOBUTTON || role == ROLE_SYSTEM_CHECKBUTTON)
    states.push_back(ATK_STATE_CHECKABLE);
  if (role == ROLE_SYSTEM_TEXT) {
    states.push_back(multiLine ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
    if ((state & STATE_SYSTEM_READONLY) == 0) states.push_back(ATK_STATE_EDITABLE);
  }
  return states;
}

// The accessible of a window: the area's for a top-level window, a control object (made on
// first need, with its parents) for any other. Not referenced; null when none can be had.
AtkObject* AccessibleOf(HWND hwnd) {
  if (auto area = Areas().find(hwnd); area != Areas().end()) return area->second;
  if (auto it = Objects().find(hwnd); it != Objects().end()) return it->second;
  const HWND top = GetAncestorTopLevel(hwnd);
  // Only windows below a top-level that has a registered area get objects; the top-level itself is
  // served by the area lookup above.
  if (top == nullptr || top == hwnd || Areas().count(top) == 0) return nullptr;
  // Recursion makes the parent chain first, ending at the area, so every new object gets its ATK
  // parent.
  AtkObject* parent = AccessibleOf(GetParent(hwnd));
  AccessibleInfo info;
  if (parent == nullptr || !GetAccessibleInfo(hwnd, &info)) return nullptr;
  // The reference that g_object_new returns is the one that Objects() keeps.
  auto* object = ATK_OBJECT(g_object_new(TypeFor(info), nullptr));
  Told* told = TellerOf(object);
  told->hwnd = hwnd;
  told->topLevel = top;
  // The initial values are stored so that the first Refresh sends only later changes.
  told->name = Utf8ForGtk(info.name);
  told->description = Utf8ForGtk(info.description);
  told->text = Utf8ForGtk(info.value);
  told->state = info.state;
  atk_object_set_role(object, RoleOf(info.role));
  atk_object_set_parent(object, parent);
  Objects()[hwnd] = object;
  return object;
}

// Null when the children were never listed, for areas and controls alike.
std::vector<HWND>* ToldChildren(HWND hwnd) {
  if (Areas().count(hwnd) != 0) {
    auto it = AreaChildren().find(hwnd);
    return it == AreaChildren().end() ? nullptr : &it->second;
  }
  auto it = Objects().find(hwnd);
  if (it == Objects().end()) return nullptr;
  Told* told = TellerOf(it->second);
  return told->childrenKnown ? &told->children : nullptr;
}

void RememberChildren(HWND hwnd, const std::vector<HWND>& children) {
  if (Areas().count(hwnd) != 0) {
    AreaChildren()[hwnd] = children;
  } else if (auto it = Objects().find(hwnd); it != Objects().end()) {
    Told* told = TellerOf(it->second);
    told->children = children;
    told->childrenKnown = true;
  }
}

gint ChildCount(HWND hwnd) {
  const std::vector<HWND> children = AccessibleChildren(hwnd);
  // The list is remembered because ChildrenChanged compares later lists against what listeners
  // were given here.
  RememberChildren(hwnd, children);
  return static_cast<gint>(children.size());
}

AtkObject* RefChild(HWND hwnd, gint index) {
  // Children are listed again on each call, so the index refers to the current list. The returned
  // object carries a new reference, as ref_child requires.
  const std::vector<HWND> children = AccessibleChildren(hwnd);
  if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
  AtkObject* child = AccessibleOf(children[static_cast<size_t>(index)]);
  return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

// Tells the parent's listeners which children came and went since they last heard.
void ChildrenChanged(HWND parent) {
  std::vector<HWND>* told = ToldChildren(parent);
  AtkObject* parentObject = AccessibleOf(parent);
  if (told == nullptr || parentObject == nullptr) return;
  const std::vector<HWND> now = AccessibleChildren(parent);
  const std::vector<HWND> before = *told;
  RememberChildren(parent, now);
  // Removals run from the highest old index down, so each index still holds after the earlier
  // removals. For example, going from [a,b,c] to [a] sends index 2, then index 1. A removed child
  // that never had an object is sent as null.
  for (size_t i = before.size(); i-- > 0;) {
    if (std::find(now.begin(), now.end(), before[i]) != now.end()) continue;
    auto it = Objects().find(before[i]);
    g_signal_emit_by_name(parentObject, "children-changed::remove", static_cast<guint>(i),
                          it != Objects().end() ? it->second : nullptr);
  }
  for (size_t i = 0; i < now.size(); ++i) {
    if (std::find(before.begin(), before.end(), now[i]) != before.end()) continue;
    // Additions use their indices in the new list, ascending; AccessibleOf makes any child object
    // that does not exist yet.
    g_signal_emit_by_name(parentObject, "children-changed::add", static_cast<guint>(i),
                          AccessibleOf(now[i]));
  }
}

void MakeDefunct(HWND hwnd) {
  auto it = Objects().find(hwnd);
  if (it == Objects().end()) return;
  AtkObject* object = it->second;
  // The entry is erased and the flag set before the notice, so listeners see the object already
  // defunct. The unref drops only the map's reference; other holders keep an object that reports
  // DEFUNCT.
  Objects().erase(it);
  TellerOf(object)->defunct = true;
  atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(object);
}

// Sends what changed of the object since it last told, and remembers the new values.
void Refresh(AtkObject* object) {
  Told* told = TellerOf(object);
  AccessibleInfo info;
  if (!InfoOf(told, &info)) return;
  const std::string name = Utf8ForGtk(info.name);
  if (name != told->name) {
    told->name = name;
    g_object_notify(G_OBJECT(object), "accessible-name");
  }
  const std::string description = Utf8ForGtk(info.description);
  if (description != told->description) {
    told->description = description;
    g_object_notify(G_OBJECT(object), "accessible-description");
  }
  const std::string text = Utf8ForGtk(info.value);
  // Only text objects store the new value. The whole old text is reported deleted and the whole
  // new text inserted, counted in characters. For example, "ab" to "abc" sends delete (0, 2), then
  // insert (0, 3).
  if (text != told->text && ATK_IS_TEXT(object)) {
    const auto before = static_cast<gint>(g_utf8_strlen(told->text.c_str(), -1));
    const auto after = static_cast<gint>(g_utf8_strlen(text.c_str(), -1));
    told->text = text;
    if (before > 0) g_signal_emit_by_name(object, "text-changed::delete", 0, before);
    if (after > 0) g_signal_emit_by_name(object, "text-changed::insert", 0, after);
  }
  // Both sets use the current role and line mode, so only differences in the state bits produce
  // notices.
  const std::vector<AtkStateType> was = StatesOf(info.role, told->state, info.multiLine);
  const std::vector<AtkStateType> is = StatesOf(info.role, info.state, info.multiLine);
  // The new bits are stored before any notice, so a listener reading back through Told sees the
  // new state.
  told->state = info.state;
  for (AtkStateType s : was) {
    if (std::find(is.begin(), is.end(), s) == is.end())
      atk_object_notify_state_change(object, s, FALSE);
  }
  for (AtkStateType s : is) {
    if (std::find(was.begin(), was.end(), s) == was.end())
      atk_object_notify_state_change(object, s, TRUE);
  }
}

// --- Control objects ----------------------------------------------------------------------

gpointer controlParentClass = nullptr;

// Each call refreshes the stored name and returns its buffer; a defunct object keeps its last
// name.
const gchar* ControlName(AtkObject* object) {
  Told* told = TellerOf(object);
  AccessibleInfo info;
  if (InfoOf(told, &info)) told->name = Utf8ForGtk(info.name);
  return told->name.c_str();
}

const gchar* ControlDescription(AtkObject* object) {
  Told* told = TellerOf(object);
  AccessibleInfo info;
  if (InfoOf(told, &info)) told->description = Utf8ForGtk(info.description);
  return told->description.c_str();
}

gint ControlChildCount(AtkObject* object) {
  Told* told = TellerOf(object);
  // ChildCount also remembers the list for later child-change notices.
  return told->defunct ? 0 : ChildCount(told->hwnd);
}

AtkObject* ControlRefChild(AtkObject* object, gint index) {
  Told* told = TellerOf(object);
  return told->defunct ? nullptr : RefChild(told->hwnd, index);
}

gint ControlIndex(AtkObject* object) {
  Told* told = TellerOf(object);
  if (told->defunct) return -1;
  // The index is the window's position among its parent window's accessible children; it is -1
  // when defunct or not found.
  const std::vector<HWND> siblings = AccessibleChildren(GetParent(told->hwnd));
  auto it = std::find(siblings.begin(), siblings.end(), told->hwnd);
  return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkStateSet* ControlStates(AtkObject* object) {
  // The caller owns the new set.
  AtkStateSet* set = atk_state_set_new();
  Told* told = TellerOf(object);
  AccessibleInfo info;
  if (!InfoOf(told, &info)) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (AtkStateType s : StatesOf(info.role, info.state, info.multiLine))
    atk_state_set_add_state(set, s);
  return set;
}

void ControlFinalize(GObject* object) {
  // The Told is freed before chaining up to the parent's finalize.
  delete TellerOf(object);
  G_OBJECT_CLASS(controlParentClass)->finalize(object);
}

void ControlInit(GTypeInstance* instance, gpointer) {
  reinterpret_cast<Control*>(instance)->told = new Told;
}

// The derived types register no class init of their own, so they inherit these entries.
void ControlClassInit(gpointer klass, gpointer) {
  controlParentClass = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ControlName;
  atk->get_description = ControlDescription;
  atk->get_n_children = ControlChildCount;
  atk->ref_child = ControlRefChild;
  atk->get_index_in_parent = ControlIndex;
  atk->ref_state_set = ControlStates;
}

// --- AtkComponent --------------------------------------------------------------------------

GtkWidget* AreaWidgetOf(HWND topLevel) {
  auto it = Areas().find(topLevel);
  return it == Areas().end() ? nullptr : gtk_accessible_get_widget(GTK_ACCESSIBLE(it->second));
}

// The screen position of a top-level window's client area (0, 0 while it has none).
void ClientOrigin(HWND topLevel, gint* x, gint* y) {
  *x = *y = 0;
  GtkWidget* area = AreaWidgetOf(topLevel);
  GdkWindow* window = area != nullptr ? gtk_widget_get_window(area) : nullptr;
  if (window != nullptr) gdk_window_get_origin(window, x, y);
}

void ComponentExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                      AtkCoordType coords) {
  *x = *y = *width = *height = -1;
  Told* told = TellerOf(component);
  AccessibleInfo info;
  if (!InfoOf(told, &info)) return;
  RECT r = info.bounds;
  // Window bounds are treated as relative to the area. For parent coordinates, the parent's bounds
  // are subtracted unless the parent is the top-level, so a left of 120 inside a parent at 100
  // becomes 20.
  if (coords == ATK_XY_PARENT) {
    AccessibleInfo parent;
    const HWND up = GetParent(told->hwnd);
    if (up != told->topLevel && GetAccessibleInfo(up, &parent))
      OffsetRect(&r, -parent.bounds.left, -parent.bounds.top);
  } else {
    gint ox = 0, oy = 0;
    ClientOrigin(told->topLevel, &ox, &oy);
    // Window coordinates are relative to the GTK top-level's own window. An area at screen (300,
    // 200) inside a frame at (280, 150) gives an offset of (20, 50).
    if (coords == ATK_XY_WINDOW) {
      GtkWidget* area = AreaWidgetOf(told->topLevel);
      GdkWindow* frame =
          area != nullptr ? gtk_widget_get_window(gtk_widget_get_toplevel(area)) : nullptr;
      gint fx = 0, fy = 0;
      if (frame != nullptr) gdk_window_get_origin(frame, &fx, &fy);
      ox -= fx;
      oy -= fy;
    }
    OffsetRect(&r, ox, oy);
  }
  *x = r.left;
  *y = r.top;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

gboolean ComponentGrabFocus(AtkComponent* component) {
  Told* told = TellerOf(component);
  // A null return from SetFocus can also mean that nothing had the focus before, so the current
  // focus decides.
  if (told->defunct || SetFocus(told->hwnd) == nullptr) return GetFocus() == told->hwnd;
  return TRUE;
}

void ComponentInit(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = ComponentExtents;
  component->grab_focus = ComponentGrabFocus;
}

// --- AtkAction -----------------------------------------------------------------------------

gint ActionCount(AtkAction* action) {
  AccessibleInfo info;
  // One action exists only while the window reports a non-empty default action.
  return InfoOf(TellerOf(action), &info) && !info.defaultAction.empty() ? 1 : 0;
}

// Posted, not run here: a click may open a modal dialog, and the request must be answered.
gboolean ActionDo(AtkAction* action, gint index) {
  Told* told = TellerOf(action);
  // Only index 0 exists. The host, if there is one, is woken after a successful post.
  if (index != 0 || told->defunct || !AccessibleDoDefaultAction(told->hwnd)) return FALSE;
  if (Host* host = GetHost()) host->Wake();
  return TRUE;
}

const gchar* ActionName(AtkAction*, gint index) {
  // The action's fixed name; the localized name and the description both come from the window's
  // default action text.
  return index == 0 ? "click" : nullptr;
}

const gchar* ActionLocalizedName(AtkAction* action, gint index) {
  Told* told = TellerOf(action);
  AccessibleInfo info;
  if (index != 0 || !InfoOf(told, &info)) return nullptr;
  told->action = Utf8ForGtk(info.defaultAction);
  return told->action.c_str();
}

void ActionInit(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->get_n_actions = ActionCount;
  action->do_action = ActionDo;
  action->get_name = ActionName;
  action->get_localized_name = ActionLocalizedName;
  action->get_description = ActionLocalizedName;
}

// --- AtkText (read from the window system's text; offsets count characters) ----------------

const std::string& TextOf(AtkText* text) {
  Told* told = TellerOf(text);
  AccessibleInfo info;
  if (InfoOf(told, &info)) told->text = Utf8ForGtk(info.value);
  return told->text;
}

gint CharCount(const std::string& text) {
  return static_cast<gint>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

// A negative end or one past the text means the end, and start is clamped into [0, end]. For
// example "héllo" with (1, 3) gives "él". The result is newly allocated by g_strndup.
gchar* Slice(const std::string& text, gint start, gint end) {
  const gint count = CharCount(text);
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, end);
  const gchar* from = g_utf8_offset_to_pointer(text.c_str(), start);
  const gchar* to = g_utf8_offset_to_pointer(text.c_str(), end);
  return g_strndup(from, static_cast<gsize>(to - from));
}

gchar* TextGet(AtkText* text, gint start, gint end) {
  return Slice(TextOf(text), start, end);
}

gint TextCount(AtkText* text) {
  return CharCount(TextOf(text));
}

gunichar TextCharAt(AtkText* text, gint offset) {
  const std::string& value = TextOf(text);
  // Offsets outside the text give 0.
  if (offset < 0 || offset >= CharCount(value)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(value.c_str(), offset));
}

gint TextCaret(AtkText* text) {
  AccessibleInfo info;
  // The caret is reported at the selection's end.
  return InfoOf(TellerOf(text), &info) ? static_cast<gint>(info.selectionEnd) : 0;
}

gint TextSelections(AtkText* text) {
  AccessibleInfo info;
  return InfoOf(TellerOf(text), &info) && info.selectionStart != info.selectionEnd ? 1 : 0;
}

gchar* TextSelection(AtkText* text, gint index, gint* start, gint* end) {
  AccessibleInfo info;
  *start = *end = 0;
  if (index != 0 || !InfoOf(TellerOf(text), &info) || info.selectionStart == info.selectionEnd)
    return nullptr;
  *start = static_cast<gint>(std::min(info.selectionStart, info.selectionEnd));
  *end = static_cast<gint>(std::max(info.selectionStart, info.selectionEnd));
  return Slice(Utf8ForGtk(info.value), *start, *end);
}

// The character, word, sentence or line around `offset`; words and sentences end at blanks and
// full stops, lines at line breaks.
gchar* TextAround(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                  gint* end) {
  const std::string value = TextOf(text);
  const gint count = CharCount(value);
  // Offsets outside the text are clamped to its ends.
  offset = std::clamp(offset, 0, count);
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    *start = offset;
    *end = std::min(offset + 1, count);
    return Slice(value, *start, *end);
  }
  const auto breaksAfter = [&](gunichar c) {
    switch (granularity) {
      case ATK_TEXT_GRANULARITY_WORD:
        return g_unichar_isspace(c) != FALSE;
      case ATK_TEXT_GRANULARITY_SENTENCE:
        return c == '.' || c == '!' || c == '?' || c == '\n';
      default:
        return c == '\n';
    }
  };
  std::vector<gunichar> chars;
  for (const gchar* p = value.c_str(); *p != '\0'; p = g_utf8_next_char(p))
    chars.push_back(g_utf8_get_char(p));
  // The range grows left until just after a break and right up to the next break. In "ab cd",
  // offset 1 gives "ab " (0 to 3), and offset 3 gives "cd" (3 to 5), since the text ends without a
  // break.
  gint from = offset;
  while (from > 0 && !breaksAfter(chars[static_cast<size_t>(from - 1)])) --from;
  gint to = offset;
  while (to < count && !breaksAfter(chars[static_cast<size_t>(to)])) ++to;
  if (to < count) ++to;  // the break belongs to what it ends
  *start = from;
  *end = to;
  return Slice(value, from, to);
}

gchar* TextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  // Line boundaries and any other boundary are handled as lines; the start and end variants of a
  // boundary give the same range.
  AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR:
      granularity = ATK_TEXT_GRANULARITY_CHAR;
      break;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END:
      granularity = ATK_TEXT_GRANULARITY_WORD;
      break;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
    case ATK_TEXT_BOUNDARY_SENTENCE_END:
      granularity = ATK_TEXT_GRANULARITY_SENTENCE;
      break;
    default:
      break;
  }
  return TextAround(text, offset, granularity, start, end);
}

void TextInit(gpointer iface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = TextGet;
  text->get_character_count = TextCount;
  text->get_character_at_offset = TextCharAt;
  text->get_caret_offset = TextCaret;
  text->get_n_selections = TextSelections;
  text->get_selection = TextSelection;
  text->get_text_at_offset = TextAtOffset;
  // TextAround already has the shape of get_string_at_offset, so it serves directly.
  text->get_string_at_offset = TextAround;
}

// --- AtkImage ------------------------------------------------------------------------------

const gchar* ImageDescription(AtkImage* image) {
  return ControlDescription(ATK_OBJECT(image));
}

void ImageSize(AtkImage* image, gint* width, gint* height) {
  gint x = 0, y = 0;
  // The position is discarded; both sizes are -1 when the window is gone.
  ComponentExtents(ATK_COMPONENT(image), &x, &y, width, height, ATK_XY_SCREEN);
}

void ImagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
  gint width = 0, height = 0;
  ComponentExtents(ATK_COMPONENT(image), x, y, &width, &height, coords);
}

void ImageInit(gpointer iface, gpointer) {
  auto* image = static_cast<AtkImageIface*>(iface);
  image->get_image_description = ImageDescription;
  image->get_image_size = ImageSize;
  image->get_image_position = ImagePosition;
}

// --- Types ---------------------------------------------------------------------------------

GType ControlType() {
  // The static initialiser registers the type once. Every control, including the derived ones,
  // implements AtkComponent.
  static const GType type = [] {
    const GType t = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "QuenmoorControl", sizeof(ControlClass), ControlClassInit, sizeof(Control),
        ControlInit, static_cast<GTypeFlags>(0));
    const GInterfaceInfo component{ComponentInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    return t;
  }();
  return type;
}

GType Derived(const char* name, GType iface, GInterfaceInitFunc init) {
  // No class or instance init is given: GObject still runs ControlInit for these instances, so
  // each gets a Told, and ControlClassInit's entries are inherited.
  const GType t =
      g_type_register_static_simple(ControlType(), name, sizeof(ControlClass), nullptr,
                                    sizeof(Control), nullptr, static_cast<GTypeFlags>(0));
  const GInterfaceInfo info{init, nullptr, nullptr};
  g_type_add_interface_static(t, iface, &info);
  return t;
}

GType ActionControlType() {
  static const GType type = Derived("QuenmoorActionControl", ATK_TYPE_ACTION, ActionInit);
  return type;
}
GType TextControlType() {
  static const GType type = Derived("QuenmoorTextControl", ATK_TYPE_TEXT, TextInit);
  return type;
}
GType ImageControlType() {
  static const GType type = Derived("QuenmoorImageControl", ATK_TYPE_IMAGE, ImageInit);
  return type;
}

// --- The drawing area and its accessible ---------------------------------------------------

gpointer areaParentClass = nullptr;

HWND AreaHwnd(AtkObject* object) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  return widget != nullptr ? static_cast<HWND>(g_object_get_data(G_OBJECT(widget), kHwndKey))
                           : nullptr;
}

gint AreaChildCount(AtkObject* object) {
  const HWND hwnd = AreaHwnd(object);
  // The Areas() check makes a forgotten area report no children even though its widget still
  // carries the window.
  return hwnd != nullptr && Areas().count(hwnd) != 0 ? ChildCount(hwnd) : 0;
}

AtkObject* AreaRefChild(AtkObject* object, gint index) {
  const HWND hwnd = AreaHwnd(object);
  return hwnd != nullptr && Areas().count(hwnd) != 0 ? RefChild(hwnd, index) : nullptr;
}

void AreaInitialize(AtkObject* object, gpointer data) {
  // The parent's initialize runs first. `data` is the widget, whose window key registers this
  // accessible as the root for that top-level window.
  ATK_OBJECT_CLASS(areaParentClass)->initialize(object, data);
  atk_object_set_role(object, ATK_ROLE_PANEL);
  if (const auto hwnd = static_cast<HWND>(g_object_get_data(G_OBJECT(data), kHwndKey))) {
    Areas()[hwnd] = object;
  }
}

void AreaClassInit(gpointer klass, gpointer) {
  areaParentClass = g_type_class_peek_parent(klass);
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = AreaInitialize;
  atk->get_n_children = AreaChildCount;
  atk->ref_child = AreaRefChild;
}

GType AreaAccessibleType() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET_ACCESSIBLE, "QuenmoorAreaAccessible", sizeof(AreaClass), AreaClassInit,
      sizeof(Area), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

void DrawingAreaClassInit(gpointer klass, gpointer) {
  // Every widget of DrawingAreaType gets AreaAccessibleType as its accessible.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), AreaAccessibleType());
}

GType DrawingAreaType() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_DRAWING_AREA, "QuenmoorDrawingArea", sizeof(GtkDrawingAreaClass),
      DrawingAreaClassInit, sizeof(GtkDrawingArea), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

}  // namespace

GtkWidget* NewAccessibleArea(HWND topLevel) {
  GtkWidget* area = GTK_WIDGET(g_object_new(DrawingAreaType(), nullptr));
  // AreaInitialize reads this key when GTK makes the accessible, so it has to be set before
  // anything asks for it.
  g_object_set_data(G_OBJECT(area), kHwndKey, topLevel);
  return area;
}

void AccessibleEvent(DWORD event, HWND hwnd) {
  const HWND top = GetAncestorTopLevel(hwnd);
  // Events from windows whose top-level has no registered area are dropped.
  if (top == nullptr || Areas().count(top) == 0) return;
  switch (event) {
    case EVENT_OBJECT_CREATE:
    case EVENT_OBJECT_SHOW:
    case EVENT_OBJECT_HIDE:
      // The parent's children are diffed; creating, showing or hiding the top-level itself sends
      // nothing.
      if (hwnd != top) ChildrenChanged(GetParent(hwnd));
      return;
    case EVENT_OBJECT_DESTROY:
      if (hwnd == top) return;
      // Children are diffed while the object is still mapped, so the remove signal can carry it;
      // the object is retired afterwards.
      ChildrenChanged(GetParent(hwnd));
      MakeDefunct(hwnd);
      return;
    case EVENT_OBJECT_FOCUS: {
      // The window that had the focus hears that it lost it. Listeners may ask for objects
      // that are not made yet, so the map is not walked while they hear.
      std::vector<AtkObject*> lost;
      for (const auto& [window, object] : Objects()) {
        if (window != hwnd && (TellerOf(object)->state & STATE_SYSTEM_FOCUSED) != 0)
          lost.push_back(ATK_OBJECT(g_object_ref(object)));
      }
      for (AtkObject* object : lost) {
        Refresh(object);
        g_object_unref(object);
      }
      // When the top-level itself gains focus, only the losses are sent.
      if (hwnd == top) return;
      if (AtkObject* object = AccessibleOf(hwnd)) {
        // The focused bit is cleared so that Refresh sends FOCUSED as a change, even for an object
        // that was just made with that bit already set.
        TellerOf(object)->state &= ~STATE_SYSTEM_FOCUSED;
        Refresh(object);
      }
      return;
    }
    default:
      // Other events refresh only objects that already exist; none is made for them.
      if (auto it = Objects().find(hwnd); it != Objects().end()) Refresh(it->second);
      return;
  }
}

void ForgetAccessibles(HWND topLevel) {
  // Windows are collected first because MakeDefunct erases from the map being walked.
  std::vector<HWND> gone;
  for (const auto& [hwnd, object] : Objects()) {
    if (TellerOf(object)->topLevel == topLevel) gone.push_back(hwnd);
  }
  for (HWND hwnd : gone) MakeDefunct(hwnd);
  // Once the area is unregistered, AccessibleOf returns null for its windows and its accessible
  // reports no children.
  Areas().erase(topLevel);
  AreaChildren().erase(topLevel);
}

}  // namespace quenmoor::host
