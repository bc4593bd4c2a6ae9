/*
 * Builds one list of items into two menus: one exported over the bus for a host that draws it
 * itself, and a GTK one that pop_up() opens when the host only passes on a click. Choosing an item
 * in either ends in the same callback, with that item's id.
 */
#include "shell/gtk/tray_menu.hpp"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <string>

#include "shell/gtk/handles.hpp"

namespace corvantis::shell::gtk {

struct TrayMenu::Impl {
    std::function<void(std::string_view)> chosen;
    // Each item keeps its id where the signal handlers can find it.
    std::vector<std::unique_ptr<std::string>> ids;
    // Declared after ids, so the server and root are released first, while the strings their items
    // point to still exist.
    unique_gobject<DbusmenuServer> server;
    unique_gobject<DbusmenuMenuitem> root;
    GtkWidget* menu = nullptr;  // owned through the sink reference taken below

    // The signal's data is the exported item itself, which carries both the Impl and the id;
    // on_own() gets the Impl directly and reads only the id from its item.
    static void on_exported(DbusmenuMenuitem*, guint, gpointer data) {
        auto* self = static_cast<Impl*>(g_object_get_data(G_OBJECT(data), "corvantis-menu"));
        auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(data), "corvantis-id"));
        if (self && id)
            self->chosen(*id);
    }

    static void on_own(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(item), "corvantis-id"));
        if (id)
            self->chosen(*id);
    }
};

TrayMenu::TrayMenu(const std::vector<TrayMenuItem>& items,
                   std::function<void(std::string_view id)> chosen)
    : impl_(std::make_unique<Impl>()) {
    auto& impl = *impl_;
    impl.chosen = std::move(chosen);
    impl.root.reset(dbusmenu_menuitem_new());
    impl.menu = gtk_menu_new();
    g_object_ref_sink(impl.menu);
    for (const auto& item : items) {
        // Allocated one by one, so the pointers handed out below stay valid when the vector grows.
        impl.ids.push_back(std::make_unique<std::string>(item.id));
        std::string* id = impl.ids.back().get();

        DbusmenuMenuitem* exported = dbusmenu_menuitem_new();
        dbusmenu_menuitem_property_set(exported, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
        dbusmenu_menuitem_property_set_bool(exported, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        dbusmenu_menuitem_property_set_bool(exported, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        g_object_set_data(G_OBJECT(exported), "corvantis-menu", &impl);
        g_object_set_data(G_OBJECT(exported), "corvantis-id", id);
        g_signal_connect(exported, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(&Impl::on_exported), exported);
        dbusmenu_menuitem_child_append(impl.root.get(), exported);
        g_object_unref(exported);  // the root holds it

        GtkWidget* own = gtk_menu_item_new_with_label(item.text.c_str());
        g_object_set_data(G_OBJECT(own), "corvantis-id", id);
        g_signal_connect(own, "activate", G_CALLBACK(&Impl::on_own), &impl);
        gtk_menu_shell_append(GTK_MENU_SHELL(impl.menu), own);
        // Popping up the menu does not show its items; each needs this.
        gtk_widget_show(own);
    }
    impl.server.reset(dbusmenu_server_new(object_path));
    // Set once all items are in, so the exported menu is complete from the start.
    dbusmenu_server_set_root(impl.server.get(), impl.root.get());
}

TrayMenu::~TrayMenu() {
    // Destroying takes the menu and its items down; the reference taken in the constructor is
    // dropped only afterwards.
    gtk_widget_destroy(impl_->menu);
    g_object_unref(impl_->menu);
}

void TrayMenu::pop_up(int x, int y) {
    // The host's request carries no event of ours, so the menu gets a made-up click at the
    // place the host names, on the root window.
    GdkWindow* root = gdk_get_default_root_window();
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> trigger(gdk_event_new(GDK_BUTTON_RELEASE),
                                                                 &gdk_event_free);
    // Freeing the event also releases its window, so it needs a reference of its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(root));
    trigger->button.send_event = TRUE;
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.x = trigger->button.x_root = x;
    trigger->button.y = trigger->button.y_root = y;
    trigger->button.button = 3;
    // GTK finds the pointer through the event's device, which a made-up event lacks until it is
    // set here.
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root)))
        gdk_event_set_device(trigger.get(), gdk_seat_get_pointer(seat));
    gtk_menu_popup_at_pointer(GTK_MENU(impl_->menu), trigger.get());
}

}  // namespace corvantis::shell::gtk
