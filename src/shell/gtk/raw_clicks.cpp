#include "shell/gtk/raw_clicks.hpp"

#include <gtk/gtk.h>

#include <vector>

#include "shell/gtk/xlib.hpp"
#include "shell/missed_click.hpp"

namespace corvantis::shell::gtk {
namespace {

// The master pointers: raw events selected on each of them by id leave GDK's own selections on
// the root window (for all devices and all master devices) as they are, since a selection
// replaces the client's earlier one for the same window and device.
std::vector<int> master_pointers(Display* display) {
    std::vector<int> ids;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    for (int i = 0; devices && i < count; ++i) {
        if (devices[i].use == XIMasterPointer)
            ids.push_back(devices[i].deviceid);
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    return ids;
}

void select_raw_buttons(Display* display, Window root, const std::vector<int>& pointers, bool on) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
    }
    std::vector<XIEventMask> masks;
    for (int id : pointers)
        masks.push_back(XIEventMask{id, on ? static_cast<int>(sizeof bits) : 0, bits});
    XISelectEvents(display, root, masks.data(), static_cast<int>(masks.size()));
}

}  // namespace

struct RawClicks::Impl {
    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    Window root = 0;
    int opcode = 0;
    std::vector<int> pointers;
    Locate locate;
    Deliver deliver;
    MissedClicks clicks;

    GdkFilterReturn filter(const XEvent& event) {
        if (event.type == ButtonPress) {
            clicks.own_press();
            return GDK_FILTER_CONTINUE;
        }
        if (event.type != GenericEvent || event.xcookie.extension != opcode)
            return GDK_FILTER_CONTINUE;
        const int type = event.xcookie.evtype;
        if (type == XI_ButtonPress) {
            clicks.own_press();
            return GDK_FILTER_CONTINUE;
        }
        if (type != XI_RawButtonPress && type != XI_RawButtonRelease)
            return GDK_FILTER_CONTINUE;
        // GDK fetched the event's data before its filters run.
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        // A touch's emulated press reaches our windows as a touch, not as a press: counted, it
        // would be missed, and a tap on the lock button would toggle twice.
        if (!raw || (raw->flags & XIPointerEmulated))
            return GDK_FILTER_REMOVE;
        const auto button = static_cast<unsigned>(raw->detail);
        if (type == XI_RawButtonPress) {
            clicks.raw_press(button, locate());
        } else if (auto at = clicks.raw_release(button)) {
            deliver(*at);
        }
        return GDK_FILTER_REMOVE;
    }

    static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
        return static_cast<Impl*>(data)->filter(*static_cast<XEvent*>(xevent));
    }
};

std::unique_ptr<RawClicks> RawClicks::create(Locate locate, Deliver deliver) {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->gdk_display = gdk_display;
    impl->display = GDK_DISPLAY_XDISPLAY(gdk_display);
    impl->root = DefaultRootWindow(impl->display);
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(impl->display, "XInputExtension", &impl->opcode, &first_event,
                         &first_error))
        return nullptr;
    // GDK asked for 2.2 already; the server keeps a client's first answer, so asking the same
    // again tells what this connection has.
    int major = 2;
    int minor = 2;
    gdk_x11_display_error_trap_push(gdk_display);
    const int asked = XIQueryVersion(impl->display, &major, &minor);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0 || asked != Success ||
        (major == 2 && minor < 1) || major < 2)
        return nullptr;
    impl->pointers = master_pointers(impl->display);
    if (impl->pointers.empty())
        return nullptr;
    impl->locate = std::move(locate);
    impl->deliver = std::move(deliver);
    gdk_window_add_filter(nullptr, &Impl::on_event, impl.get());
    select_raw_buttons(impl->display, impl->root, impl->pointers, true);
    return std::unique_ptr<RawClicks>(new RawClicks(std::move(impl)));
}

RawClicks::RawClicks(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RawClicks::~RawClicks() {
    gdk_x11_display_error_trap_push(impl_->gdk_display);
    select_raw_buttons(impl_->display, impl_->root, impl_->pointers, false);
    gdk_x11_display_error_trap_pop_ignored(impl_->gdk_display);
    gdk_window_remove_filter(nullptr, &Impl::on_event, impl_.get());
}

}  // namespace corvantis::shell::gtk
