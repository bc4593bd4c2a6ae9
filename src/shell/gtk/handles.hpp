#pragma once

// Owning handles for the GLib-family objects the shell keeps. Include after the GTK headers.

#include <glib-object.h>

#include <memory>

namespace corvantis::shell::gtk {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using unique_gobject = std::unique_ptr<T, GObjectRelease>;

struct GFreeRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
using unique_gchars = std::unique_ptr<char, GFreeRelease>;

}  // namespace corvantis::shell::gtk
