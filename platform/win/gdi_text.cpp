// Fonts and text with Pango. A font's face name goes to fontconfig unchanged; sizes are in
// pixels at a fixed 96 dpi with hinting off, so text measures and renders the same on every
// machine that has the same faces. Text is placed the classic way: by cells of tmHeight
// pixels, with the baseline tmAscent below the cell's top.
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/owners/glib_owners.h"
#include "platform/text/wide_text.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {
namespace gdi {

// The realized form of a LOGFONTW: the Pango description used for every layout, the underline and
// strike-out flags that Layout turns into attributes, and the TEXTMETRICW computed once by
// BuildFont. It owns the description, so copying is deleted. Instances are shared through the
// shared_ptr that CurrentFont caches on the font object.
struct FontData {
  PangoFontDescription* description = nullptr;
  bool antialias = true;
  bool underline = false;
  bool strikeOut = false;
  TEXTMETRICW metrics{};

  FontData() = default;
  FontData(const FontData&) = delete;
  FontData& operator=(const FontData&) = delete;
  ~FontData() {
    if (description != nullptr) pango_font_description_free(description);
  }
};

namespace {

constexpr double kDpi = 96.0;
constexpr int kDefaultCellHeight = 16;  // lfHeight 0
constexpr int kMaxPixelHeight = 4096;   // beyond this a glyph cache would eat memory for nothing

// One Pango context per anti-aliasing mode, on a font map of our own, so that the desktop's
// font settings (hinting, sub-pixel order, dpi) cannot change what the program draws.
PangoContext* Context(bool antialias) {
  // Slot 1 holds the anti-aliased context and slot 0 the other. Each is created on its first
  // request and kept for the life of the process. Both share the one font map built below.
  static PangoContext* contexts[2] = {nullptr, nullptr};
  PangoContext*& context = contexts[antialias ? 1 : 0];
  if (context != nullptr) return context;
  // The static initializer runs once, so both contexts measure against the same map at kDpi.
  static PangoFontMap* map = [] {
    PangoFontMap* m = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), kDpi);
    return m;
  }();
  context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options,
                                   antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // With hinting and metric hinting off, glyph shapes and advances are not snapped to whole
  // pixels. Widths then depend only on the face and size.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, kDpi);
  // A fixed language keeps Pango's font choice for each script from following the process locale.
  pango_context_set_language(context, pango_language_from_string("en"));
  return context;
}

// Pango needs valid UTF-8: code points that have none (surrogates, values past U+10FFFF) and
// zeros become U+FFFD.
std::string Utf8(const std::wstring& text) {
  std::wstring clean = text;
  for (wchar_t& c : clean) {
    const auto v = static_cast<unsigned long>(c);
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) c = L'\xFFFD';
  }
  return BytesFromWide(clean);
}

std::string FaceName(const LOGFONTW& font) {
  std::wstring face;
  // Reads at most LF_FACESIZE units and stops at the first zero, so a face name with no terminator
  // is still bounded.
  for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i] != 0; ++i) face += font.lfFaceName[i];
  if (face.empty()) return "Sans";
  // The classic dialog faces do not exist here, and the generic sans face is far wider: text
  // sized for them would be cut off. Liberation Sans has Arial's widths, close to theirs.
  if (detail::SameName(face, L"MS Sans Serif") || detail::SameName(face, L"MS Shell Dlg") ||
      detail::SameName(face, L"MS Shell Dlg 2") ||
      detail::SameName(face, L"Microsoft Sans Serif")) {
    // Pango reads a comma-separated family list, and fontconfig uses the first family installed.
    // For example, "MS Shell Dlg" becomes "MS Shell Dlg,Liberation Sans,Arimo,Arial,sans-serif".
    return Utf8(face) + ",Liberation Sans,Arimo,Arial,sans-serif";
  }
  return Utf8(face);
}

struct PixelMetrics {
  double ascent = 0, descent = 0, height = 0, averageWidth = 0, maxWidth = 0;
};

// Ascent, descent, line height and average width come from Pango's font metrics, converted from
// Pango units to pixels. The widest advance comes from the cairo scaled font's extents. If the
// font cannot be loaded, maxWidth stays 0.
PixelMetrics Measure(PangoContext* context, const PangoFontDescription* description) {
  PixelMetrics m;
  PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
  m.ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
  m.descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
  m.height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
  m.averageWidth = pango_font_metrics_get_approximate_char_width(metrics) / double(PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  if (const ObjectRef<PangoFont> font{pango_context_load_font(context, description)}) {
    if (cairo_scaled_font_t* scaled =
            pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font.get()))) {
      cairo_font_extents_t extents;
      cairo_scaled_font_extents(scaled, &extents);
      m.maxWidth = extents.max_x_advance;
    }
  }
  return m;
}

LONG Round(double v) {
  return static_cast<LONG>(std::lround(v));
}

// Sizes the font and fills its TEXTMETRICW. A negative lfHeight is used as the em size directly. A
// positive one (and 0, which means 16) is the cell height, reached by measuring once and
// rescaling.
std::shared_ptr<FontData> BuildFont(const LOGFONTW& font) {
  auto data = std::make_shared<FontData>();
  data->antialias = font.lfQuality != NONANTIALIASED_QUALITY;
  data->underline = font.lfUnderline != 0;
  data->strikeOut = font.lfStrikeOut != 0;
  PangoContext* context = Context(data->antialias);
  PangoFontDescription* d = pango_font_description_new();
  data->description = d;
  const std::string family = FaceName(font);
  pango_font_description_set_family(d, family.c_str());
  // FW_DONTCARE becomes FW_NORMAL. The clamped value is passed straight through as a PangoWeight,
  // which uses the same numeric scale (400 normal, 700 bold).
  const LONG weight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : font.lfWeight;
  pango_font_description_set_weight(d,
                                    static_cast<PangoWeight>(std::clamp<LONG>(weight, 100, 1000)));
  pango_font_description_set_style(d, font.lfItalic != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

  // Negative heights ask for the em size, positive ones for the cell (ascent + descent).
  const long long requested = font.lfHeight == 0 ? kDefaultCellHeight : font.lfHeight;
  const bool cell = requested > 0;
  // The absolute value is clamped to 1..kMaxPixelHeight. For example, lfHeight -13 gives an em of
  // 13 pixels, with no second measurement.
  const double pixels = static_cast<double>(
      std::clamp<long long>(requested < 0 ? -requested : requested, 1, kMaxPixelHeight));
  double em = pixels;
  pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
  PixelMetrics m = Measure(context, d);
  // Scales the em so that ascent plus descent equals the requested cell. For example, a 16-pixel
  // cell that first measures 18.6 gives em = 16*16/18.6 ≈ 13.76, and that size is measured again.
  // The > 0 test avoids dividing by zero.
  if (cell && m.ascent + m.descent > 0) {
    em = pixels * pixels / (m.ascent + m.descent);
    pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
    m = Measure(context, d);
  }

  TEXTMETRICW& tm = data->metrics;
  tm.tmAscent = Round(m.ascent);
  // Rounded up: a descender's anti-aliased last row stays inside the cell.
  tm.tmDescent = cell ? static_cast<LONG>(pixels) - tm.tmAscent
                      : static_cast<LONG>(std::ceil(m.descent - 0.01));
  // In the cell case this is exactly `pixels`, because the descent was derived as pixels minus the
  // ascent.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // The part of the cell above the em, never negative. In the example above, 16 - round(13.76) =
  // 2.
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - Round(em));
  // The extra spacing Pango puts between lines beyond ascent plus descent.
  tm.tmExternalLeading = std::max<LONG>(0, Round(m.height - m.ascent - m.descent));
  tm.tmAveCharWidth = std::max<LONG>(1, Round(m.averageWidth));
  // Raised to at least the average width, which also covers a maxWidth of 0 when the scaled font
  // was unavailable.
  tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, static_cast<LONG>(std::ceil(m.maxWidth)));
  tm.tmWeight = weight;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  // Fixed values, not read from the face's actual coverage.
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0xFFFD;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = font.lfItalic;
  tm.tmUnderlined = font.lfUnderline;
  tm.tmStruckOut = font.lfStrikeOut;
  // The family bits in the high nibble come from the LOGFONTW; the low bits are replaced by a
  // fixed value.
  tm.tmPitchAndFamily = static_cast<BYTE>((font.lfPitchAndFamily & 0xF0) | 0x06);  // outline
  // DEFAULT_CHARSET is reported as ANSI_CHARSET; any other charset is passed through.
  tm.tmCharSet = font.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font.lfCharSet;
  return data;
}

// Uses the DC's selected font, or the stock SYSTEM_FONT if that handle is not found. The FontData
// is built on first use and cached on the Object, so later calls reuse the same metrics. Returns
// null only when neither font is found.
FontData* CurrentFont(const DeviceContext& dc) {
  Object* font = FindObject(dc.state.font, OBJ_FONT);
  if (font == nullptr) font = FindObject(StockObject(SYSTEM_FONT), OBJ_FONT);
  if (font == nullptr) return nullptr;
  if (!font->fontData) font->fontData = BuildFont(font->font);
  return font->fontData.get();
}

// The UTF-8 byte count for one code point, chosen by range. For example, U+00E9 takes 2 bytes and
// U+20AC takes 3. DrawTextW uses it to turn character positions into the byte offsets that Pango
// attributes need.
std::size_t Utf8Length(wchar_t c) {
  const auto v = static_cast<unsigned long>(c);
  if (v < 0x80) return 1;
  if (v < 0x800) return 2;
  if (v < 0x10000) return 3;
  return 4;
}

// A Pango layout for one piece of text in one font. Underline and strike-out attributes without a
// range cover the whole text. `marks` is read in pairs as [start, end) byte ranges to underline,
// and an unpaired last entry is ignored.
struct Layout {
  ObjectRef<PangoLayout> layout;
  Layout(const FontData& font, const std::string& text, const std::vector<std::size_t>& marks) {
    layout.reset(pango_layout_new(Context(font.antialias)));
    pango_layout_set_font_description(layout, font.description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoAttrList* attributes = pango_attr_list_new();
    if (font.underline)
      pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    for (std::size_t i = 0; i + 1 < marks.size(); i += 2) {  // underlined prefix characters
      PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      a->start_index = static_cast<guint>(marks[i]);
      a->end_index = static_cast<guint>(marks[i + 1]);
      pango_attr_list_insert(attributes, a);
    }
    pango_layout_set_attributes(layout, attributes);
    // pango_layout_set_attributes takes its own reference to the list, so releasing the local one
    // here leaves the attributes in place.
    pango_attr_list_unref(attributes);
  }
};

// Uses the logical width, not the ink width, rounded up to whole pixels. For example, 10.25 pixels
// (10496 units at PANGO_SCALE 1024) gives 11.
LONG LineWidth(PangoLayoutLine* line) {
  PangoRectangle logical;
  pango_layout_line_get_extents(line, nullptr, &logical);
  return static_cast<LONG>((logical.width + PANGO_SCALE - 1) / PANGO_SCALE);
}

LONG SingleLineWidth(const FontData& font, const std::string& text) {
  Layout layout(font, text, {});
  pango_layout_set_single_paragraph_mode(layout.layout, TRUE);
  return LineWidth(pango_layout_get_line_readonly(layout.layout, 0));
}

std::wstring WideText(LPCWSTR text, int count) {
  // A null text or a count of 0 or less gives an empty string. Otherwise exactly `count` units are
  // copied, embedded zeros included.
  if (text == nullptr || count <= 0) return {};
  return std::wstring(text, static_cast<std::size_t>(count));
}

// Draws one line with its cell's top left at (x, top) in the current user space of `cr`,
// after filling the cell with the background colour in OPAQUE mode.
void ShowLine(cairo_t* cr, const DeviceContext& dc, const FontData& font, PangoLayoutLine* line,
              double x, double top, LONG width) {
  if (dc.state.bkMode == OPAQUE && width > 0) {
    SetSourceColor(cr, dc.state.bkColor);
    // The background covers the advance width by the full cell height, measured from the cell top,
    // regardless of where the ink falls.
    cairo_rectangle(cr, x, top, width, font.metrics.tmHeight);
    cairo_fill(cr);
  }
  SetSourceColor(cr, dc.state.textColor);
  // pango_cairo_show_layout_line puts the line's baseline at the current point, so the baseline is
  // placed tmAscent below the cell top.
  cairo_move_to(cr, x, top + font.metrics.tmAscent);
  pango_cairo_show_layout_line(cr, line);
}

// Both coordinates must lie strictly within ±2^22. Callers skip drawing outside this range instead
// of passing such values to cairo.
bool Reachable(long long x, long long y) {
  constexpr long long kLimit = 1LL << 22;  // cairo's fixed-point coordinates end near here
  return std::llabs(x) < kLimit && std::llabs(y) < kLimit;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// Copies the cached metrics. Returns FALSE for an unknown DC, a null output or a DC with no usable
// font.
BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || metrics == nullptr) return FALSE;
  FontData* font = CurrentFont(*dc);
  if (font == nullptr) return FALSE;
  *metrics = font->metrics;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, SIZE* size) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  FontData* font = CurrentFont(*dc);
  if (font == nullptr) return FALSE;
  const std::wstring wide = WideText(text, count);
  // An empty text gives a width of 0 without building a layout. The height is always the cell
  // height, even for empty text.
  size->cx = wide.empty() ? 0 : SingleLineWidth(*font, Utf8(wide));
  size->cy = font->metrics.tmHeight;
  return TRUE;
}

BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int count) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  FontData* font = CurrentFont(*dc);
  if (font == nullptr) return FALSE;
  const UINT align = dc->state.textAlign;
  POINT reference{x, y};
  // With TA_UPDATECP, the x and y arguments are ignored and the DC's current position is used
  // instead.
  if ((align & TA_UPDATECP) != 0) reference = dc->state.position;
  Layout layout(*font, Utf8(WideText(text, count)), {});
  pango_layout_set_single_paragraph_mode(layout.layout, TRUE);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout.layout, 0);
  const LONG width = count == 0 ? 0 : LineWidth(line);

  // The cell's top left relative to the reference point.
  long long dx = 0;
  // TA_CENTER includes TA_RIGHT's bit, and TA_BASELINE includes TA_BOTTOM's, so the wider value
  // must be tested first. For example, a centred width of 41 gives dx = -20.
  if ((align & TA_CENTER) == TA_CENTER)
    dx = -(width / 2);
  else if ((align & TA_RIGHT) == TA_RIGHT)
    dx = -width;
  long long dy = 0;
  if ((align & TA_BASELINE) == TA_BASELINE)
    dy = -font->metrics.tmAscent;
  else if ((align & TA_BOTTOM) == TA_BOTTOM)
    dy = -font->metrics.tmHeight;
  // The current position moves by the text width: right for left alignment, left for right
  // alignment, and not at all when centred. This happens before any drawing, so text that is empty
  // or out of range still moves it.
  if ((align & TA_UPDATECP) != 0) {
    if ((align & TA_CENTER) == TA_CENTER) {
      // the current position stays
    } else if ((align & TA_RIGHT) == TA_RIGHT) {
      dc->state.position.x =
          static_cast<LONG>(ClampCoord(static_cast<long long>(reference.x) - width));
    } else {
      dc->state.position.x =
          static_cast<LONG>(ClampCoord(static_cast<long long>(reference.x) + width));
    }
  }
  if (count == 0) return TRUE;

  const long long sx = SurfaceX(*dc, reference.x), sy = SurfaceY(*dc, reference.y);
  if (!Reachable(sx, sy)) return TRUE;
  const CairoContext cr = BeginDraw(*dc);
  if (cr == nullptr) return TRUE;
  // Translating to the reference point first means escapement rotates the text about that point,
  // and dx and dy are applied in the rotated frame.
  cairo_translate(cr, static_cast<double>(sx), static_cast<double>(sy));
  // Escapement is read only from the DC's own selected font; the SYSTEM_FONT fallback in
  // CurrentFont is never rotated.
  if (Object* object = FindObject(dc->state.font, OBJ_FONT);
      object && object->font.lfEscapement != 0) {
    // Cairo's y axis points down, so the angle is negated to turn the text anticlockwise on
    // screen. For example, 900 becomes -π/2.
    cairo_rotate(cr,
                 -object->font.lfEscapement * M_PI / 1800.0);  // tenths of a degree, anticlockwise
  }
  ShowLine(cr, *dc, *font, line, static_cast<double>(dx), static_cast<double>(dy), width);
  return TRUE;
}

int DrawTextW(HDC handle, LPCWSTR text, int count, RECT* rect, UINT format) {
  DeviceContext* dc = FindDC(handle);
  // A negative count later means the text is zero-terminated and is measured with wcslen.
  if (dc == nullptr || rect == nullptr || (text == nullptr && count != 0)) return 0;
  FontData* font = CurrentFont(*dc);
  if (font == nullptr) return 0;
  if (count < 0) count = static_cast<int>(std::wcslen(text));

  // Prefixes: "&x" underlines x, "&&" is one ampersand, a lone "&" at the end is dropped.
  std::wstring shown;
  std::vector<std::size_t> marks;  // byte ranges of the underlined characters
  std::size_t bytes = 0;
  // Builds the shown text and the underline ranges together, so the byte offsets index the same
  // string that Layout receives. For example, "&File" shows "File" with marks {0, 1}, "a&&b" shows
  // "a&b" with no marks, and with DT_HIDEPREFIX "&File" shows "File" with no marks.
  for (int i = 0; i < count; ++i) {
    wchar_t c = text[i];
    bool underline = false;
    if (c == L'&' && (format & DT_NOPREFIX) == 0) {
      if (i + 1 >= count) break;
      c = text[++i];
      underline = c != L'&' && (format & DT_HIDEPREFIX) == 0;
    }
    if (underline) {
      marks.push_back(bytes);
      marks.push_back(bytes + Utf8Length(c));
    }
    bytes += Utf8Length(c);
    shown += c;
  }

  const bool single = (format & DT_SINGLELINE) != 0;
  const long long rectWidth = static_cast<long long>(rect->right) - rect->left;
  Layout layout(*font, Utf8(shown), marks);
  PangoLayout* pl = layout.layout;
  if (single) {
    pango_layout_set_single_paragraph_mode(pl, TRUE);
    // Ellipsis applies only to single-line text and only when the rectangle has a positive width.
    // The width is capped at 2^20 pixels so that multiplying by PANGO_SCALE (1024) still fits in
    // an int.
    if ((format & DT_END_ELLIPSIS) != 0 && rectWidth > 0) {
      pango_layout_set_width(
          pl, static_cast<int>(std::min<long long>(rectWidth, 1 << 20) * PANGO_SCALE));
      pango_layout_set_ellipsize(pl, PANGO_ELLIPSIZE_END);
    }
  } else if ((format & DT_WORDBREAK) != 0) {
    // A width of zero or less is raised to 1 pixel, so text then breaks after every word. Without
    // DT_WORDBREAK or DT_SINGLELINE, no width is set and only explicit line breaks start new
    // lines.
    pango_layout_set_width(
        pl, static_cast<int>(std::clamp<long long>(rectWidth, 1, 1 << 20) * PANGO_SCALE));
    pango_layout_set_wrap(pl, PANGO_WRAP_WORD);  // words are never split, as classic
  }

  const int lines = pango_layout_get_line_count(pl);
  LONG lineHeight = font->metrics.tmHeight;
  if ((format & DT_EXTERNALLEADING) != 0) lineHeight += font->metrics.tmExternalLeading;
  const long long height = static_cast<long long>(lines) * lineHeight;
  std::vector<LONG> widths;
  LONG widest = 0;
  for (int i = 0; i < lines; ++i) {
    // Pango leaves the spaces a wrapped line was broken after out of its width, as classic.
    widths.push_back(shown.empty() ? 0 : LineWidth(pango_layout_get_line_readonly(pl, i)));
    widest = std::max(widest, widths.back());
  }

  long long top = rect->top;
  if (single && (format & DT_VCENTER) != 0) {
    // Vertical placement applies only to single-line text. For example, a rectangle from 0 to 30
    // with a 16-pixel line gives top = 7.
    top = (static_cast<long long>(rect->top) + rect->bottom - height) / 2;
  } else if (single && (format & DT_BOTTOM) != 0) {
    top = rect->bottom - height;
  }
  // With DT_VCENTER or DT_BOTTOM, the result is the distance from rect->top to the bottom of the
  // text (7 + 16 = 23 in the example above). Otherwise it is the text's height.
  const long long bottom =
      single && (format & (DT_VCENTER | DT_BOTTOM)) != 0 ? top - rect->top + height : height;
  const int result = static_cast<int>(std::clamp<long long>(bottom, INT_MIN, INT_MAX));

  // Only right and bottom change, and nothing is drawn.
  if ((format & DT_CALCRECT) != 0) {
    rect->right = static_cast<LONG>(ClampCoord(static_cast<long long>(rect->left) + widest));
    rect->bottom = static_cast<LONG>(ClampCoord(static_cast<long long>(rect->top) + height));
    return result;
  }
  if (shown.empty()) return result;

  // Drawing happens in surface pixels; the clip rectangle is cut to the DC's clip first, so
  // that a rectangle of any size reaches cairo as a small one.
  const long long ox = SurfaceX(*dc, 0), oy = SurfaceY(*dc, 0);
  Box area = Bounds(dc->state.clip);
  if ((format & DT_NOCLIP) == 0) {
    area =
        Intersect(area, Box{ox + rect->left, oy + rect->top, ox + rect->right, oy + rect->bottom});
  }
  // Returns the height without drawing when nothing of the text could be visible.
  if (area.Empty()) return result;
  const CairoContext cr = BeginDraw(*dc);
  if (cr == nullptr) return result;
  cairo_rectangle(cr, static_cast<double>(area.left), static_cast<double>(area.top),
                  static_cast<double>(area.right - area.left),
                  static_cast<double>(area.bottom - area.top));
  cairo_clip(cr);
  for (int i = 0; i < lines; ++i) {
    long long x = rect->left;
    // Each line is aligned by its own width, and DT_CENTER is tested before DT_RIGHT. For example,
    // left 0, right 100 and width 41 give x = 29.
    if ((format & DT_CENTER) != 0) {
      x = (static_cast<long long>(rect->left) + rect->right - widths[i]) / 2;
    } else if ((format & DT_RIGHT) != 0) {
      x = static_cast<long long>(rect->right) - widths[i];
    }
    const long long y = top + static_cast<long long>(i) * lineHeight;
    // A line whose origin lies outside cairo's range is skipped, while the other lines are still
    // drawn.
    if (!Reachable(ox + x, oy + y)) continue;
    ShowLine(cr, *dc, *font, pango_layout_get_line_readonly(pl, i), static_cast<double>(ox + x),
             static_cast<double>(oy + y), widths[i]);
  }
  return result;
}

}  // namespace quenmoor::win
