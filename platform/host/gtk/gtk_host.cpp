#include "platform/host/gtk/gtk_host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// X.h names a constant CursorShape; ours is an enum.
#undef CursorShape
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "platform/host/gtk/file_chooser.h"
#include "platform/host/gtk/gtk_accessible.h"
#include "platform/host/gtk/keymap.h"
#include "platform/owners/glib_owners.h"
#include "platform/text/wide_text.h"
#include "platform/win/win.h"

namespace quenmoor::host {

using namespace win;

namespace {

// How long a clipboard read may wait for the clipboard's owner.
constexpr int kClipboardTimeoutMs = 2000;
// How often the owner repaints while the file chooser runs its own loop.
constexpr guint kRepaintWhileModalMs = 30;

struct TopLevel {
  GtkHost::Impl* impl = nullptr;
  HWND hwnd = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  TopLevelInfo info{};
  ObjectRef<GdkPixbuf> icons[2];  // small, big
  std::optional<CursorShape> cursor;
  bool shaped = false;  // a popup on an X screen without compositor: cut to its painted pixels
};

POINT ClientPoint(double x, double y) {
  return POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
}

int Width(const RECT& r) {
  return r.right - r.left;
}
int Height(const RECT& r) {
  return r.bottom - r.top;
}

// Runs the main context until `done` says so or timeoutMs passed (negative: no limit).
template <typename Done>
void IterateUntil(Done done, int timeoutMs) {
  bool expired = false;
  guint source = 0;
  if (timeoutMs >= 0) {
    source = g_timeout_add(
        static_cast<guint>(timeoutMs),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired);
  }
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (source != 0 && !expired) g_source_remove(source);
}

// A Wayland compositor without input devices gives GDK no seat, yet GTK asks the seat for the
// keyboard's modifiers while it starts (its key bindings) and logs a critical: there is no
// keyboard to ask, and nothing goes wrong for want of one. Every other message passes.
void PassAllButSeatlessKeyboard(const gchar* domain, GLogLevelFlags level, const gchar* message,
                                gpointer) {
  if (message != nullptr && g_str_has_prefix(message, "gdk_seat_get_keyboard: assertion")) return;
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

#ifdef GDK_WINDOWING_X11
namespace {

// The largest screen profile read: real ones are a few KiB, those with lookup tables some MiB.
constexpr long kMaxScreenProfileBytes = 8l << 20;

Atom ScreenProfileAtom(Display* x) {
  return XInternAtom(x, "_ICC_PROFILE", False);
}

std::vector<std::uint8_t> ReadScreenProfile(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return {};
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint8_t> bytes;
  gdk_x11_display_error_trap_push(display);
  if (XGetWindowProperty(x, DefaultRootWindow(x), ScreenProfileAtom(x), 0,
                         kMaxScreenProfileBytes / 4, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 8 && after == 0)
    bytes.assign(data, data + count);
  if (data != nullptr) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(display);
  return bytes;
}

}  // namespace
#endif

struct GtkHost::Impl {
  Host* previous = nullptr;
  std::map<HWND, std::unique_ptr<TopLevel>> windows;
  unsigned long fed = 0;           // counts calls into the window system's input functions
  std::atomic<bool> woken{false};  // Wake() came from another thread
  bool syncingPosition = false;
  TopLevel* pointerTop = nullptr;
  CursorShape cursor = CursorShape::Arrow;
  std::map<CursorShape, ObjectRef<GdkCursor>> cursors;
  std::set<std::pair<HWND, UINT>> keysDown;
  std::vector<guint> signalSources;
  std::function<void(std::vector<std::uint8_t>)> profileChanged;
  bool watchingRoot = false;

  TopLevel* Find(HWND hwnd) {
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
  }

  GdkMonitor* Monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    return monitor;
  }

  GdkCursor* CursorFor(CursorShape shape) {
    auto it = cursors.find(shape);
    if (it != cursors.end()) return it->second;
    const char* name = "default";
    switch (shape) {
      case CursorShape::Arrow:
        name = "default";
        break;
      case CursorShape::Hand:
        name = "pointer";
        break;
      case CursorShape::IBeam:
        name = "text";
        break;
      case CursorShape::Wait:
        name = "wait";
        break;
      case CursorShape::Cross:
        name = "crosshair";
        break;
      case CursorShape::No:
        name = "not-allowed";
        break;
      case CursorShape::SizeAll:
        name = "move";
        break;
    }
    // May be null: the theme has no such cursor; the parent's is used.
    return cursors[shape] =
               ObjectRef<GdkCursor>{gdk_cursor_new_from_name(gdk_display_get_default(), name)};
  }

  void ApplyCursor(TopLevel* t) {
    if (t == nullptr || t->cursor == cursor) return;
    GdkWindow* window = gtk_widget_get_window(t->area);
    if (window == nullptr) return;
    gdk_window_set_cursor(window, CursorFor(cursor));
    t->cursor = cursor;
  }

  // Keys still down when a window loses the keyboard would stay down for the window system.
  void ReleaseKeysOf(HWND hwnd) {
    for (auto it = keysDown.begin(); it != keysDown.end();) {
      if (it->first != hwnd) {
        ++it;
        continue;
      }
      const UINT vk = it->second;
      it = keysDown.erase(it);
      ++fed;
      HostKey(hwnd, vk, false);
    }
  }

  // The window manager placed or moved the window: tell the window system where its client
  // area is, so screen coordinates (tooltips, centring) stay true. Only X11 reports positions.
  void SyncPosition(TopLevel* t) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()) || t->info.popup) return;
    GdkWindow* window = gtk_widget_get_window(t->area);
    if (window == nullptr || !gdk_window_is_visible(window)) return;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const int dx = x - t->info.clientScreen.left;
    const int dy = y - t->info.clientScreen.top;
    if (dx == 0 && dy == 0) return;
    RECT frame{};
    if (!GetWindowRect(t->hwnd, &frame)) return;
    syncingPosition = true;
    SetWindowPos(t->hwnd, nullptr, frame.left + dx, frame.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    syncingPosition = false;
    t->info.clientScreen =
        RECT{x, y, x + Width(t->info.clientScreen), y + Height(t->info.clientScreen)};
#else
    (void)t;
#endif
  }

  static bool OnWayland() {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
  }

  // Wayland tells no client where its windows are, so a popup placed at screen coordinates would
  // land anywhere. A popup of an owner is placed there relative to the owner instead (an
  // xdg_popup at an anchor rectangle), at the offset the window system computed from its own
  // screen coordinates. False where that does not apply (X11, no owner).
  bool PlaceRelativeToOwner(TopLevel* t) {
#ifdef GDK_WINDOWING_WAYLAND
    if (!t->info.popup || !OnWayland()) return false;
    TopLevel* owner = Find(t->info.owner);
    if (owner == nullptr || !gtk_widget_get_realized(owner->window)) return false;
    gtk_widget_realize(t->window);
    GdkWindow* window = gtk_widget_get_window(t->window);
    if (window == nullptr) return false;
    // The owner's client area inside its GdkWindow (GTK's own title bar and shadow come first).
    int areaX = 0, areaY = 0;
    gtk_widget_translate_coordinates(owner->area, owner->window, 0, 0, &areaX, &areaY);
    const GdkRectangle anchor{areaX + t->info.clientScreen.left - owner->info.clientScreen.left,
                              areaY + t->info.clientScreen.top - owner->info.clientScreen.top, 1,
                              1};
    gdk_window_move_to_rect(window, &anchor, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                            static_cast<GdkAnchorHints>(GDK_ANCHOR_SLIDE), 0, 0);
    return true;
#else
    (void)t;
    return false;
#endif
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    cairo_surface_t* surface = HostSurface(t->hwnd);
    if (surface == nullptr) return FALSE;
    cairo_surface_flush(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    t->impl->pointerTop = t;
    t->impl->ApplyCursor(t);
    ++t->impl->fed;
    HostMouseMove(t->hwnd, ClientPoint(e->x, e->y), e->time);
    return TRUE;
  }

  static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    // GDK's own double and triple clicks are ignored: the window system makes double clicks.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
    MouseButton button;
    switch (e->button) {
      case GDK_BUTTON_PRIMARY:
        button = MouseButton::Left;
        break;
      case GDK_BUTTON_MIDDLE:
        button = MouseButton::Middle;
        break;
      case GDK_BUTTON_SECONDARY:
        button = MouseButton::Right;
        break;
      default:
        return FALSE;
    }
    t->impl->pointerTop = t;
    ++t->impl->fed;
    HostMouseButton(t->hwnd, button, e->type == GDK_BUTTON_PRESS, ClientPoint(e->x, e->y), e->time);
    return TRUE;
  }

  // A notch is WHEEL_DELTA away from the user; touchpads scroll in fractions of notches.
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    double notches = 0;
    if (e->direction == GDK_SCROLL_UP) notches = 1;
    if (e->direction == GDK_SCROLL_DOWN) notches = -1;
    if (e->direction == GDK_SCROLL_SMOOTH) notches = -e->delta_y;
    const int delta = static_cast<int>(std::lround(notches * WHEEL_DELTA));
    if (delta == 0) return TRUE;
    ++t->impl->fed;
    HostMouseWheel(t->hwnd, ClientPoint(e->x, e->y), delta, e->time);
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    if (t->impl->pointerTop == t) t->impl->pointerTop = nullptr;
    ++t->impl->fed;
    HostMouseLeft(t->hwnd);
    return FALSE;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    Impl* impl = t->impl;
    const bool down = e->type == GDK_KEY_PRESS;
    UINT vk = VirtualKeyFromKeyval(e->keyval);
    if (vk == 0) {
      // Shifted keys ("!" on the 1 key): the key's own unshifted value names it.
      guint base = 0;
      GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
      if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode,
                                              static_cast<GdkModifierType>(0), e->group, &base,
                                              nullptr, nullptr, nullptr)) {
        vk = VirtualKeyFromKeyval(base);
      }
    }
    if (vk != 0) {
      if (down) {
        impl->keysDown.emplace(t->hwnd, vk);
      } else {
        impl->keysDown.erase({t->hwnd, vk});
      }
      ++impl->fed;
      HostKey(t->hwnd, vk, down);
    }
    const bool commandKeys = (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    if (down && !KeyMakesOwnChar(vk) && !commandKeys) {
      const gunichar ch = gdk_keyval_to_unicode(e->keyval);
      if (ch >= 0x20 && ch != 0x7F) {
        ++impl->fed;
        HostChar(t->hwnd, static_cast<wchar_t>(ch));
      }
    }
    return TRUE;  // GTK's own key handling (mnemonics, F10) must not act on our windows
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    t->impl->ReleaseKeysOf(t->hwnd);
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    ++t->impl->fed;
    HostClose(t->hwnd);
    return TRUE;  // the program decides whether the window goes
  }

  // Something else destroyed the window (`xdotool windowclose`, a window manager or compositor
  // that went away). Our own destruction disconnects first, so this is never ours: the program
  // hears it as the close button, and ends as that ends it.
  static void OnDestroyedOutside(GtkWidget*, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    t->impl->ReleaseKeysOf(t->hwnd);
    if (t->impl->pointerTop == t) t->impl->pointerTop = nullptr;
    if (t->info.popup) return;
    ++t->impl->fed;
    PostMessageW(t->hwnd, WM_CLOSE, 0, 0);
  }

#ifdef GDK_WINDOWING_X11
  // The root window's events: a new screen profile is handed on.
  static GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != PropertyNotify || !impl->profileChanged) return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_display_get_default();
    if (event->xproperty.atom == ScreenProfileAtom(GDK_DISPLAY_XDISPLAY(display)))
      impl->profileChanged(ReadScreenProfile(display));
    return GDK_FILTER_CONTINUE;
  }
#endif

  // The session or a user ends the program (SIGTERM, Ctrl+C in a terminal): it closes its
  // windows as the close button does, so it ends the same way, with exit status 0.
  static gboolean OnTerminate(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    for (auto& [hwnd, t] : impl->windows) {
      if (t->info.popup) continue;
      ++impl->fed;
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    return G_SOURCE_CONTINUE;
  }

  // The window moved to a screen of another density, or the desktop's scale changed: the
  // window system draws everything again at the new density.
  static void OnScaleChanged(GObject*, GParamSpec*, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    HostScaleChanged(t->hwnd);
    gtk_widget_queue_draw(t->area);
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    t->impl->SyncPosition(t);
    return FALSE;
  }

  // Files dragged from a file manager: the window system says whether a window there takes files;
  // the drop itself asks for the uri list, which comes to OnDropData.
  static gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    const bool takes = HostAcceptsFiles(t->hwnd, ClientPoint(x, y));
    gdk_drag_status(context, takes ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
    return TRUE;
  }

  static gboolean OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                             gpointer) {
    GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target == GDK_NONE) {
      gtk_drag_finish(context, FALSE, FALSE, time);
      return TRUE;
    }
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
  }

  static void OnDropData(GtkWidget*, GdkDragContext* context, gint x, gint y,
                         GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* t = static_cast<TopLevel*>(data);
    std::vector<std::string> paths = LocalPathsOf(selection);
    bool taken = false;
    if (!paths.empty()) {
      ++t->impl->fed;
      taken = HostDropFiles(t->hwnd, ClientPoint(x, y), paths);
    }
    gtk_drag_finish(context, taken, FALSE, time);
  }

  // The local files of a dropped uri list, in its order; other addresses are left out.
  static std::vector<std::string> LocalPathsOf(GtkSelectionData* selection) {
    std::vector<std::string> paths;
    const GlibStrings uris{gtk_selection_data_get_uris(selection)};
    if (uris == nullptr) return paths;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      gchar* hostName = nullptr;
      const GlibString path{g_filename_from_uri(*uri, &hostName, nullptr)};
      const GlibString host{hostName};
      const bool local =
          path != nullptr && (host == nullptr || std::string_view(host.get()) == "localhost");
      if (local) paths.emplace_back(path.get());
    }
    return paths;
  }

  // A new GdkWindow has no cursor of ours yet. The position is left to configure-event: at map
  // time the window manager has not placed the window.
  static void OnMapped(GtkWidget*, gpointer data) {
    static_cast<TopLevel*>(data)->cursor.reset();
  }

  void Destroy(TopLevel* t) {
    if (pointerTop == t) pointerTop = nullptr;
    keysDown.erase(keysDown.lower_bound({t->hwnd, 0}), keysDown.upper_bound({t->hwnd, ~0u}));
    g_signal_handlers_disconnect_by_data(t->window, t);
    g_signal_handlers_disconnect_by_data(t->area, t);
    ForgetAccessibles(t->hwnd);
    gtk_widget_destroy(t->window);  // nothing more when it was destroyed from outside
    g_object_unref(t->area);
    g_object_unref(t->window);
    for (ObjectRef<GdkPixbuf>& icon : t->icons) icon.reset();
  }
};

GtkHost::GtkHost() : impl_(std::make_unique<Impl>()) {
  impl_->previous = GetHost();
  SetHost(this);
}

GtkHost::~GtkHost() {
#ifdef GDK_WINDOWING_X11
  if (impl_->watchingRoot)
    gdk_window_remove_filter(gdk_get_default_root_window(), Impl::OnRootEvent, impl_.get());
#endif
  for (const guint source : impl_->signalSources) g_source_remove(source);
  for (auto& [hwnd, t] : impl_->windows) impl_->Destroy(t.get());
  impl_->windows.clear();
  impl_->cursors.clear();
  if (GetHost() == this) SetHost(impl_->previous);
}

std::vector<std::uint8_t> GtkHost::ScreenProfile() const {
#ifdef GDK_WINDOWING_X11
  return ReadScreenProfile(gdk_display_get_default());
#else
  return {};
#endif
}

void GtkHost::WatchScreenProfile(std::function<void(std::vector<std::uint8_t>)> changed) {
  impl_->profileChanged = std::move(changed);
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (impl_->watchingRoot || display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  GdkWindow* root = gdk_get_default_root_window();
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, Impl::OnRootEvent, impl_.get());
  impl_->watchingRoot = true;
#endif
}

std::unique_ptr<GtkHost> GtkHost::Start(int* argc, char*** argv, std::string* error) {
  // Opening an X display, GDK probes OpenGL: it loads the GL driver (often with LLVM), a large
  // share of the window's start-up, for nothing: the window system draws with cairo alone. GDK
  // reads GDK_GL once, while it opens the display; it is set for that moment only, so that the
  // programs this one starts (opening an address) keep the desktop's own setting.
  g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, PassAllButSeatlessKeyboard, nullptr);
  const bool glOff = std::getenv("GDK_GL") == nullptr && setenv("GDK_GL", "disable", 0) == 0;
  const bool opened = gtk_init_check(argc, argv);
  if (glOff) unsetenv("GDK_GL");
  if (!opened) {
    if (error != nullptr) {
      const char* name = gdk_get_display_arg_name();
      if (name == nullptr) name = std::getenv("WAYLAND_DISPLAY");
      if (name == nullptr || *name == '\0') name = std::getenv("DISPLAY");
      *error =
          (name == nullptr || *name == '\0')
              ? std::string("no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)")
              : "cannot open display " + std::string(name);
    }
    return nullptr;
  }
  std::unique_ptr<GtkHost> host(new GtkHost());
  for (const int signal : {SIGTERM, SIGINT}) {
    host->impl_->signalSources.push_back(
        g_unix_signal_add(signal, Impl::OnTerminate, host->impl_.get()));
  }
  return host;
}

void GtkHost::TopLevelCreated(HWND hwnd, const TopLevelInfo& info) {
  if (impl_->Find(hwnd) != nullptr) TopLevelDestroyed(hwnd);
  auto t = std::make_unique<TopLevel>();
  t->impl = impl_.get();
  t->hwnd = hwnd;
  t->info = info;
  t->window = gtk_window_new(info.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(t->window);
  gtk_window_set_resizable(window, FALSE);
  // Positions are those of the client area, the window system's own coordinates.
  gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
  if (!info.captioned) gtk_window_set_decorated(window, FALSE);
  if (info.popup) {
    // A popup draws rounded shapes (the balloon tooltip): where a compositor blends windows its
    // corners are see-through; elsewhere the window is cut to its painted pixels (Present).
    GdkScreen* screen = gtk_widget_get_screen(t->window);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (rgba != nullptr && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(t->window, rgba);
      gtk_widget_set_app_paintable(t->window, TRUE);
    } else {
      t->shaped = !impl_->OnWayland();
    }
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  if (TopLevel* owner = impl_->Find(info.owner))
    gtk_window_set_transient_for(window, GTK_WINDOW(owner->window));
  gtk_window_set_title(window, Utf8ForGtk(info.title).c_str());

  t->area = NewAccessibleArea(hwnd);
  gtk_widget_set_size_request(t->area, Width(info.clientScreen), Height(info.clientScreen));
  gtk_widget_add_events(t->area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                     GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_ENTER_NOTIFY_MASK | GDK_SCROLL_MASK |
                                     GDK_SMOOTH_SCROLL_MASK);
  // Our own references: a window destroyed from outside stays a valid object until we let go.
  g_object_ref(t->window);
  g_object_ref_sink(t->area);
  gtk_container_add(GTK_CONTAINER(t->window), t->area);
  gtk_widget_show(t->area);
  // A popup placed relative to its owner must not carry a position of its own: GTK would apply
  // it when showing the popup and undo the relative placement.
  if (!impl_->OnWayland() || !info.popup || impl_->Find(info.owner) == nullptr)
    gtk_window_move(window, info.clientScreen.left, info.clientScreen.top);

  TopLevel* raw = t.get();
  g_signal_connect(t->area, "draw", G_CALLBACK(Impl::OnDraw), raw);
  g_signal_connect(t->area, "motion-notify-event", G_CALLBACK(Impl::OnMotion), raw);
  g_signal_connect(t->area, "button-press-event", G_CALLBACK(Impl::OnButton), raw);
  g_signal_connect(t->area, "button-release-event", G_CALLBACK(Impl::OnButton), raw);
  g_signal_connect(t->area, "leave-notify-event", G_CALLBACK(Impl::OnLeave), raw);
  g_signal_connect(t->area, "scroll-event", G_CALLBACK(Impl::OnScroll), raw);
  g_signal_connect(t->window, "key-press-event", G_CALLBACK(Impl::OnKey), raw);
  g_signal_connect(t->window, "key-release-event", G_CALLBACK(Impl::OnKey), raw);
  g_signal_connect(t->window, "focus-out-event", G_CALLBACK(Impl::OnFocusOut), raw);
  g_signal_connect(t->window, "delete-event", G_CALLBACK(Impl::OnDelete), raw);
  g_signal_connect(t->window, "destroy", G_CALLBACK(Impl::OnDestroyedOutside), raw);
  g_signal_connect(t->window, "configure-event", G_CALLBACK(Impl::OnConfigure), raw);
  g_signal_connect(t->window, "map", G_CALLBACK(Impl::OnMapped), raw);
  g_signal_connect(t->window, "notify::scale-factor", G_CALLBACK(Impl::OnScaleChanged), raw);
  if (!info.popup) {
    gtk_drag_dest_set(t->area, static_cast<GtkDestDefaults>(0), nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(t->area);
    g_signal_connect(t->area, "drag-motion", G_CALLBACK(Impl::OnDragMotion), raw);
    g_signal_connect(t->area, "drag-drop", G_CALLBACK(Impl::OnDragDrop), raw);
    g_signal_connect(t->area, "drag-data-received", G_CALLBACK(Impl::OnDropData), raw);
  }
  impl_->windows[hwnd] = std::move(t);
}

void GtkHost::TopLevelDestroyed(HWND hwnd) {
  auto it = impl_->windows.find(hwnd);
  if (it == impl_->windows.end()) return;
  impl_->Destroy(it->second.get());
  impl_->windows.erase(it);
}

void GtkHost::TopLevelShown(HWND hwnd, bool visible) {
  TopLevel* t = impl_->Find(hwnd);
  if (t == nullptr) return;
  if (!visible) {
    impl_->ReleaseKeysOf(hwnd);
    gtk_widget_hide(t->window);
    return;
  }
  // A hidden window forgets nothing, but GTK places it anew when it is shown again.
  if (!impl_->PlaceRelativeToOwner(t))
    gtk_window_move(GTK_WINDOW(t->window), t->info.clientScreen.left, t->info.clientScreen.top);
  if (t->info.popup) {
    gtk_widget_show(t->window);
  } else {
    gtk_window_present(GTK_WINDOW(t->window));
  }
}

void GtkHost::TopLevelMoved(HWND hwnd, const RECT& clientScreen) {
  TopLevel* t = impl_->Find(hwnd);
  if (t == nullptr) return;
  const bool resized = Width(clientScreen) != Width(t->info.clientScreen) ||
                       Height(clientScreen) != Height(t->info.clientScreen);
  t->info.clientScreen = clientScreen;
  if (resized) {
    gtk_widget_set_size_request(t->area, Width(clientScreen), Height(clientScreen));
    gtk_window_resize(GTK_WINDOW(t->window), Width(clientScreen), Height(clientScreen));
    gtk_widget_queue_draw(t->area);
  }
  if (!impl_->syncingPosition && !impl_->PlaceRelativeToOwner(t))
    gtk_window_move(GTK_WINDOW(t->window), clientScreen.left, clientScreen.top);
}

void GtkHost::TopLevelTitleChanged(HWND hwnd, std::wstring_view title) {
  TopLevel* t = impl_->Find(hwnd);
  if (t == nullptr) return;
  t->info.title = title;
  gtk_window_set_title(GTK_WINDOW(t->window), Utf8ForGtk(title).c_str());
}

void GtkHost::TopLevelIconChanged(HWND hwnd, bool big, HICON icon) {
  TopLevel* t = impl_->Find(hwnd);
  if (t == nullptr) return;
  ObjectRef<GdkPixbuf>& slot = t->icons[big ? 1 : 0];
  slot.reset();
  if (const IconData* data = GetIconData(icon); data != nullptr && !data->bytes.empty()) {
    const ObjectRef<GdkPixbufLoader> loader{gdk_pixbuf_loader_new()};
    const bool written =
        gdk_pixbuf_loader_write(loader, data->bytes.data(), data->bytes.size(), nullptr) != FALSE;
    // close must run even after a failed write, or the loader complains when it is freed.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
    if (written && closed) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        slot.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
    }
  }
  GlibList list;
  for (GdkPixbuf* pixbuf : t->icons) {
    if (pixbuf != nullptr) list = GlibList{g_list_append(list.release(), pixbuf)};
  }
  gtk_window_set_icon_list(GTK_WINDOW(t->window), list);
}

void GtkHost::Present(HWND hwnd, cairo_surface_t* surface, const RECT& changed) {
  TopLevel* t = impl_->Find(hwnd);
  if (t == nullptr) return;
  if (Width(changed) <= 0 || Height(changed) <= 0) return;
  if (t->shaped && surface != nullptr) {
    // Without a compositor the transparent corners would show black: the X shape leaves them
    // out (the device scale is taken into account).
    cairo_surface_flush(surface);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(surface);
    gtk_widget_shape_combine_region(t->window, region);
    cairo_region_destroy(region);
  }
  gtk_widget_queue_draw_area(t->area, changed.left, changed.top, Width(changed), Height(changed));
}

bool GtkHost::WaitForEvents(int timeoutMs) {
  const unsigned long before = impl_->fed;
  auto fed = [&] { return impl_->fed != before || impl_->woken.exchange(false); };
  if (timeoutMs != 0) IterateUntil(fed, timeoutMs);
  // Whatever else is ready now comes along; bounded, as some sources are always ready.
  for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
  return fed();
}

int GtkHost::SurfaceScale(HWND hwnd) {
  // GTK's scale for the window (the screen it is on), or before it is placed, the main screen's;
  // GDK_SCALE sets it for every screen.
  if (TopLevel* t = impl_->Find(hwnd)) return std::max(1, gtk_widget_get_scale_factor(t->window));
  GdkMonitor* monitor = impl_->Monitor();
  return monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

void GtkHost::WinEvent(DWORD event, HWND hwnd, LONG, LONG) {
  AccessibleEvent(event, hwnd);
}

void GtkHost::Wake() {
  impl_->woken.store(true);
  // Thread-safe; a context that is not waiting now returns at once from its next wait.
  g_main_context_wakeup(nullptr);
}

void GtkHost::SetCursor(CursorShape shape) {
  impl_->cursor = shape;
  impl_->ApplyCursor(impl_->pointerTop);
}

RECT GtkHost::ScreenRect() {
  GdkMonitor* monitor = impl_->Monitor();
  if (monitor == nullptr) return RECT{0, 0, 1920, 1080};
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

RECT GtkHost::WorkArea() {
  GdkMonitor* monitor = impl_->Monitor();
  if (monitor == nullptr) return ScreenRect();
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

std::optional<std::string> GtkHost::RunOpenFileDialog(HWND owner, const OpenFileRequest& request) {
  TopLevel* t = impl_->Find(owner);
  // The chooser runs GTK's loop, not ours: keep painting the program's windows meanwhile.
  const guint repaint = g_timeout_add(
      kRepaintWhileModalMs,
      [](gpointer) -> gboolean {
        HostPaintPending();
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  HostPaintPending();
  if (t != nullptr) impl_->ReleaseKeysOf(owner);
  std::optional<std::string> chosen =
      RunFileChooser(t != nullptr ? GTK_WINDOW(t->window) : nullptr, request);
  g_source_remove(repaint);
  return chosen;
}

bool GtkHost::OpenAddress(std::wstring_view verb, std::wstring_view address) {
  if (verb != L"open" || address.empty()) return false;
  const std::string bytes = BytesFromWide(address);
  std::string uri;
  if (const GlibString scheme{g_uri_parse_scheme(bytes.c_str())}) {
    uri = Utf8ForGtk(address);
  } else if (g_path_is_absolute(bytes.c_str())) {
    const GlibString fileUri{g_filename_to_uri(bytes.c_str(), nullptr, nullptr)};
    if (fileUri == nullptr) return false;
    uri = fileUri.get();
  } else {
    return false;
  }
  GError* failure = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure);
  const GlibError error{failure};
  return launched != FALSE;
}

void GtkHost::SetClipboardText(std::wstring_view text) {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  const std::string utf8 = Utf8ForGtk(text);
  gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
}

std::wstring GtkHost::ClipboardText() {
  // The answer may come after we gave up waiting; the request then frees itself.
  struct Request {
    bool done = false;
    bool abandoned = false;
    std::string text;
  };
  auto request = std::make_unique<Request>();
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto* r = static_cast<Request*>(data);
        if (r->abandoned) {
          const std::unique_ptr<Request> late(r);
          return;
        }
        if (text != nullptr) r->text = text;
        r->done = true;
      },
      request.get());
  IterateUntil([&request] { return request->done; }, kClipboardTimeoutMs);
  if (!request->done) {
    Request* late = request.release();  // freed by the answer when it comes
    late->abandoned = true;
    return std::wstring();
  }
  return WideFromBytes(request->text);
}

}  // namespace quenmoor::host
