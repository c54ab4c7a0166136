// Owning pointers for GObject and GLib references: every reference the backend takes is released by a
// destructor, on every path.
#pragma once

#include <memory>

#include <glib-object.h>

namespace fw::gtk {

template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* object) const {
        Release(object);
    }
};

// A GLib value freed by its own function: GPtr<GError, g_error_free>, GPtr<GBytes, g_bytes_unref>.
template <typename T, auto Release>
using GPtr = std::unique_ptr<T, ReleaseWith<Release>>;

template <typename T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

// Takes over a reference the caller owns (a constructor's result, a "transfer full" return).
template <typename T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of our own to an object someone else owns ("transfer none").
template <typename T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

}  // namespace fw::gtk
