// Owners of a GObject reference and of what glib allocates: strings, lists, errors.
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
// A null-terminated array of such strings (g_strfreev frees the strings and the array).
using GlibStrings = Owner<gchar*, g_strfreev>;
// The cells of a list whose data the list does not own.
using GlibList = Owner<GList, g_list_free>;
using GlibError = Owner<GError, g_error_free>;

}  // namespace quenmoor
