/*
 * Fetches page files over HTTP with libsoup, without blocking the main loop. The message and
 * callback of a request travel in one heap record, handed over as user data and taken back when
 * the request finishes, and each path ends in one call of `done`.
 */
#include "shell/gtk/development_server.hpp"

#include <memory>
#include <utility>

namespace corvantis::shell::gtk {
namespace {

// Keeps the message beside the callback because the finish call yields only the body; status and
// content type are read from the message.
struct Fetch {
    unique_gobject<SoupMessage> message;
    std::function<void(Result<DevelopmentFile>)> done;
};

void on_read(GObject* session, GAsyncResult* result, gpointer data) {
    // Takes back the ownership released in `fetch`, so every return below frees the record.
    std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
    if (!body) {
        std::string text = error ? error->message : "no answer";
        if (error)
            g_error_free(error);
        fetch->done(fail("The development server did not answer: " + text));
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    // Copied by size, since a file may contain zero bytes; an empty body can come with a null
    // pointer.
    DevelopmentFile file{std::string(bytes ? bytes : "", size), {}};
    g_bytes_unref(body);
    const auto status = soup_message_get_status(fetch->message.get());
    if (status != SOUP_STATUS_OK) {
        fetch->done(fail("The development server answered " + std::to_string(status)));
        return;
    }
    const char* type = soup_message_headers_get_content_type(
        soup_message_get_response_headers(fetch->message.get()), nullptr);
    file.mime_type = type ? type : "application/octet-stream";
    fetch->done(std::move(file));
}

}  // namespace

DevelopmentServer::DevelopmentServer(std::string base_url)
    : base_url_(std::move(base_url)), session_(soup_session_new()) {
    // Only ever the loopback server: no proxy of the environment's.
    soup_session_set_proxy_resolver(session_.get(), nullptr);
}

void DevelopmentServer::fetch(std::string_view path,
                              std::function<void(Result<DevelopmentFile>)> done) {
    // The base address already ends with a slash, so "/a/b.js" is appended as "a/b.js".
    while (path.starts_with('/'))
        path.remove_prefix(1);
    std::string url = base_url_ + std::string(path);
    unique_gobject<SoupMessage> message(soup_message_new("GET", url.c_str()));
    if (!message) {
        done(fail("Not a development server address: " + url));
        return;
    }
    // Taken before the move below, which leaves `message` empty.
    auto* started = message.get();
    auto fetch = std::make_unique<Fetch>(Fetch{std::move(message), std::move(done)});
    soup_session_send_and_read_async(session_.get(), started, G_PRIORITY_DEFAULT, nullptr, on_read,
                                     fetch.release());
}

}  // namespace corvantis::shell::gtk
