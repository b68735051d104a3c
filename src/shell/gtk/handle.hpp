#pragma once

// The aliases of the one handle template for GLib, GTK and WebKit objects.

#include "base/handle.hpp"

#include <glib-object.h>

namespace vey::shell {

template <class T> inline void unref_as_object(T* object) {
    g_object_unref(object);
}
inline void free_string(gchar* text) {
    g_free(text);
}

// A reference to a GObject of type T (taken over, not added).
template <class T> using object = handle<T, unref_as_object<T>>;
using error_handle = handle<GError, g_error_free>;
using string_handle = handle<gchar, free_string>;
using bytes_handle = handle<GBytes, g_bytes_unref>;

// Adds a reference, for objects the caller does not own yet.
template <class T> object<T> add_ref(T* pointer) {
    return object<T>(pointer ? static_cast<T*>(g_object_ref(pointer)) : nullptr);
}

} // namespace vey::shell
