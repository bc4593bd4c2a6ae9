// The reference for the start-up benchmark: the plainest WebKitGTK window that shows the same
// built pages (served from a folder through a custom scheme), with no shell around it.
// Usage: startup_bare_window <pages folder>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

// Set once in main before the first load; serve reads it here because it is registered without
// user data.
std::string pages;

// Answers one request with a whole file read into memory. The path starts with a slash, so with
// pages "dist" the path "/index.html" reads "dist/index.html".
void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    gchar* contents = nullptr;
    gsize length = 0;
    std::string file = pages + path;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
        // WebKit copies the error, so it is freed here; each request must be finished exactly
        // once, hence the return.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The stream takes over contents and releases it with g_free, so contents must not be freed
    // here.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    gchar* type = g_content_type_guess(file.c_str(), nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(type);
    // The guess depends on the system's MIME database, and WebKit refuses module scripts without a
    // JavaScript type, so the type is fixed for this ending.
    if (path.ends_with(".js")) {
        g_free(mime);
        mime = g_strdup("text/javascript");
    }
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime);
    g_free(mime);
    g_free(type);
    // The request holds its own reference while it reads; this drops only the local one.
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // Checked after gtk_init, which removes the options it recognises from argv.
    if (argc < 2)
        return 2;
    pages = argv[1];
    WebKitWebContext* context = webkit_web_context_get_default();
    // The scheme must be registered before the view loads its first address.
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    // Module scripts are fetched in CORS mode, which a custom scheme has to be enabled for.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare Window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 730);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GtkWidget* view = webkit_web_view_new();
    GdkRGBA background{10 / 255.0, 12 / 255.0, 13 / 255.0, 1};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Without this the main loop would keep running after the window is closed.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
