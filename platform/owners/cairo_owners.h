// Owners of cairo contexts and surfaces, and a save/restore pair.
#pragma once

#include <cairo.h>

#include "platform/owners/owner.h"

namespace quenmoor {

using CairoContext = Owner<cairo_t, cairo_destroy>;
using CairoSurface = Owner<cairo_surface_t, cairo_surface_destroy>;

// cairo_save now, cairo_restore at the end of the scope.
class CairoSaved {
 public:
  explicit CairoSaved(cairo_t* cr) noexcept : cr_(cr) { cairo_save(cr_); }
  CairoSaved(const CairoSaved&) = delete;
  CairoSaved& operator=(const CairoSaved&) = delete;
  ~CairoSaved() { cairo_restore(cr_); }

 private:
  cairo_t* cr_;
};

}  // namespace quenmoor
