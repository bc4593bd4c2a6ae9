/*
 * Puts an icon and its menu on the session bus and keeps it there as tray hosts come and go. The
 * constructor exports the item's object and subscribes to bus signals, but shows nothing: show()
 * makes the icon appear by taking a bus name and registering that name with the watcher, and
 * hide() gives the name back. Two flags steer the rest: what the program asked for, and whether
 * the registration stands. Signals about the watcher and the hosts end in host_may_be_back() or
 * host_gone(), which compare these flags, so repeated news of one event does no harm.
 */
#include "shell/gtk/status_notifier.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <string>

#include "shell/gtk/handles.hpp"
#include "shell/gtk/tray_menu.hpp"
#include "shell/tray_hosts.hpp"

namespace corvantis::shell::gtk {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* bus_daemon = "org.freedesktop.DBus";
constexpr const char* bus_daemon_path = "/org/freedesktop/DBus";
// Bounds each question to the watcher or the bus. Most are synchronous and hold the calling
// thread, so a silent peer can stall it this long per call.
constexpr int call_timeout_ms = 2000;

// GDBus checks incoming calls against this description, and property() and method() answer what it
// declares. A property added here with a type other than string needs its own branch in
// property(), whose fallback is an empty string.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct VariantRelease {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using unique_variant = std::unique_ptr<GVariant, VariantRelease>;

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using unique_error = std::unique_ptr<GError, ErrorRelease>;

struct NodeInfoRelease {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

// The icon as the protocol wants it: ARGB32 pixels in network byte order.
GVariant* pixmaps_of(const std::optional<Icon>& icon) {
    // Holds one pixmap, or none when there is no icon or its byte count is not width x height x 4:
    // a 16 x 16 icon must have 1024 bytes. The builder is given the full array type, so an empty
    // list still has a valid type.
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (icon && icon->rgba.size() == std::size_t{icon->width} * icon->height * 4) {
        std::string argb(icon->rgba.size(), '\0');
        for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
            // Alpha moves from last to first and the colours shift up by one: the bytes 10 20 30
            // 255 become 255 10 20 30. Written byte by byte, the order is the same on any
            // processor.
            argb[i] = static_cast<char>(icon->rgba[i + 3]);
            argb[i + 1] = static_cast<char>(icon->rgba[i]);
            argb[i + 2] = static_cast<char>(icon->rgba[i + 1]);
            argb[i + 3] = static_cast<char>(icon->rgba[i + 2]);
        }
        // The bytes are copied into the variant, so argb may go at the end of the block. The
        // floating reference is taken over by the builder through "@ay".
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(icon->width),
                              static_cast<gint32>(icon->height), bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

GVariant* no_pixmaps() {
    // With no children to infer it from, the element type has to be given.
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// GDBus holds a plain pointer to this object as the data of its callbacks, so it must stay at one
// address until the destructor has removed them.
struct StatusNotifierItem::Impl {
    TraySpec spec;
    std::string bus_name;
    unique_gobject<GDBusConnection> connection;
    std::unique_ptr<GDBusNodeInfo, NodeInfoRelease> node;
    guint object_id = 0;
    guint watch_id = 0;
    guint host_registered_id = 0;
    guint host_unregistered_id = 0;
    guint host_names_id = 0;
    TrayHosts hosts;
    // Cancelled when the item goes, so that no late answer reaches it.
    unique_gobject<GCancellable> pending{g_cancellable_new()};
    std::unique_ptr<TrayMenu> menu;
    // The program's last wish, changed only by set_visible(). It outlives a failed show() and a
    // lost host, which is what lets the icon come back without being asked for again.
    bool wanted = false;
    // True only between a registration the watcher accepted and the next hide().
    bool shown = false;

    // Waits for the answer and returns null on any error, timeout included; the error's details
    // are dropped. Floating parameters are consumed by the call. A null reply_type accepts
    // whatever the reply holds. No service is started just to answer.
    unique_variant call(const char* destination, const char* path, const char* interface,
                        const char* method, GVariant* parameters, const char* reply_type) {
        GError* raw = nullptr;
        unique_variant reply(g_dbus_connection_call_sync(
            connection.get(), destination, path, interface, method, parameters,
            reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            call_timeout_ms, nullptr, &raw));
        unique_error error(raw);
        return reply;
    }

    // Built anew for each use, since the call that sends it consumes it.
    static GVariant* host_registered_question() {
        return g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered");
    }

    // The reply is a tuple around a variant around the value, so it is unpacked twice: (<true>,)
    // gives true. No reply, or a value that is not a boolean, counts as no host.
    static bool registered_in(const unique_variant& reply) {
        if (!reply)
            return false;
        unique_variant boxed(g_variant_get_child_value(reply.get(), 0));
        unique_variant value(g_variant_get_variant(boxed.get()));
        return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
               g_variant_get_boolean(value.get());
    }

    // Both must agree: the watcher says a host is there, and what hosts has gathered lets that
    // word count. The second is consulted only after a yes.
    bool host_registered() {
        return registered_in(call(watcher_name, watcher_path, "org.freedesktop.DBus.Properties",
                                  "Get", host_registered_question(), "(v)")) &&
               hosts.watcher_believed();
    }

    // The answer is not looked at, so hide() counts as done whatever the bus says.
    void release_name() {
        call(bus_daemon, bus_daemon_path, bus_daemon, "ReleaseName",
             g_variant_new("(s)", bus_name.c_str()), "(u)");
    }

    // Asked without waiting: the watcher's word about the host that left comes first.
    void ask_watcher_after_loss() {
        g_dbus_connection_call(
            connection.get(), watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
            host_registered_question(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
            call_timeout_ms, pending.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GError* raw = nullptr;
                unique_variant reply(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
                unique_error error(raw);
                // Must come before data is touched: the answer to a cancelled call is delivered
                // later from the main loop, when the Impl may already be freed.
                if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    return;
                auto& self = *static_cast<Impl*>(data);
                // Silence and a no are kept apart: an error or timeout gives an empty optional, a
                // reply of false gives false. What either means is for hosts to decide.
                const std::optional<bool> answer =
                    reply ? std::optional<bool>(registered_in(reply)) : std::nullopt;
                if (self.hosts.answered(answer))
                    self.host_gone();
            },
            this);
    }

    // An empty new owner means the name left the bus, an empty old owner that it appeared. With
    // both filled the name only passed from one connection to another, and nothing is done. The
    // strings are borrowed from parameters and not freed.
    void host_name_changed(GVariant* parameters) {
        const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
        if (!TrayHosts::is_host_name(name))
            return;
        if (*new_owner == '\0') {
            if (hosts.name_left(name))
                ask_watcher_after_loss();
        } else if (*old_owner == '\0') {
            hosts.name_appeared(name);
            host_may_be_back();
        }
    }

    void watch_host_names() {
        // Matches org.kde and every name below it, this item's own bus name included, so
        // host_name_changed() still has to sort out the hosts. Subscribing before asking for the
        // list leaves no gap in which a host could slip by.
        host_names_id = g_dbus_connection_signal_subscribe(
            connection.get(), bus_daemon, bus_daemon, "NameOwnerChanged", bus_daemon_path,
            "org.kde", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*,
               GVariant* parameters, gpointer data) {
                if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
                    static_cast<Impl*>(data)->host_name_changed(parameters);
            },
            this, nullptr);
        // Those already there; one that comes or goes meanwhile is in the signals as well.
        auto names = call(bus_daemon, bus_daemon_path, bus_daemon, "ListNames", nullptr, "(as)");
        if (!names)
            return;
        unique_variant list(g_variant_get_child_value(names.get(), 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, list.get());
        const char* name = nullptr;
        // Each name is borrowed from list, which therefore has to outlive the loop.
        while (g_variant_iter_next(&iter, "&s", &name))
            hosts.name_appeared(name);
    }

    // Steps run in a fixed order: a host must be there, then the name is taken, then the watcher
    // is told. shown is set only at the end, so a failure at any step leaves the item hidden and
    // ready for another try. Calling it while shown succeeds and does nothing.
    Status show() {
        if (shown)
            return {};
        if (!connection)
            return fail("No session bus to show the tray icon on");
        if (!host_registered())
            return fail("No system tray is available to show the icon");
        // Without this flag the bus would put a request for a taken name in a queue, and the name
        // could fall to this program later, unnoticed.
        constexpr guint32 do_not_queue = 4;
        auto owned =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "RequestName", g_variant_new("(su)", bus_name.c_str(), do_not_queue), "(u)");
        // Zero is none of the bus's answers, so a failed call ends in the failure branch below.
        guint32 answer = 0;
        if (owned)
            g_variant_get(owned.get(), "(u)", &answer);
        // Already owning the name is fine too, as when an earlier release did not get through.
        constexpr guint32 primary_owner = 1, already_owner = 4;
        if (answer != primary_owner && answer != already_owner)
            return fail("The tray icon's bus name is taken");
        // Only the name is sent; the object is looked for at item_path, where the constructor has
        // already exported it. The reply carries nothing of use, so only an error counts as
        // refusal.
        auto registered =
            call(watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                 g_variant_new("(s)", bus_name.c_str()), nullptr);
        if (!registered) {
            // hide() does nothing while shown is false, so the name has to be given back here.
            release_name();
            return fail("The system tray refused the icon");
        }
        shown = true;
        return {};
    }

    void hide() {
        if (!shown)
            return;
        // The watcher forgets an item whose name is gone.
        release_name();
        shown = false;
    }

    // Several signals can report the same loss; the first one clears shown and the others stop at
    // the check, so on_lost runs once per loss. It runs last, when the item is already hidden. The
    // wish is left alone, so a returning host gets the icon again.
    void host_gone() {
        if (!shown)
            return;
        hide();
        if (spec.on_lost)
            spec.on_lost();
    }

    // A failure is ignored here: the wish stays, and the next sign of a watcher or host tries
    // again.
    void host_may_be_back() {
        if (wanted && !shown)
            (void)show();
    }

    // Each read builds a fresh value, whose floating reference GDBus takes over. Its type must
    // match the one declared in item_xml.
    GVariant* property(const char* name) {
        const std::string_view wanted_name = name;
        if (wanted_name == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (wanted_name == "Id")
            return g_variant_new_string(spec.id.c_str());
        if (wanted_name == "Title")
            return g_variant_new_string(spec.tooltip.c_str());
        if (wanted_name == "Status")
            return g_variant_new_string("Active");
        if (wanted_name == "WindowId")
            return g_variant_new_int32(0);
        if (wanted_name == "IconPixmap")
            return pixmaps_of(spec.icon);
        if (wanted_name == "OverlayIconPixmap" || wanted_name == "AttentionIconPixmap")
            return no_pixmaps();
        // The four fields are icon name, pixmaps, title and text; the tooltip goes in as the
        // title.
        if (wanted_name == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), spec.tooltip.c_str(), "");
        // Tells the host what a left click is for; method() follows the same flag should the host
        // send Activate anyway.
        if (wanted_name == "ItemIsMenu")
            return g_variant_new_boolean(spec.menu_on_left_click);
        if (wanted_name == "Menu")
            return g_variant_new_object_path(TrayMenu::object_path);
        return g_variant_new_string("");  // the icon, overlay and attention names
    }

    void method(const char* name, GVariant* parameters, GDBusMethodInvocation* invocation) {
        const std::string_view called = name;
        // Scroll carries a number and a string, so it fails the type check and leaves both at 0.
        // Like SecondaryActivate it is answered and otherwise ignored.
        gint32 x = 0, y = 0;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ii)")))
            g_variant_get(parameters, "(ii)", &x, &y);
        // Answered first: the handlers may quit the program.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (called == "Activate") {
            // The menu takes precedence: with this flag set, a left click does not reach on_click.
            if (spec.menu_on_left_click) {
                menu->pop_up(x, y);
            } else if (spec.on_click) {
                spec.on_click(TrayClick::left_release);
            }
        } else if (called == "ContextMenu") {
            // The program hears of the click before the menu opens, so it can act first.
            if (spec.on_click)
                spec.on_click(TrayClick::right_release);
            menu->pop_up(x, y);
        }
    }

    static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* name,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<Impl*>(data)->method(name, parameters, invocation);
    }

    static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                                 const char* name, GError**, gpointer data) {
        return static_cast<Impl*>(data)->property(name);
    }
};

// The menu is built even without a bus, since it comes before the connection check. After a failed
// connection the item stays inert: show() reports the failure and the destructor has nothing to
// undo.
StatusNotifierItem::StatusNotifierItem(TraySpec spec) : impl_(std::make_unique<Impl>()) {
    auto& impl = *impl_;
    impl.spec = std::move(spec);
    // The process id keeps programs apart: process 4321 asks for
    // org.kde.StatusNotifierItem-4321-1.
    impl.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    impl.menu = std::make_unique<TrayMenu>(impl.spec.items, [this](std::string_view id) {
        if (impl_->spec.on_menu)
            impl_->spec.on_menu(id);
    });

    GError* raw = nullptr;
    impl.connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    unique_error error(raw);
    if (!impl.connection)
        return;
    impl.node.reset(g_dbus_node_info_new_for_xml(item_xml, nullptr));
    static const GDBusInterfaceVTable vtable{&Impl::on_method, &Impl::on_property, nullptr, {}};
    // Exported before any name is requested, so a host that reads the properties right after
    // registration finds them.
    impl.object_id = g_dbus_connection_register_object(impl.connection.get(), item_path,
                                                       impl.node->interfaces[0], &vtable, &impl,
                                                       nullptr, nullptr);

    impl.watch_host_names();
    // Also reports the state at the start, once the main loop runs: one of the two handlers is
    // called even if the watcher never changes. Both check the flags first, so that early call is
    // harmless.
    impl.watch_id = g_bus_watch_name_on_connection(
        impl.connection.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
            static_cast<Impl*>(data)->host_may_be_back();
        },
        [](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->host_gone(); },
        &impl, nullptr);
    auto subscribe = [&impl](const char* signal, GDBusSignalCallback callback) {
        return g_dbus_connection_signal_subscribe(
            impl.connection.get(), watcher_name, watcher_name, signal, watcher_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, callback, &impl, nullptr);
    };
    impl.host_registered_id = subscribe("StatusNotifierHostRegistered",
                                        [](GDBusConnection*, const char*, const char*, const char*,
                                           const char*, GVariant*, gpointer data) {
                                            auto& self = *static_cast<Impl*>(data);
                                            // Noted before show() asks, since host_registered()
                                            // consults hosts as well.
                                            self.hosts.watcher_spoke();
                                            self.host_may_be_back();
                                        });
    impl.host_unregistered_id = subscribe("StatusNotifierHostUnregistered",
                                          [](GDBusConnection*, const char*, const char*,
                                             const char*, const char*, GVariant*, gpointer data) {
                                              auto& self = *static_cast<Impl*>(data);
                                              self.hosts.watcher_spoke();
                                              // One host leaving need not be the last, so the
                                              // watcher is asked whether another remains before
                                              // the icon is given up.
                                              if (!self.host_registered())
                                                  self.host_gone();
                                          });
}

// The session connection is shared within the process and can outlive this item, so each watch,
// subscription and object holding a pointer to the Impl is removed by hand. The name is released
// first, through hide(), which does not call on_lost.
StatusNotifierItem::~StatusNotifierItem() {
    auto& impl = *impl_;
    if (!impl.connection)
        return;
    impl.hide();
    g_bus_unwatch_name(impl.watch_id);
    g_dbus_connection_signal_unsubscribe(impl.connection.get(), impl.host_registered_id);
    g_dbus_connection_signal_unsubscribe(impl.connection.get(), impl.host_unregistered_id);
    g_dbus_connection_signal_unsubscribe(impl.connection.get(), impl.host_names_id);
    g_cancellable_cancel(impl.pending.get());
    g_dbus_connection_unregister_object(impl.connection.get(), impl.object_id);
}

// The wish is recorded before the attempt, so an error from show() means not yet rather than
// never. Hiding always succeeds.
Status StatusNotifierItem::set_visible(bool visible) {
    impl_->wanted = visible;
    if (!visible) {
        impl_->hide();
        return {};
    }
    return impl_->show();
}

}  // namespace corvantis::shell::gtk
