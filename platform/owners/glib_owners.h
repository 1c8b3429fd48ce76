// Owners of a GObject reference and of a string glib allocated.
#pragma once

#include <glib-object.h>

#include "platform/owners/owner.h"

namespace quenmoor {

namespace owners_detail {
template <typename T>
void UnrefObject(T* object) {
  g_object_unref(object);
}
inline void FreeString(char* text) {
  g_free(text);
}
}  // namespace owners_detail

// One reference to a GObject (a widget, a pixbuf, a Pango layout, ...).
template <typename T>
using ObjectRef = Owner<T, owners_detail::UnrefObject<T>>;
// A string glib allocated and the caller must g_free.
using GlibString = Owner<char, owners_detail::FreeString>;

}  // namespace quenmoor
