#pragma once

// Every Xlib header the shell uses, in one place: Xlib names its status type with a macro that
// would hide ours, and once a file has undefined it a later Xlib header in the same batch of
// files can no longer be read.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status
