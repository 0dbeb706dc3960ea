// Owning pointers for GLib/GObject resources.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vmr {

// Drops the one reference the pointer took over; GObjectPtr adds none of its own.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// For memory that GLib allocated.
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace vmr
