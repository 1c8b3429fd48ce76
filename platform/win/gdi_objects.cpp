// GDI objects: the handle table, stock objects, creation, description, selection and deletion;
// region arithmetic; MulDiv.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_surface.h"

namespace quenmoor::win {
namespace gdi {

namespace {

// Handle values are never reused, so a deleted handle can never find a newer object. Objects
// and device contexts share one sequence, so neither kind can be mistaken for the other.
std::uintptr_t NextHandleValue() {
  // The first value handed out is 0x1004, and every value is a multiple of 4.
  static std::uintptr_t next = 0x1000;
  next += 4;
  return next;
}

std::unordered_map<std::uintptr_t, std::unique_ptr<Object>>& Objects() {
  // The table is allocated with new and never deleted, so lookups made from destructors of other
  // static objects still find it.
  static auto* table = new std::unordered_map<std::uintptr_t, std::unique_ptr<Object>>();
  return *table;
}

std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>>& Contexts() {
  // Kept alive for the whole run, like the object table.
  static auto* table = new std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>>();
  return *table;
}

std::uintptr_t Key(const void* handle) {
  // The handle's numeric value is the key; a handle is never dereferenced.
  return reinterpret_cast<std::uintptr_t>(handle);
}

// Only the LOGFONTW is stored here, and fontData is left empty.
std::unique_ptr<Object> MakeFont(const LOGFONTW& font) {
  auto object = std::make_unique<Object>();
  object->type = OBJ_FONT;
  object->font = font;
  return object;
}

LOGFONTW StockFont(LONG height, LONG weight, const wchar_t* face) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters. The rest of the value-initialised array stays zero,
  // so the name is always terminated.
  for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) font.lfFaceName[i] = face[i];
  return font;
}

// Builds the stock object for index. An unlisted index gives null, which StockObject does not
// cache. The two lambdas fill in a brush or a pen, and stock pens are 1 pixel wide.
std::unique_ptr<Object> MakeStock(int index) {
  auto object = std::make_unique<Object>();
  auto brush = [&](COLORREF color, UINT style) {
    object->type = OBJ_BRUSH;
    object->brush = LOGBRUSH{style, color, 0};
  };
  auto pen = [&](int style, COLORREF color) {
    object->type = OBJ_PEN;
    object->pen = LOGPEN{static_cast<UINT>(style), POINT{1, 0}, color};
  };
  switch (index) {
    case WHITE_BRUSH:
      brush(RGB(255, 255, 255), BS_SOLID);
      break;
    case LTGRAY_BRUSH:
      brush(RGB(192, 192, 192), BS_SOLID);
      break;
    case GRAY_BRUSH:
      brush(RGB(128, 128, 128), BS_SOLID);
      break;
    case DKGRAY_BRUSH:
      brush(RGB(64, 64, 64), BS_SOLID);
      break;
    case BLACK_BRUSH:
      brush(RGB(0, 0, 0), BS_SOLID);
      break;
    case NULL_BRUSH:
      brush(0, BS_NULL);
      break;
    case WHITE_PEN:
      pen(PS_SOLID, RGB(255, 255, 255));
      break;
    case BLACK_PEN:
      pen(PS_SOLID, RGB(0, 0, 0));
      break;
    case NULL_PEN:
      pen(PS_NULL, 0);
      break;
    case SYSTEM_FONT:
      // The font cases replace the whole object with a new one from MakeFont.
      object = MakeFont(StockFont(16, FW_BOLD, L"System"));
      break;
    case DEFAULT_GUI_FONT:
      object = MakeFont(StockFont(-11, FW_NORMAL, L"MS Shell Dlg"));
      break;
    case kStockBitmap:
      object->type = OBJ_BITMAP;
      // A 1 x 1 RGB24 image surface at cairo's default scale of 1.
      object->bitmap.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
      break;
    default:
      return nullptr;
  }
  // The stock flag makes DeleteObject succeed without removing the object, and lets SelectObject
  // place the stock bitmap in several memory DCs.
  object->stock = true;
  return object;
}

// Changes the selection count; null, stale or unknown handles are ignored.
void Adjust(HGDIOBJ handle, int delta) {
  if (Object* object = FindObject(handle)) object->selections += delta;
}

}  // namespace

long long ClampCoord(long long v) {
  // Example: 1 << 28 becomes 1 << 27, and -(1 << 30) becomes -(1 << 27).
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

Object* FindObject(HGDIOBJ handle) {
  auto& table = Objects();
  auto it = table.find(Key(handle));
  return it == table.end() ? nullptr : it->second.get();
}

Object* FindObject(HGDIOBJ handle, DWORD type) {
  Object* object = FindObject(handle);
  // A handle of another type finds nothing, so a pen passed where a brush is expected acts like a
  // null handle.
  return object != nullptr && object->type == type ? object : nullptr;
}

HGDIOBJ AddObject(std::unique_ptr<Object> object) {
  // A null object yields a null handle and uses up no handle value.
  if (!object) return nullptr;
  const std::uintptr_t value = NextHandleValue();
  Objects().emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

HGDIOBJ StockObject(int index) {
  // Never destroyed, like the tables: destructors of static objects may still ask for them.
  static auto* made = new std::unordered_map<int, HGDIOBJ>();
  // Each index is made once and then served from the cache, so repeated calls return the same
  // handle.
  auto it = made->find(index);
  if (it != made->end()) return it->second;
  HGDIOBJ handle = AddObject(MakeStock(index));
  if (handle != nullptr) made->emplace(index, handle);
  return handle;
}

DeviceContext* FindDC(HDC dc) {
  auto& table = Contexts();
  auto it = table.find(Key(dc));
  return it == table.end() ? nullptr : it->second.get();
}

HDC AddDC(std::unique_ptr<DeviceContext> dc) {
  // The DC's initial pen, brush, font and bitmap count as selected, so DeleteObject refuses them
  // while the DC exists.
  HoldState(dc->state);
  Adjust(dc->bitmap, +1);
  const std::uintptr_t value = NextHandleValue();
  Contexts().emplace(value, std::move(dc));
  return reinterpret_cast<HDC>(value);
}

// HoldState and ReleaseState must be paired for the same state. Otherwise counts drift, leaving
// objects undeletable, or deletable while still selected.
void HoldState(const DcState& state) {
  Adjust(state.pen, +1);
  Adjust(state.brush, +1);
  Adjust(state.font, +1);
}

void ReleaseState(const DcState& state) {
  Adjust(state.pen, -1);
  Adjust(state.brush, -1);
  Adjust(state.font, -1);
}

bool RemoveDC(HDC handle) {
  auto& table = Contexts();
  auto it = table.find(Key(handle));
  if (it == table.end()) return false;
  DeviceContext& dc = *it->second;
  // The current state and each saved state count one selection each, and all are released before
  // the DC is erased. Objects whose count reaches zero stay in the table until DeleteObject.
  ReleaseState(dc.state);
  for (const DcState& saved : dc.saved) ReleaseState(saved);
  Adjust(dc.bitmap, -1);
  table.erase(it);
  return true;
}

// --- Regions -------------------------------------------------------------------------------

Box Intersect(const Box& a, const Box& b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  // Every empty result is the all-zero Box, so callers need only test Empty.
  return r.Empty() ? Box{} : r;
}

// Pieces of non-overlapping boxes cut by one box stay non-overlapping, and empty pieces are
// dropped.
Region IntersectRegion(const Region& r, const Box& b) {
  Region out;
  for (const Box& box : r) {
    Box i = Intersect(box, b);
    if (!i.Empty()) out.push_back(i);
  }
  return out;
}

Region IntersectRegions(const Region& a, const Region& b) {
  Region out;
  // Each box of b is cut against all of a, so the result can hold up to a.size() * b.size() boxes.
  for (const Box& box : b) {
    Region part = IntersectRegion(a, box);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

Region SubtractBox(const Region& r, const Box& b) {
  Region out;
  for (const Box& box : r) {
    const Box i = Intersect(box, b);
    if (i.Empty()) {
      out.push_back(box);
      continue;
    }
    // Up to four pieces: above, below, left and right of the hole.
    const Box pieces[] = {{box.left, box.top, box.right, i.top},
                          {box.left, i.bottom, box.right, box.bottom},
                          {box.left, i.top, i.left, i.bottom},
                          {i.right, i.top, box.right, i.bottom}};
    // The pieces above and below take the box's full width, while the left and right pieces cover
    // only the hole's rows, so no two overlap. Example: {0,0,10,10} minus {3,4,5,6} leaves
    // {0,0,10,4}, {0,6,10,10}, {0,4,3,6} and {5,4,10,6}.
    for (const Box& p : pieces) {
      if (!p.Empty()) out.push_back(p);
    }
  }
  return out;
}

Region SubtractRegion(const Region& a, const Region& b) {
  Region out = a;
  // Each box of b is removed in turn from what remains.
  for (const Box& box : b) out = SubtractBox(out, box);
  return out;
}

Region UnionRegions(const Region& a, const Region& b) {
  Region out = a;
  // Only the parts of b outside a are added, which keeps boxes from overlapping. Boxes are never
  // merged, so two touching halves of a rectangle stay two boxes.
  Region extra = SubtractRegion(b, a);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

Box Bounds(const Region& r) {
  // An empty region has all-zero bounds.
  if (r.empty()) return Box{};
  Box b = r.front();
  for (const Box& box : r) {
    b.left = std::min(b.left, box.left);
    b.top = std::min(b.top, box.top);
    b.right = std::max(b.right, box.right);
    b.bottom = std::max(b.bottom, box.bottom);
  }
  return b;
}

int Complexity(const Region& r) {
  if (r.empty()) return NULLREGION;
  // Only boxes are counted: two adjacent boxes that together form a rectangle still give
  // COMPLEXREGION.
  return r.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace gdi

using namespace gdi;

int MulDiv(int number, int numerator, int denominator) {
  // -1 is returned both for a zero denominator and for an overflowing result. It is also an
  // ordinary result, for example of MulDiv(-1, 1, 1).
  if (denominator == 0) return -1;
  // Two ints always multiply exactly in 64 bits.
  const long long product = static_cast<long long>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  // The sign is handled separately, and magnitudes are taken in unsigned arithmetic, where 0 -
  // value negates without overflow.
  const unsigned long long p = product < 0 ? 0ULL - static_cast<unsigned long long>(product)
                                           : static_cast<unsigned long long>(product);
  const unsigned long long d = denominator < 0 ? 0ULL - static_cast<unsigned long long>(denominator)
                                               : static_cast<unsigned long long>(denominator);
  unsigned long long q = p / d;
  // Example: MulDiv(7, 1, 2) has p = 7, d = 2 and q = 3 with remainder 1. Since 2 * 1 >= 2, q
  // rounds up to 4, and MulDiv(-7, 1, 2) gives -4.
  if (2 * (p % d) >= d) ++q;  // halves away from zero
  // A negative result may reach 2^31 in magnitude, one more than a positive one.
  if (q > 0x7FFFFFFFULL + (negative ? 1 : 0)) return -1;
  return negative ? static_cast<int>(-static_cast<long long>(q)) : static_cast<int>(q);
}

HGDIOBJ GetStockObject(int index) {
  if (index == kStockBitmap) return nullptr;  // internal only
  return StockObject(index);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Styles outside PS_SOLID..PS_INSIDEFRAME fail. A negative width is stored as 0, which drawing
  // treats as 1, and the colour keeps only its low 24 bits.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  auto object = std::make_unique<Object>();
  object->type = OBJ_PEN;
  object->pen = LOGPEN{static_cast<UINT>(style), POINT{std::max(width, 0), 0}, color & 0xFFFFFF};
  return AddObject(std::move(object));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (pen == nullptr) return nullptr;
  // Goes through CreatePen, so the same checks and clamps apply.
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto object = std::make_unique<Object>();
  object->type = OBJ_BRUSH;
  object->brush = LOGBRUSH{BS_SOLID, color & 0xFFFFFF, 0};
  return AddObject(std::move(object));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr) return nullptr;
  if (brush->lbStyle == BS_SOLID) return CreateSolidBrush(brush->lbColor);
  if (brush->lbStyle != BS_NULL) return nullptr;  // hatched and pattern brushes: not drawn here
  auto object = std::make_unique<Object>();
  object->type = OBJ_BRUSH;
  // Each BS_NULL request makes a new, deletable object, not the stock NULL_BRUSH.
  object->brush = LOGBRUSH{BS_NULL, 0, 0};
  return AddObject(std::move(object));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) return nullptr;
  return AddObject(MakeFont(*font));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWidth = width;
  font.lfEscapement = escapement;
  font.lfOrientation = orientation;
  font.lfWeight = weight;
  font.lfItalic = static_cast<BYTE>(italic);
  font.lfUnderline = static_cast<BYTE>(underline);
  font.lfStrikeOut = static_cast<BYTE>(strikeOut);
  font.lfCharSet = static_cast<BYTE>(charSet);
  font.lfOutPrecision = static_cast<BYTE>(outPrecision);
  font.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  font.lfQuality = static_cast<BYTE>(quality);
  font.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName != nullptr) {
    // A null face name leaves the name empty, and longer names are cut to LF_FACESIZE - 1
    // characters.
    for (int i = 0; i < LF_FACESIZE - 1 && faceName[i] != 0; ++i) font.lfFaceName[i] = faceName[i];
  }
  return CreateFontIndirectW(&font);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  const DeviceContext* context = FindDC(dc);
  // Negative sizes fail.
  if (context == nullptr || width < 0 || height < 0) return nullptr;
  // A zero size gives the smallest bitmap, as classic; cairo cannot go past 32767.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The bitmap has the density of the context's surface, so that copying it back stays sharp.
  const int scale = SurfaceScale(context->surface);
  // scale is at least 1, so the division is defined. At scale 2, for example, each side may be at
  // most 16383 logical pixels.
  if (width > 32767 / scale || height > 32767 / scale) return nullptr;
  CairoSurface surface = NewImageSurface(CAIRO_FORMAT_RGB24, width, height, scale);
  // If cairo could not create the surface, no handle is returned.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto object = std::make_unique<Object>();
  object->type = OBJ_BITMAP;
  object->bitmap = std::move(surface);
  return AddObject(std::move(object));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto object = std::make_unique<Object>();
  object->type = OBJ_REGION;
  // Corners are ordered, so swapped arguments give the same region. An empty rectangle gives an
  // empty region, not a stored empty box.
  Box box{std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
  if (!box.Empty()) object->region.push_back(box);
  return AddObject(std::move(object));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  Object* out = FindObject(destination, OBJ_REGION);
  Object* a = FindObject(source1, OBJ_REGION);
  if (out == nullptr || a == nullptr) return ERROR;
  Region result;
  // RGN_COPY ignores source2, which may be null or invalid in that mode.
  if (mode == RGN_COPY) {
    result = a->region;
  } else {
    Object* b = FindObject(source2, OBJ_REGION);
    if (b == nullptr) return ERROR;
    switch (mode) {
      case RGN_AND:
        result = IntersectRegions(a->region, b->region);
        break;
      case RGN_OR:
        result = UnionRegions(a->region, b->region);
        break;
      case RGN_DIFF:
        result = SubtractRegion(a->region, b->region);
        break;
      case RGN_XOR:
        // XOR is the union of a without b and b without a.
        result = UnionRegions(SubtractRegion(a->region, b->region),
                              SubtractRegion(b->region, a->region));
        break;
      default:
        return ERROR;
    }
  }
  // The result is built in a local first, so destination may be the same region as either source.
  out->region = std::move(result);
  return Complexity(out->region);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  Object* object = FindObject(region, OBJ_REGION);
  if (object == nullptr) return ERROR;
  for (Box& box : object->region) {
    // The sums are formed in long long, since Box edges are long long, and each edge is then
    // clamped to the coordinate limit.
    box = Box{ClampCoord(box.left + dx), ClampCoord(box.top + dy), ClampCoord(box.right + dx),
              ClampCoord(box.bottom + dy)};
  }
  return Complexity(object->region);
}

int GetRgnBox(HRGN region, RECT* box) {
  Object* object = FindObject(region, OBJ_REGION);
  if (object == nullptr || box == nullptr) return ERROR;
  // An empty region reports the rectangle 0, 0, 0, 0 together with NULLREGION.
  const Box b = Bounds(object->region);
  *box = RECT{static_cast<LONG>(b.left), static_cast<LONG>(b.top), static_cast<LONG>(b.right),
              static_cast<LONG>(b.bottom)};
  return Complexity(object->region);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  Object* object = FindObject(region, OBJ_REGION);
  if (object == nullptr) return FALSE;
  // Right and bottom edges are outside, as everywhere a Box is tested.
  for (const Box& b : object->region) {
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return TRUE;
  }
  return FALSE;
}

int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  Object* object = FindObject(handle);
  if (object == nullptr) return 0;
  BITMAP bitmap{};
  const void* source = nullptr;
  int needed = 0;
  switch (object->type) {
    case OBJ_PEN:
      source = &object->pen, needed = sizeof(LOGPEN);
      break;
    case OBJ_BRUSH:
      source = &object->brush, needed = sizeof(LOGBRUSH);
      break;
    case OBJ_FONT:
      source = &object->font, needed = sizeof(LOGFONTW);
      break;
    case OBJ_BITMAP:
      // Sizes are in logical pixels, as SurfaceExtent measures them, and each row is reported as 4
      // bytes per pixel. Regions and any other type return 0.
      bitmap.bmWidth = static_cast<LONG>(SurfaceExtent(object->bitmap).right);
      bitmap.bmHeight = static_cast<LONG>(SurfaceExtent(object->bitmap).bottom);
      bitmap.bmWidthBytes = bitmap.bmWidth * 4;
      bitmap.bmPlanes = 1;
      bitmap.bmBitsPixel = 32;
      source = &bitmap, needed = sizeof(BITMAP);
      break;
    default:
      return 0;
  }
  // A null buffer asks for the size: the needed byte count is returned and nothing is copied.
  if (buffer == nullptr) return needed;
  if (size <= 0) return 0;
  // A short buffer receives the first size bytes, and the return value says how many were copied.
  const int copied = std::min(size, needed);
  std::memcpy(buffer, source, static_cast<std::size_t>(copied));
  return copied;
}

DWORD GetObjectType(HGDIOBJ handle) {
  if (Object* object = FindObject(handle)) return object->type;
  // Objects and DCs share one handle sequence, so a value can be in only one table; a value found
  // in neither gives 0.
  if (DeviceContext* dc = FindDC(static_cast<HDC>(handle))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  return 0;
}

BOOL DeleteObject(HGDIOBJ handle) {
  Object* object = FindObject(handle);
  if (object == nullptr) return FALSE;
  if (object->stock) return TRUE;  // harmless, and the object stays
  // A selected object is not deleted: the call fails and the handle stays valid.
  if (object->selections > 0) return FALSE;
  Objects().erase(Key(handle));
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  DeviceContext* dc = FindDC(handle);
  Object* o = FindObject(object);
  if (dc == nullptr || o == nullptr) return nullptr;
  // Selecting what is already in the slot changes no counts. Otherwise the new object is counted
  // before the old one is released, and the old handle is returned.
  auto swap = [&](HGDIOBJ& slot) {
    HGDIOBJ previous = slot;
    if (previous == object) return previous;
    slot = object;
    Adjust(object, +1);
    Adjust(previous, -1);
    return previous;
  };
  switch (o->type) {
    case OBJ_PEN:
      return swap(dc->state.pen);
    case OBJ_BRUSH:
      return swap(dc->state.brush);
    case OBJ_FONT:
      return swap(dc->state.font);
    case OBJ_BITMAP: {
      // Only a memory DC takes a bitmap, and a bitmap lives in one memory DC at a time.
      if (!dc->memory) return nullptr;
      if (dc->bitmap == object) return object;
      // A non-stock bitmap already held by another DC is refused; the stock 1 x 1 bitmap may be in
      // several.
      if (o->selections > 0 && !o->stock) return nullptr;
      // The exported context draws on the old surface, so it is dropped before the surface
      // changes.
      dc->exported.reset();
      HGDIOBJ previous = swap(dc->bitmap);
      dc->surface = o->bitmap;
      // The base clip becomes the whole new bitmap, and the current clip and every saved clip are
      // reset to it. No clip from the previous bitmap survives, even after a saved state is
      // restored.
      dc->baseClip = {SurfaceExtent(o->bitmap)};
      dc->state.clip = dc->baseClip;
      for (DcState& saved : dc->saved) saved.clip = dc->baseClip;
      return previous;
    }
    case OBJ_REGION:
      // For a region, the result of SelectClipRgn is returned cast to a handle value, not a
      // previous region.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(handle, object)));
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  // Handles are returned as held, without changing selection counts. Regions are not tracked here
  // and give null.
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->state.pen;
    case OBJ_BRUSH:
      return dc->state.brush;
    case OBJ_FONT:
      return dc->state.font;
    case OBJ_BITMAP:
      return dc->bitmap;
    default:
      return nullptr;
  }
}

}  // namespace quenmoor::win
