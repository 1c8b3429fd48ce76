// "Edit": single and multi-line text fields with a caret, selection by mouse and keys, copy to
// the clipboard, automatic scrolling and (for writable fields) typing.
//
// Characters are measured one by one and drawn at the measured places, so the caret, the
// selection and the glyphs always agree, whatever the length of the text.
#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/controls_internal.h"
#include "platform/win/host.h"
#include "platform/win/system.h"

namespace quenmoor::win::controls {

namespace {

// Implements a text field's window procedure. EditProc keeps one EditState per window, fetched
// with StateOf, and hands each message to a group of handlers: text, mouse, selection, lines,
// state and painting. Layout is lazy. Edits, font changes and resizes set dirty, and each handler
// builds a Measure and calls EnsureLayout before it uses line positions. Every edit goes through
// ReplaceSelection, which applies the limit and the one-line rule, moves the caret, scrolls and
// sends EN_CHANGE. Paint walks the visible lines with the same cached widths that place the caret
// and map clicks to characters.
constexpr int kMargin = 1;  // pixels left and right of the text
// The limit when none is set or EM_LIMITTEXT passes zero, and the largest value EM_GETLIMITTEXT
// reports.
constexpr size_t kDefaultLimit = 0x7FFFFFFE;

// A half-open range [start, end) of text. After a break the next line starts one or two characters
// past end. After a wrap it starts exactly at end.
struct Line {
  size_t start;  // first character
  size_t end;    // one past the last shown character (line breaks are not shown)
};

// Positions are character indices into text, from 0 to text.size(). The selection is the range
// between anchor and caret, in either order.
struct EditState {
  std::wstring text;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret stands
  int scrollX = 0;    // single-line: pixels scrolled to the left
  // Multi-line only: index in lines of the top line shown. Paint clamps it to the last line.
  size_t firstLine = 0;
  bool focused = false;
  bool selecting = false;  // the mouse holds the capture
  // Set by every edit that goes through ReplaceSelection. Cleared by WM_SETTEXT, and read and
  // written by EM_GETMODIFY and EM_SETMODIFY.
  bool modified = false;
  size_t limit = kDefaultLimit;
  // The font from WM_SETFONT, returned by WM_GETFONT. ControlFont turns it into the font actually
  // selected for measuring and painting.
  HFONT font = nullptr;
  // Layout, rebuilt when the text, the font or the size changes.
  bool dirty = true;
  // The font the widths cache belongs to. Measure compares it with the current font to decide
  // whether to flush the cache.
  HFONT measuredFont = nullptr;
  std::unordered_map<wchar_t, int> widths;
  // Kept at 13 until a DC reports a positive tmHeight. A failed metrics call leaves the previous
  // value.
  int lineHeight = 13;
  // Valid only while dirty is false. After Layout it holds at least one line, even for empty text,
  // so indexing lines[LineOf(...)] always finds an entry.
  std::vector<Line> lines;
};

// The style is read on every call, so EM_SETREADONLY and other style changes take effect on the
// next message without cached flags.
DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}
bool IsMultiLine(HWND hwnd) {
  return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}
bool IsReadOnly(HWND hwnd) {
  return (StyleOf(hwnd) & ES_READONLY) != 0;
}

bool IsBreak(wchar_t c) {
  return c == L'\r' || c == L'\n';
}

// The text area inside the client rectangle.
RECT TextArea(HWND hwnd) {
  // right never falls below left, so the width is never negative. Example: a client width of 1
  // gives left 1, right max(1, 0) = 1, width 0.
  RECT rc;
  GetClientRect(hwnd, &rc);
  rc.left += kMargin;
  rc.right = std::max(rc.left, rc.right - kMargin);
  return rc;
}

// Measures with a screen DC that holds the control's font (not the control's own DC, which
// would copy its pixels out and back for nothing).
class Measure {
 public:
  // Selects the font into a screen DC through a SelectionGuard, which is created only when the DC
  // was obtained. A new font flushes the width cache and marks the layout dirty. The lines
  // measured with the old font no longer match the new widths.
  Measure(HWND hwnd, EditState& st) : st_(st), dc_(GetDC(nullptr)) {
    const HFONT font = ControlFont(hwnd, st.font);
    if (dc_ != nullptr) font_.emplace(dc_, font);
    if (font != st.measuredFont) {
      // However the font changed (WM_SETFONT, the parent's font, a deleted font): measure and
      // lay out again.
      st.widths.clear();
      st.dirty = true;
      st.measuredFont = font;
      TEXTMETRICW tm{};
      if (dc_ != nullptr && GetTextMetricsW(dc_, &tm) && tm.tmHeight > 0)
        st.lineHeight = tm.tmHeight;
    }
  }
  // Destroying the guard restores the DC's previous font before the DC is released.
  ~Measure() {
    font_.reset();  // before the DC goes
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  // Break characters have no width. A tab counts as four spaces: if a space is 4 px, a tab is 16.
  // Each result, including the 0 returned without a DC, is cached per character until the font
  // changes.
  int Width(wchar_t c) {
    if (IsBreak(c)) return 0;
    auto it = st_.widths.find(c);
    if (it != st_.widths.end()) return it->second;
    SIZE size{0, 0};
    if (dc_ != nullptr) {
      const wchar_t one[2] = {c == L'\t' ? L' ' : c, 0};
      GetTextExtentPoint32W(dc_, one, 1, &size);
      if (c == L'\t') size.cx *= 4;
    }
    const int w = std::max<LONG>(0, size.cx);
    st_.widths.emplace(c, w);
    return w;
  }

 private:
  EditState& st_;
  HDC dc_;
  std::optional<SelectionGuard> font_;
};

// Breaks the text into lines: at line breaks, and for a multi-line field without
// ES_AUTOHSCROLL also where the next word no longer fits (a word longer than the line is cut).
void Layout(HWND hwnd, EditState& st, Measure& m) {
  // A one-line field gets a single line over the whole text. A multi-line field is split paragraph
  // by paragraph. dirty is cleared first, so the lines built here count as current.
  st.dirty = false;
  st.lines.clear();
  const std::wstring& t = st.text;
  if (!IsMultiLine(hwnd)) {
    st.lines.push_back(Line{0, t.size()});
    return;
  }
  const RECT area = TextArea(hwnd);
  const int width = std::max<int>(1, area.right - area.left);
  const bool wrap = (StyleOf(hwnd) & ES_AUTOHSCROLL) == 0;
  size_t i = 0;
  for (;;) {
    // One paragraph: up to the next line break.
    size_t end = i;
    while (end < t.size() && !IsBreak(t[end])) ++end;
    size_t lineStart = i;
    // Wrapping cuts when character k would pass the width, unless k is the line's first character
    // or a space. Spaces may hang past the edge. The cut falls after the last space on this line,
    // else at k. Example, width 30 and 10 px per character, "ab cd": a, b and the space reach x =
    // 30. 'c' overflows, so the cut is 3 and the lines are [0,3) and [3,5).
    if (wrap) {
      int x = 0;
      size_t lastSpace = std::wstring::npos;
      for (size_t k = i; k < end; ++k) {
        const int w = m.Width(t[k]);
        if (x + w > width && k > lineStart && t[k] != L' ') {
          size_t cut = k;
          if (lastSpace != std::wstring::npos && lastSpace >= lineStart) cut = lastSpace + 1;
          st.lines.push_back(Line{lineStart, cut});
          lineStart = cut;
          lastSpace = std::wstring::npos;
          x = 0;
          // Characters from the new line start through k now lie on the new line, so x is measured
          // again over them. continue skips the x += w below, since k is already counted.
          for (size_t j = lineStart; j <= k; ++j) x += m.Width(t[j]);
          continue;
        }
        x += w;
        if (t[k] == L' ') lastSpace = k;
      }
    }
    st.lines.push_back(Line{lineStart, end});
    // Text that ends with a break gets an extra empty line at text.size(), so a caret after the
    // final break has a line to stand on. Empty text yields the single line [0,0).
    if (end >= t.size()) break;
    // "\r\n", a lone "\n" or a lone "\r" ends the paragraph.
    i = end + ((t[end] == L'\r' && end + 1 < t.size() && t[end + 1] == L'\n') ? 2 : 1);
    if (i >= t.size()) {
      st.lines.push_back(Line{t.size(), t.size()});
      break;
    }
  }
}

void EnsureLayout(HWND hwnd, EditState& st, Measure& m) {
  if (st.dirty) Layout(hwnd, st, m);
}

size_t LineOf(const EditState& st, size_t pos) {
  // The last line that starts at or before pos.
  auto it = std::upper_bound(st.lines.begin(), st.lines.end(), pos,
                             [](size_t p, const Line& l) { return p < l.start; });
  if (it == st.lines.begin()) return 0;
  return static_cast<size_t>(it - st.lines.begin()) - 1;
}

int LineWidth(const EditState& st, Measure& m, const Line& line) {
  int x = 0;
  for (size_t k = line.start; k < line.end; ++k) x += m.Width(st.text[k]);
  return x;
}

// Where the line's text starts, for centred and right-aligned fields.
int LineOffset(HWND hwnd, const EditState& st, Measure& m, const Line& line) {
  const DWORD align = StyleOf(hwnd) & (ES_CENTER | ES_RIGHT);
  if (align == ES_LEFT) return 0;
  const RECT area = TextArea(hwnd);
  const int free = (area.right - area.left) - LineWidth(st, m, line);
  if (free <= 0) return 0;
  return align == ES_RIGHT ? free : free / 2;
}

// x of a position inside its line, from the line's text start.
int XOf(const EditState& st, Measure& m, const Line& line, size_t pos) {
  // Positions past the line's shown end, such as one on its break characters, measure as the
  // line's full width.
  int x = 0;
  for (size_t k = line.start; k < std::min(pos, line.end); ++k) x += m.Width(st.text[k]);
  return x;
}

// The position nearest to x inside a line.
size_t PosAtX(const EditState& st, Measure& m, const Line& line, int x) {
  // Returns the boundary nearest x. x before the middle of a character (rounded up for odd widths)
  // lands before it. With 7 px characters, x 0 to 3 gives k and x 4 gives k+1. Negative x gives
  // line.start, and x past the text gives line.end.
  int at = 0;
  for (size_t k = line.start; k < line.end; ++k) {
    const int w = m.Width(st.text[k]);
    if (x < at + w / 2 + (w % 2)) return k;
    at += w;
  }
  return line.end;
}

// Whole lines that fit the text area, at least 1. Example: height 40 and lineHeight 13 give 3.
size_t VisibleLines(HWND hwnd, const EditState& st) {
  const RECT area = TextArea(hwnd);
  return static_cast<size_t>(
      std::max<LONG>(1, (area.bottom - area.top) / std::max(1, st.lineHeight)));
}

// Scrolls so that the caret can be seen.
void ScrollToCaret(HWND hwnd, EditState& st, Measure& m) {
  EnsureLayout(hwnd, st, m);
  const RECT area = TextArea(hwnd);
  const int width = area.right - area.left;
  if (IsMultiLine(hwnd)) {
    const size_t line = LineOf(st, st.caret);
    const size_t visible = VisibleLines(hwnd, st);
    if (line < st.firstLine) st.firstLine = line;
    if (line >= st.firstLine + visible) st.firstLine = line + 1 - visible;
  }
  const bool autoScroll = (StyleOf(hwnd) & ES_AUTOHSCROLL) != 0;
  if (!autoScroll) {
    st.scrollX = 0;
    return;
  }
  const Line& line = st.lines[LineOf(st, st.caret)];
  const int x = XOf(st, m, line, st.caret) + LineOffset(hwnd, st, m, line);
  if (x < st.scrollX) {
    // Show a quarter of the width before the caret when scrolling back, as users expect.
    st.scrollX = std::max(0, x - width / 4);
  } else if (x >= st.scrollX + width) {
    st.scrollX = x - width + 1 + width / 4;
    st.scrollX = std::min(st.scrollX, std::max(0, LineWidth(st, m, line) - width + 1));
    st.scrollX = std::max(st.scrollX, x - width + 1);
  }
}

// Any text change must rebuild the layout and repaint with the background erased.
void Changed(HWND hwnd, EditState& st) {
  st.dirty = true;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Both ends are clamped to the text length, and a position between '\r' and '\n' moves back before
// the '\r'. Nothing is repainted when neither end changes. Callers that need scrolling call
// ScrollToCaret themselves.
void SetSelection(HWND hwnd, EditState& st, size_t anchor, size_t caret) {
  const size_t n = st.text.size();
  anchor = std::min(anchor, n);
  caret = std::min(caret, n);
  // Never between the two characters of "\r\n".
  auto settle = [&](size_t p) {
    return (p > 0 && p < n && st.text[p - 1] == L'\r' && st.text[p] == L'\n') ? p - 1 : p;
  };
  anchor = settle(anchor);
  caret = settle(caret);
  if (anchor == st.anchor && caret == st.caret) return;
  st.anchor = anchor;
  st.caret = caret;
  InvalidateRect(hwnd, nullptr, FALSE);
}

size_t SelStart(const EditState& st) {
  return std::min(st.anchor, st.caret);
}
size_t SelEnd(const EditState& st) {
  return std::max(st.anchor, st.caret);
}

// An empty selection leaves the clipboard untouched. Otherwise the selected substring goes to
// SetClipboardTextW.
void Copy(const EditState& st) {
  if (SelStart(st) == SelEnd(st)) return;
  SetClipboardTextW(std::wstring_view(st.text).substr(SelStart(st), SelEnd(st) - SelStart(st)));
}

// Replaces the selection with `insert` (cut to the limit). Reports the change to the parent.
void ReplaceSelection(HWND hwnd, EditState& st, std::wstring insert, bool notify) {
  // kept is the length left after the selection is removed. insert is cut so kept plus insert
  // stays within the limit. Example: limit 10, text 8 and 2 selected give kept 6, so at most 4
  // characters go in. If the limit is already reached, the selection is still deleted.
  const size_t start = SelStart(st);
  const size_t end = SelEnd(st);
  const size_t kept = st.text.size() - (end - start);
  if (kept >= st.limit) {
    insert.clear();
  } else if (insert.size() > st.limit - kept) {
    insert.resize(st.limit - kept);
  }
  if (!IsMultiLine(hwnd)) {
    // A one-line field keeps its text on one line.
    const size_t cut = insert.find_first_of(L"\r\n");
    if (cut != std::wstring::npos) insert.resize(cut);
  }
  // Removing nothing and inserting nothing is no edit: modified stays and no EN_CHANGE is sent.
  // Otherwise the caret lands after the inserted text with no selection.
  if (start == end && insert.empty()) return;
  st.text.replace(start, end - start, insert);
  st.anchor = st.caret = start + insert.size();
  st.modified = true;
  Changed(hwnd, st);
  {
    Measure m(hwnd, st);
    ScrollToCaret(hwnd, st, m);
  }
  if (notify) NotifyParent(hwnd, EN_CHANGE);
}

bool IsWordChar(wchar_t c) {
  return std::iswalnum(static_cast<wint_t>(c)) != 0 || c == L'_';
}

// Ctrl+Left: skips separators to the left, then the word, stopping at its first character.
size_t WordLeft(const std::wstring& t, size_t pos) {
  while (pos > 0 && !IsWordChar(t[pos - 1])) --pos;
  while (pos > 0 && IsWordChar(t[pos - 1])) --pos;
  return pos;
}

// Ctrl+Right: skips the rest of the current word, then the separators after it. Example: "ab  cd"
// from 1 goes to 4.
size_t WordRight(const std::wstring& t, size_t pos) {
  while (pos < t.size() && IsWordChar(t[pos])) ++pos;
  while (pos < t.size() && !IsWordChar(t[pos])) ++pos;
  return pos;
}

// The position under a point of the client area.
size_t PosAtPoint(HWND hwnd, EditState& st, Measure& m, POINT pt) {
  EnsureLayout(hwnd, st, m);
  const RECT area = TextArea(hwnd);
  size_t line = 0;
  if (IsMultiLine(hwnd)) {
    // Division truncates toward zero, so a point above the area is moved one row up. Example: 5 px
    // above with lineHeight 13 gives row -1, not 0. The row is then clamped to the existing lines.
    // x is turned into line coordinates by adding scrollX and removing the alignment offset.
    const int row = (pt.y - area.top) / std::max(1, st.lineHeight) - (pt.y < area.top ? 1 : 0);
    const long long index = static_cast<long long>(st.firstLine) + row;
    line = static_cast<size_t>(
        std::clamp<long long>(index, 0, static_cast<long long>(st.lines.size()) - 1));
  }
  const Line& l = st.lines[line];
  return PosAtX(st, m, l, pt.x - area.left + st.scrollX - LineOffset(hwnd, st, m, l));
}

// extend keeps the anchor and moves only the caret. Otherwise the selection collapses to pos.
// Repainting after the scroll covers scrolling that happened while SetSelection saw no change.
void MoveCaret(HWND hwnd, EditState& st, size_t pos, bool extend) {
  SetSelection(hwnd, st, extend ? st.anchor : pos, pos);
  Measure m(hwnd, st);
  ScrollToCaret(hwnd, st, m);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Cut and paste, from the keys or the messages alike; a read-only field keeps its text.
void Cut(HWND hwnd, EditState& st) {
  if (IsReadOnly(hwnd)) return;
  Copy(st);
  ReplaceSelection(hwnd, st, L"", true);
}

// Pasted text goes through ReplaceSelection, so it is cut to the limit, and a one-line field keeps
// only the text before the first break.
void Paste(HWND hwnd, EditState& st) {
  if (!IsReadOnly(hwnd) && GetHost() != nullptr)
    ReplaceSelection(hwnd, st, GetHost()->ClipboardText(), true);
}

// Returns false for keys not handled here, so EditProc passes them to DefWindowProcW. The layout
// is ensured first, so line is the caret's line under the current widths.
bool KeyDown(HWND hwnd, EditState& st, WPARAM vk) {
  const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  const bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
  const std::wstring& t = st.text;
  Measure m(hwnd, st);
  EnsureLayout(hwnd, st, m);
  const size_t line = LineOf(st, st.caret);
  switch (vk) {
    case VK_LEFT: {
      size_t pos = st.caret;
      // An arrow without Shift or Ctrl on a selection collapses it to that side instead of moving.
      // Otherwise "\r\n" is stepped over as one character.
      if (!shift && st.anchor != st.caret && !control) {
        pos = SelStart(st);
      } else if (control) {
        pos = WordLeft(t, pos);
      } else if (pos > 0) {
        pos -= (pos >= 2 && t[pos - 2] == L'\r' && t[pos - 1] == L'\n') ? 2 : 1;
      }
      MoveCaret(hwnd, st, pos, shift);
      return true;
    }
    case VK_RIGHT: {
      size_t pos = st.caret;
      if (!shift && st.anchor != st.caret && !control) {
        pos = SelEnd(st);
      } else if (control) {
        pos = WordRight(t, pos);
      } else if (pos < t.size()) {
        pos += (t[pos] == L'\r' && pos + 1 < t.size() && t[pos + 1] == L'\n') ? 2 : 1;
      }
      MoveCaret(hwnd, st, pos, shift);
      return true;
    }
    // Home and End use the caret's line in the layout, which for wrapped text is the shown line,
    // not the paragraph. Ctrl goes to the text's ends.
    case VK_HOME:
      MoveCaret(hwnd, st, control ? 0 : st.lines[line].start, shift);
      return true;
    case VK_END:
      MoveCaret(hwnd, st, control ? t.size() : st.lines[line].end, shift);
      return true;
    case VK_UP:
    case VK_DOWN: {
      if (!IsMultiLine(hwnd)) {
        MoveCaret(hwnd, st, vk == VK_UP ? 0 : t.size(), shift);  // as Home and End
        return true;
      }
      // The caret keeps its x from the line start when moving between lines, measured without
      // alignment offsets. On the first or last line the key does nothing.
      const size_t target =
          vk == VK_UP ? (line == 0 ? 0 : line - 1) : std::min(line + 1, st.lines.size() - 1);
      if (target == line) return true;
      const int x = XOf(st, m, st.lines[line], st.caret);
      MoveCaret(hwnd, st, PosAtX(st, m, st.lines[target], x), shift);
      return true;
    }
    case VK_DELETE:
      if (shift) {
        Cut(hwnd, st);
        return true;
      }
      // Read-only fields swallow Delete. With no selection, the anchor is pushed one character
      // forward, or two over "\r\n", so that ReplaceSelection removes it.
      if (IsReadOnly(hwnd)) return true;
      if (st.anchor == st.caret && st.caret < t.size()) {
        const size_t n =
            (t[st.caret] == L'\r' && st.caret + 1 < t.size() && t[st.caret + 1] == L'\n') ? 2 : 1;
        st.anchor = st.caret + n;
      }
      ReplaceSelection(hwnd, st, L"", true);
      return true;
    // Ctrl+Insert copies and Shift+Insert pastes. Both held do both, copy first.
    case VK_INSERT:
      if (control) Copy(st);
      if (shift) Paste(hwnd, st);
      return true;
    case 'A':
      if (!control) return false;
      // Ctrl+A selects everything but does not scroll.
      SetSelection(hwnd, st, 0, t.size());
      return true;
    case 'C':
      if (!control) return false;
      Copy(st);
      return true;
    case 'X':
      if (!control) return false;
      Cut(hwnd, st);
      return true;
    case 'V':
      if (!control) return false;
      Paste(hwnd, st);
      return true;
    default:
      return false;
  }
}

void Char(HWND hwnd, EditState& st, wchar_t ch) {
  if (IsReadOnly(hwnd)) return;
  // Backspace with no selection pulls the anchor back one character, or two over "\r\n", and then
  // deletes through ReplaceSelection.
  if (ch == L'\b') {
    if (st.anchor == st.caret && st.caret > 0) {
      const std::wstring& t = st.text;
      const size_t n =
          (st.caret >= 2 && t[st.caret - 2] == L'\r' && t[st.caret - 1] == L'\n') ? 2 : 1;
      st.anchor = st.caret - n;
    }
    ReplaceSelection(hwnd, st, L"", true);
    return;
  }
  // Enter arrives as '\r'. A multi-line field stores it as "\r\n", and a one-line field ignores
  // it.
  if (ch == L'\r') {
    if (IsMultiLine(hwnd)) ReplaceSelection(hwnd, st, L"\r\n", true);
    return;
  }
  if (ch < L' ' && ch != L'\t') return;  // control characters of Ctrl+key and the like
  // A tab is typed only into multi-line fields.
  if (ch == L'\t' && !IsMultiLine(hwnd)) return;
  ReplaceSelection(hwnd, st, std::wstring(1, ch), true);
}

// --- Painting --------------------------------------------------------------------------------

void DrawRun(HDC dc, Measure& m, const std::wstring& t, size_t from, size_t to, int x, int y) {
  // Each character is drawn at its own measured x, so glyphs line up with XOf, PosAtX and the
  // caret. Spaces, tabs and breaks only move x.
  for (size_t k = from; k < to; ++k) {
    const wchar_t c = t[k];
    const int w = m.Width(c);
    if (c != L' ' && c != L'\t' && !IsBreak(c)) TextOutW(dc, x, y, &c, 1);
    x += w;
  }
}

// printDc is nonzero only for WM_PRINTCLIENT, and PaintScope draws into it instead of beginning a
// paint.
void Paint(HWND hwnd, WPARAM printDc) {
  EditState* stp = StateOf<EditState>(hwnd);
  if (stp == nullptr) return;
  PaintScope paint(hwnd, printDc);
  HDC dc = paint.dc();
  if (dc == nullptr) return;
  const bool readOnly = IsReadOnly(hwnd) || !IsWindowEnabled(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Read-only and disabled fields ask as statics do; writable ones as edits.
  HBRUSH brush = ColorsFromParent(hwnd, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  stp = StateOf<EditState>(hwnd);  // the parent could have destroyed us meanwhile
  if (stp == nullptr) return;
  EditState& st = *stp;
  FillWithBrush(dc, rc, brush);
  // The text colour is read after the parent's colour reply and any graying, so the caret and the
  // unselected runs use it.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));

  Measure m(hwnd, st);
  EnsureLayout(hwnd, st, m);
  SelectObject(dc, ControlFont(hwnd, st.font));
  const RECT area = TextArea(hwnd);
  // Clipping to the text area keeps scrolled or overlong text out of the margins.
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  const COLORREF textColor = GetTextColor(dc);
  const size_t selStart = SelStart(st);
  const size_t selEnd = SelEnd(st);
  // Without focus the selection is shown only with ES_NOHIDESEL.
  const bool showSelection =
      selStart != selEnd && (st.focused || (StyleOf(hwnd) & ES_NOHIDESEL) != 0);
  const bool multi = IsMultiLine(hwnd);
  // firstLine is clamped to the last line, which exists because lines is never empty. One extra
  // line is drawn so that a partly visible bottom line appears.
  const size_t first = multi ? std::min(st.firstLine, st.lines.size() - 1) : 0;
  const size_t count = multi ? VisibleLines(hwnd, st) + 1 : 1;
  const int width = area.right - area.left;
  for (size_t li = first; li < st.lines.size() && li < first + count; ++li) {
    const Line& line = st.lines[li];
    const int y = area.top + static_cast<int>(li - first) * st.lineHeight;
    const int origin = area.left - st.scrollX + LineOffset(hwnd, st, m, line);
    // Skip what lies left of the visible part, stop after its right end.
    size_t from = line.start;
    int x = origin;
    while (from < line.end && x + m.Width(st.text[from]) < area.left) x += m.Width(st.text[from++]);
    size_t to = from;
    int right = x;
    while (to < line.end && right < area.left + width) right += m.Width(st.text[to++]);
    // Unselected, selected, unselected.
    const size_t a = std::clamp(showSelection ? selStart : to, from, to);
    const size_t b = std::clamp(showSelection ? selEnd : to, from, to);
    int xa = x;
    for (size_t k = from; k < a; ++k) xa += m.Width(st.text[k]);
    int xb = xa;
    for (size_t k = a; k < b; ++k) xb += m.Width(st.text[k]);
    DrawRun(dc, m, st.text, from, a, x, y);
    // The selected run gets a highlight fill. It is drawn with a transparent background in
    // highlight text colour, and both settings are restored for the last run.
    if (b > a) {
      FillWithColor(dc, RECT{xa, y, xb, y + st.lineHeight}, GetSysColor(COLOR_HIGHLIGHT));
      const int mode = SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      DrawRun(dc, m, st.text, a, b, xa, y);
      SetTextColor(dc, textColor);
      SetBkMode(dc, mode);
    }
    DrawRun(dc, m, st.text, b, to, xb, y);
  }
  if (st.focused) {
    const size_t li = LineOf(st, st.caret);
    if (!multi || (li >= first && li < first + count)) {
      const Line& line = st.lines[li];
      const int x =
          area.left - st.scrollX + LineOffset(hwnd, st, m, line) + XOf(st, m, line, st.caret);
      const int y = area.top + static_cast<int>(li - first) * st.lineHeight;
      FillWithColor(dc, RECT{x, y, x + 1, y + st.lineHeight}, textColor);
    }
  }
}

// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH: the field keeps its own text.
LRESULT TextMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, EditState& st) {
  switch (msg) {
    // WM_SETTEXT does not go through ReplaceSelection: the limit and the one-line cut are not
    // applied, and no EN_CHANGE is sent. DefWindowProcW also keeps the window's own title text in
    // step.
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      st.text = text != nullptr ? text : L"";
      st.anchor = st.caret = 0;
      st.scrollX = 0;
      st.firstLine = 0;
      st.modified = false;
      DefWindowProcW(hwnd, msg, wParam, lParam);
      Changed(hwnd, st);
      NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      // wParam is the buffer size in characters, including the terminator. Example: a 10-character
      // text and wParam 5 copy 4 characters and a NUL, and return 4.
      const size_t n = std::min<size_t>(st.text.size(), std::min<WPARAM>(wParam, 0x7FFFFFFF) - 1);
      std::copy_n(st.text.data(), n, buffer);
      buffer[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(st.text.size());
    default:
      return 0;
  }
}

// The left button places the caret and drags a selection; the wheel scrolls.
LRESULT MouseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, EditState& st) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Focus comes first, so WM_SETFOCUS has run before the caret is placed.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      EditState* stp = StateOf<EditState>(hwnd);  // focusing may have destroyed the field
      if (stp == nullptr) return 0;
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      size_t pos;
      {
        Measure m(hwnd, *stp);
        pos = PosAtPoint(hwnd, *stp, m, pt);
      }
      if (msg == WM_LBUTTONDBLCLK) {
        // The word under the pointer.
        const std::wstring& t = stp->text;
        size_t a = pos;
        size_t b = pos;
        while (a > 0 && IsWordChar(t[a - 1])) --a;
        while (b < t.size() && IsWordChar(t[b])) ++b;
        SetSelection(hwnd, *stp, a, b);
        return 0;
      }
      // Shift comes either from the message flags or from the key state.
      const bool extend = (wParam & MK_SHIFT) != 0 || GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
      MoveCaret(hwnd, *stp, pos, extend);
      SetCapture(hwnd);
      // Dragging is tracked only if the capture was actually obtained.
      stp->selecting = GetCapture() == hwnd;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st.selecting && GetCapture() == hwnd) {
        size_t pos;
        {
          Measure m(hwnd, st);
          pos = PosAtPoint(hwnd, st, m, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        MoveCaret(hwnd, st, pos, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st.selecting) {
        st.selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    // Losing the capture to another window ends the drag without a button-up.
    case WM_CAPTURECHANGED:
      st.selecting = false;
      return 0;
    case WM_MOUSEWHEEL:
      if (IsMultiLine(hwnd)) {
        // Three lines per 120-unit notch. Integer division drops smaller deltas: 60 gives 0, and
        // -240 gives -6, moving six lines down. The result is clamped to [0, last line].
        const int steps = static_cast<short>(HIWORD(wParam)) / 120 * 3;
        const long long next = static_cast<long long>(st.firstLine) - steps;
        const size_t last = st.lines.empty() ? 0 : st.lines.size() - 1;
        st.firstLine =
            static_cast<size_t>(std::clamp<long long>(next, 0, static_cast<long long>(last)));
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    default:
      return 0;
  }
}

// Getting, setting and replacing the selection.
LRESULT SelectionMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, EditState& st) {
  switch (msg) {
    case EM_GETSEL: {
      const auto start = static_cast<DWORD>(SelStart(st));
      const auto end = static_cast<DWORD>(SelEnd(st));
      // Full positions go through the optional pointers. The return value packs both into 16-bit
      // halves, each capped at 0xFFFF.
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = end;
      return MAKELONG(static_cast<WORD>(std::min<DWORD>(start, 0xFFFF)),
                      static_cast<WORD>(std::min<DWORD>(end, 0xFFFF)));
    }
    case EM_SETSEL: {
      // -1 as start removes the selection; -1 as end (or beyond the text) means the end.
      const auto start = static_cast<long long>(static_cast<int>(wParam));
      const auto end = static_cast<long long>(static_cast<int>(lParam));
      const size_t n = st.text.size();
      auto clampPos = [n](long long v) { return v < 0 ? n : std::min(static_cast<size_t>(v), n); };
      if (start < 0) {
        SetSelection(hwnd, st, st.caret, st.caret);
      } else {
        SetSelection(hwnd, st, clampPos(start), clampPos(end));
      }
      Measure m(hwnd, st);
      ScrollToCaret(hwnd, st, m);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // wParam is ignored, and the replacement always notifies the parent.
      ReplaceSelection(hwnd, st, text != nullptr ? text : L"", true);
      return 0;
    }
    case EM_SCROLLCARET: {
      Measure m(hwnd, st);
      ScrollToCaret(hwnd, st, m);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    default:
      return 0;
  }
}

// The lines of the field and its formatting rectangle.
LRESULT LineMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, EditState& st) {
  switch (msg) {
    case EM_GETLINECOUNT:
    case EM_LINEFROMCHAR:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_GETFIRSTVISIBLELINE: {
      Measure m(hwnd, st);
      EnsureLayout(hwnd, st, m);
      const size_t count = st.lines.size();
      if (msg == EM_GETLINECOUNT) return static_cast<LRESULT>(count);
      if (msg == EM_GETFIRSTVISIBLELINE)
        return IsMultiLine(hwnd) ? static_cast<LRESULT>(st.firstLine) : 0;
      // Sign-extended so that -1 means the caret's position or line.
      const auto arg = static_cast<long long>(static_cast<LONG_PTR>(wParam));
      if (msg == EM_LINEFROMCHAR) {
        const size_t pos = arg < 0 ? st.caret : std::min(static_cast<size_t>(arg), st.text.size());
        return static_cast<LRESULT>(LineOf(st, pos));
      }
      if (msg == EM_LINEINDEX) {
        const size_t line = arg < 0 ? LineOf(st, st.caret) : static_cast<size_t>(arg);
        // A line index past the last line gives -1.
        return line < count ? static_cast<LRESULT>(st.lines[line].start) : -1;
      }
      // EM_LINELENGTH gives the length of the line holding the given character, without its break
      // characters.
      const size_t pos = arg < 0 ? st.caret : std::min(static_cast<size_t>(arg), st.text.size());
      const Line& line = st.lines[LineOf(st, pos)];
      return static_cast<LRESULT>(line.end - line.start);
    }
    case EM_GETRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = TextArea(hwnd);
      return 0;
    default:
      return 0;
  }
}

// Read-only, modified and the text limit.
LRESULT StateMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, EditState& st) {
  switch (msg) {
    // Only the style bit changes. IsReadOnly reads the style each time, and the repaint is needed
    // because Paint then asks the parent with WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT.
    case EM_SETREADONLY: {
      const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
      SetWindowLongW(hwnd, GWL_STYLE,
                     wParam != 0 ? (style | static_cast<LONG>(ES_READONLY))
                                 : (style & ~static_cast<LONG>(ES_READONLY)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETMODIFY:
      return st.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      st.modified = wParam != 0;
      return 0;
    case EM_LIMITTEXT:
      // Lowering the limit leaves longer existing text as it is. Only later insertions are cut.
      st.limit = wParam == 0 ? kDefaultLimit : static_cast<size_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(std::min<size_t>(st.limit, 0x7FFFFFFE));
    default:
      return 0;
  }
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Copies the creation text into the state unless it is null or an integer resource id.
  const auto takeText = [](EditState& st, const CREATESTRUCTW* cs) {
    if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
      st.text = cs->lpszName;
  };
  // When ManageState reports the message as handled, its result is returned as is.
  if (LRESULT result; ManageState<EditState>(hwnd, msg, wParam, lParam, &result, takeText))
    return result;
  EditState* stp = StateOf<EditState>(hwnd);
  if (stp == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  EditState& st = *stp;
  switch (msg) {
    case WM_GETDLGCODE: {
      // DLGC_HASSETSEL lets the dialog manager select the text on tab focus.
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // A writable multi-line field with ES_WANTRETURN takes Enter for a new line.
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      if (m != nullptr && m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
          (StyleOf(hwnd) & (ES_MULTILINE | ES_WANTRETURN | ES_READONLY)) ==
              (ES_MULTILINE | ES_WANTRETURN)) {
        code |= DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return TextMessage(hwnd, msg, wParam, lParam, st);
    case WM_SETFONT:
      // lParam is the redraw flag. The layout is rebuilt lazily either way.
      st.font = reinterpret_cast<HFONT>(wParam);
      st.dirty = true;
      if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st.font);
    case WM_SIZE:
      // Wrapping and VisibleLines depend on the client size.
      st.dirty = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills with the parent's brush
    case WM_PAINT:
    case WM_PRINTCLIENT:
      Paint(hwnd, msg == WM_PRINTCLIENT ? wParam : 0);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      // The repaint shows or hides the caret and, without ES_NOHIDESEL, the selection.
      st.focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st.focused = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_MOUSEWHEEL:
      return MouseMessage(hwnd, msg, wParam, lParam, st);
    case WM_KEYDOWN:
      if (KeyDown(hwnd, st, wParam)) return 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR:
      Char(hwnd, st, static_cast<wchar_t>(wParam));
      return 0;
    case WM_COPY:
      Copy(st);
      return 0;
    case WM_CUT:
      Cut(hwnd, st);
      return 0;
    case WM_PASTE:
      Paste(hwnd, st);
      return 0;
    case WM_CLEAR:
      // Deletes the selection without copying it.
      if (!IsReadOnly(hwnd)) ReplaceSelection(hwnd, st, L"", true);
      return 0;
    case EM_GETSEL:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_SCROLLCARET:
      return SelectionMessage(hwnd, msg, wParam, lParam, st);
    case EM_GETLINECOUNT:
    case EM_LINEFROMCHAR:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_GETFIRSTVISIBLELINE:
    case EM_GETRECT:
      return LineMessage(hwnd, msg, wParam, lParam, st);
    case EM_SETREADONLY:
    case EM_GETMODIFY:
    case EM_SETMODIFY:
    case EM_LIMITTEXT:
    case EM_GETLIMITTEXT:
      return StateMessage(hwnd, msg, wParam, lParam, st);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace quenmoor::win::controls
