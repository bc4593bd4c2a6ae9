#include "shell/gtk/x11_shortcuts.hpp"

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "shell/gtk/xlib.hpp"
#include "shell/key_repeat.hpp"

namespace corvantis::shell::gtk {
namespace {

KeySym keysym_of(const std::string& key) {
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        return XK_a + (key[0] - 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        return XK_0 + (key[0] - '0');
    if (key.size() >= 2 && key[0] == 'F') {
        const int number = std::stoi(key.substr(1));
        if (number >= 1 && number <= 12)
            return XK_F1 + (number - 1);
    }
    return NoSymbol;
}

// The modifier bit whose keys include one of the symbols, or 0.
unsigned mask_holding(Display* display, std::initializer_list<KeySym> symbols) {
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned found = 0;
    for (int modifier = 0; modifier < 8 && !found; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0)
                continue;
            KeySym symbol = XkbKeycodeToKeysym(display, code, 0, 0);
            for (KeySym wanted : symbols) {
                if (symbol == wanted)
                    found = 1u << modifier;
            }
        }
    }
    XFreeModifiermap(map);
    return found;
}

struct Grab {
    Shortcut shortcut;
    KeyCode code = 0;
    unsigned modifiers = 0;
};

struct Held {
    std::uint32_t id = 0;   // the shortcut's
    Time last = 0;          // the server's time of its press or of its last repeat
    bool repeated = false;  // whether `last` is a repeat's
};

struct KeyboardRelease {
    void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};

// When the server repeats a held key; read at each question, as the user may change it.
RepeatTiming repeat_timing(Display* display) {
    std::unique_ptr<XkbDescRec, KeyboardRelease> keyboard(XkbAllocKeyboard());
    if (!keyboard || XkbGetControls(display, XkbRepeatKeysMask, keyboard.get()) != Success ||
        !keyboard->ctrls)
        return {};
    return {keyboard->ctrls->repeat_delay, keyboard->ctrls->repeat_interval};
}

}  // namespace

struct X11Shortcuts::Impl {
    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    Window root = 0;
    unsigned alt_mask = Mod1Mask;
    unsigned num_lock_mask = 0;
    Deliver deliver;
    std::map<std::uint32_t, Grab> grabs;  // by shortcut id
    // Keys whose press was delivered and whose release was not: a held key repeats its press,
    // which must not act again. A press the server could not have repeated then is a new one:
    // the release was lost (Xwayland loses it when the keyboard focus moves while the key is
    // down, as it does when edit mode starts or ends), and the shortcut must act.
    std::map<KeyCode, Held> held;
    // While a key is held, the server's key state is looked at now and then: a held key it has
    // up lost its release, which is delivered then, so that its next press acts however soon.
    guint release_watch = 0;
    static constexpr guint release_watch_ms = 50;

    void watch_releases() {
        if (release_watch == 0)
            release_watch = g_timeout_add(release_watch_ms, &Impl::on_release_watch, this);
    }

    static gboolean on_release_watch(gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        std::array<char, 32> keys{};
        XQueryKeymap(self.display, keys.data());
        std::vector<Shortcut> released;
        for (auto entry = self.held.begin(); entry != self.held.end();) {
            const KeyCode code = entry->first;
            if (keys[code / 8] & (1 << (code % 8))) {
                ++entry;
                continue;
            }
            if (auto grab = self.grabs.find(entry->second.id); grab != self.grabs.end())
                released.push_back(grab->second.shortcut);
            entry = self.held.erase(entry);
        }
        const bool more = !self.held.empty();
        if (!more)
            self.release_watch = 0;
        // Last: the handler may unregister shortcuts.
        for (const auto& shortcut : released)
            self.deliver(shortcut, ShortcutState::released);
        return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    // Every lock state the user may have on, so the shortcut works whatever is locked.
    std::array<unsigned, 4> lock_variants() const {
        return {0u, LockMask, num_lock_mask, LockMask | num_lock_mask};
    }

    unsigned relevant(unsigned state) const { return state & (ShiftMask | ControlMask | alt_mask); }

    void set_grabs(const Grab& grab, bool on) const {
        for (unsigned variant : lock_variants()) {
            if (on) {
                XGrabKey(display, grab.code, grab.modifiers | variant, root, False, GrabModeAsync,
                         GrabModeAsync);
            } else {
                XUngrabKey(display, grab.code, grab.modifiers | variant, root);
            }
        }
    }

    GdkFilterReturn filter(const XEvent& event) {
        if (event.type != KeyPress && event.type != KeyRelease)
            return GDK_FILTER_CONTINUE;
        const auto& key = event.xkey;
        if (key.window != root)
            return GDK_FILTER_CONTINUE;
        if (event.type == KeyRelease) {
            // The modifiers may be let go first, so a release matches the held key alone.
            auto pressed = held.find(static_cast<KeyCode>(key.keycode));
            if (pressed == held.end())
                return GDK_FILTER_CONTINUE;
            auto grab = grabs.find(pressed->second.id);
            held.erase(pressed);
            if (grab != grabs.end()) {
                // Copied: the handler may unregister this very shortcut.
                Shortcut released = grab->second.shortcut;
                deliver(released, ShortcutState::released);
            }
            return GDK_FILTER_REMOVE;
        }
        for (const auto& [id, grab] : grabs) {
            if (grab.code != key.keycode || relevant(key.state) != grab.modifiers)
                continue;
            // Copied: a handler may unregister this very shortcut.
            Shortcut pressed = grab.shortcut;
            auto [entry, fresh] = held.try_emplace(grab.code, Held{id, key.time});
            if (!fresh) {
                const auto since = static_cast<std::uint32_t>(key.time - entry->second.last);
                const bool repeat =
                    is_auto_repeat(since, entry->second.repeated, repeat_timing(display));
                entry->second.last = key.time;
                entry->second.repeated = repeat;
                if (repeat)
                    return GDK_FILTER_REMOVE;
                const auto before = grabs.find(std::exchange(entry->second.id, id));
                if (before != grabs.end()) {
                    Shortcut released = before->second.shortcut;
                    deliver(released, ShortcutState::released);
                }
            }
            watch_releases();
            deliver(pressed, ShortcutState::pressed);
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
        return static_cast<Impl*>(data)->filter(*static_cast<XEvent*>(xevent));
    }
};

std::unique_ptr<X11Shortcuts> X11Shortcuts::create(Deliver deliver) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->gdk_display = display;
    impl->display = GDK_DISPLAY_XDISPLAY(display);
    impl->root = DefaultRootWindow(impl->display);
    impl->deliver = std::move(deliver);
    if (unsigned alt = mask_holding(impl->display, {XK_Alt_L, XK_Alt_R}))
        impl->alt_mask = alt;
    impl->num_lock_mask = mask_holding(impl->display, {XK_Num_Lock});
    // Held keys then repeat their press without a release in between, so a hold is one press.
    XkbSetDetectableAutoRepeat(impl->display, True, nullptr);
    gdk_window_add_filter(nullptr, &Impl::on_event, impl.get());
    return std::unique_ptr<X11Shortcuts>(new X11Shortcuts(std::move(impl)));
}

X11Shortcuts::X11Shortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Shortcuts::~X11Shortcuts() {
    gdk_window_remove_filter(nullptr, &Impl::on_event, impl_.get());
    if (impl_->release_watch != 0)
        g_source_remove(impl_->release_watch);
    gdk_x11_display_error_trap_push(impl_->gdk_display);
    for (const auto& [id, grab] : impl_->grabs)
        impl_->set_grabs(grab, false);
    gdk_x11_display_error_trap_pop_ignored(impl_->gdk_display);
}

Status X11Shortcuts::grab(const Shortcut& shortcut) {
    if (impl_->grabs.contains(shortcut.id))
        return fail("The shortcut is registered already");
    Grab grab{shortcut, 0, 0};
    const KeySym symbol = keysym_of(shortcut.key);
    grab.code = symbol == NoSymbol ? 0 : XKeysymToKeycode(impl_->display, symbol);
    if (grab.code == 0)
        return fail("The keyboard has no key " + shortcut.key);
    if (shortcut.modifiers & modifier_shift)
        grab.modifiers |= ShiftMask;
    if (shortcut.modifiers & modifier_control)
        grab.modifiers |= ControlMask;
    if (shortcut.modifiers & modifier_alt)
        grab.modifiers |= impl_->alt_mask;
    // The server answers a grab that another client holds with an error, which only a round
    // trip brings back; then every variant this call made is let go again.
    gdk_x11_display_error_trap_push(impl_->gdk_display);
    impl_->set_grabs(grab, true);
    if (gdk_x11_display_error_trap_pop(impl_->gdk_display) != 0) {
        gdk_x11_display_error_trap_push(impl_->gdk_display);
        impl_->set_grabs(grab, false);
        gdk_x11_display_error_trap_pop_ignored(impl_->gdk_display);
        return fail("Another program holds the combination");
    }
    impl_->grabs.emplace(shortcut.id, std::move(grab));
    return {};
}

Status X11Shortcuts::ungrab(const Shortcut& shortcut) {
    auto found = impl_->grabs.find(shortcut.id);
    if (found == impl_->grabs.end())
        return fail("The shortcut is not registered");
    gdk_x11_display_error_trap_push(impl_->gdk_display);
    impl_->set_grabs(found->second, false);
    gdk_x11_display_error_trap_pop_ignored(impl_->gdk_display);
    if (auto pressed = impl_->held.find(found->second.code);
        pressed != impl_->held.end() && pressed->second.id == shortcut.id)
        impl_->held.erase(pressed);
    impl_->grabs.erase(found);
    return {};
}

bool X11Shortcuts::holds(const Shortcut& shortcut) const {
    return impl_->grabs.contains(shortcut.id);
}

}  // namespace corvantis::shell::gtk
