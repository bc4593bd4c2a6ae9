// The baseline of the start and memory figures: the plainest WebKitGTK program with the same two
// windows as ours, showing the same built pages (served from a folder through a custom scheme):
// a main window, and a hidden transparent always-on-top overlay whose page loads at start too.
// It keeps WebKitGTK's defaults: a web process per view and hardware acceleration on.
// Usage: bare_two_windows <pages folder>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

std::string pages;

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    gchar* contents = nullptr;
    gsize length = 0;
    std::string file = pages + path;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    gchar* type = g_content_type_guess(file.c_str(), nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(type);
    if (path.ends_with(".js")) {
        g_free(mime);
        mime = g_strdup("text/javascript");
    }
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime);
    g_free(mime);
    g_free(type);
    g_object_unref(stream);
}

GtkWidget* window_with_page(const char* title, int width, int height, const GdkRGBA& background,
                            const char* uri) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    if (background.alpha < 1) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    GtkWidget* view = webkit_web_view_new();
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2)
        return 2;
    pages = argv[1];
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

    GtkWidget* main_window = window_with_page(
        "Bare Window", 1120, 730, {10 / 255.0, 12 / 255.0, 13 / 255.0, 1}, "bare://app/index.html");
    gtk_window_set_position(GTK_WINDOW(main_window), GTK_WIN_POS_CENTER);
    g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* overlay = window_with_page("Bare Overlay", 360, 410, {0, 0, 0, 0},
                                          "bare://app/index.html?window=overlay");
    gtk_window_move(GTK_WINDOW(overlay), 32, 100);
    gtk_window_set_keep_above(GTK_WINDOW(overlay), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(overlay), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(overlay), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(overlay), FALSE);
    gtk_widget_realize(overlay);  // made, never shown, like ours until a match starts

    gtk_widget_show(main_window);
    gtk_main();
    return 0;
}
