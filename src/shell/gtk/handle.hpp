#pragma once

// One RAII holder for the C handles of GLib, GTK and WebKit, with aliases per kind. Nothing in
// the shell frees or unrefs a handle by hand.

#include <glib-object.h>

#include <memory>

namespace vey::shell {

template <class T, void (*Free)(T*)> struct handle_deleter {
    void operator()(T* pointer) const {
        if (pointer) {
            Free(pointer);
        }
    }
};

template <class T, void (*Free)(T*)> using handle = std::unique_ptr<T, handle_deleter<T, Free>>;

inline void unref_object(GObject* object) {
    g_object_unref(object);
}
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
