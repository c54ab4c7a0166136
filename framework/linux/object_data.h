// State that lives as long as a GObject: for the handlers of that object's own signals.
#pragma once

#include <memory>

#include <glib-object.h>

namespace fw::gtk {

// Stores `value` on `object` under `key`; it is destroyed with the object (or when replaced).
template <typename T>
T& keep_with(gpointer object, const char* key, std::unique_ptr<T> value) {
    T* kept = value.get();
    g_object_set_data_full(G_OBJECT(object), key, value.release(),
                           [](gpointer data) { std::unique_ptr<T>(static_cast<T*>(data)); });
    return *kept;
}

// What `keep_with` stored under `key`; null when nothing was.
template <typename T>
T* kept_with(gpointer object, const char* key) {
    return static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
}

}  // namespace fw::gtk
