#pragma once

// One owning holder for the C libraries' handles (SQLite, libcurl, GLib): a unique_ptr whose
// deleter calls the library's own free function, skipping null. Each library's aliases sit next
// to the code that uses them; nothing frees or unrefs such a handle by hand.

#include <memory>

namespace vey {

template <class T, auto Free> struct handle_deleter {
    void operator()(T* pointer) const {
        if (pointer) {
            Free(pointer);
        }
    }
};

template <class T, auto Free> using handle = std::unique_ptr<T, handle_deleter<T, Free>>;

} // namespace vey
