// The page side of each window: the embedded pages served from our own scheme under the
// content security policy, the injected bridge, the command channel and event delivery.

#include <webkit2/webkit2.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "config/inflate_file.hpp"
#include "shell/gtk/development_server.hpp"
#include "shell/gtk/handles.hpp"
#include "shell/gtk/native_window.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_policy.hpp"
#include "support/base64.hpp"
#include "support/random_bytes.hpp"

namespace corvantis::shell::gtk {
namespace {

// Page requests enter at serve_page_file, which takes bytes from the development server or the
// embedded assets and leaves the headers and policy to finish_page. create_web_view builds a view
// around the injected bridge, whose messages reach on_page_message; that hands them to the shell
// and sends the reply back through PendingReply. deliver_event carries events the other way, as a
// function call in the page. Both directions first test the view's current address with
// is_own_page. register_page_scheme has to run before load_page, since WebKit cannot load an
// address whose scheme it does not know.
constexpr const char* page_scheme = "corvantis";
constexpr std::string_view page_origin = "corvantis://app/";

#ifndef NDEBUG
// Debug builds take the pages' files from the development server; the shell still serves them
// under its own scheme, with the development policy.
constexpr bool use_development_server = true;
#else
constexpr bool use_development_server = false;
#endif

// WebKit hands this back with each request. `development` stays null unless register_page_scheme
// fills it, and serve_page_file picks its source by that pointer alone.
struct SchemeData {
    const config::AppContext* context = nullptr;
    std::unique_ptr<DevelopmentServer> development;
};

// Only the pages the shell itself serves; any other page, the development server's own
// address included, gets neither the bridge nor an answer.
bool is_own_page(std::string_view uri, const config::AppContext&) {
    return uri.starts_with(page_origin);
}

std::string page_base(const config::AppContext&) {
    return std::string(page_origin);
}

// An empty result means that no random bytes could be had; the caller must test for it before
// using the nonce.
std::string fresh_nonce() {
    std::array<std::uint8_t, 16> bytes{};
    if (!support::fill_random(bytes))
        return {};
    return support::base64_encode(bytes);
}

// Stands for every failure to serve, not just a missing file: a foreign address, a failed fetch or
// inflation, or a missing nonce look the same to the page. The finish call does not take over the
// error, so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such page file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Answers with the file under `policy`; an HTML page gets a fresh nonce in the policy and on its
// own script and style elements.
void finish_page(WebKitURISchemeRequest* request, std::string bytes, std::string mime,
                 std::string policy, const config::AppContext& context,
                 StyleNonce style_nonce = StyleNonce::add) {
    // The second test admits parameters, as in "text/html; charset=utf-8", without taking in a
    // longer type name that merely begins the same way.
    if (mime == "text/html" || mime.starts_with("text/html;")) {
        std::string nonce = fresh_nonce();
        // Refuses the page rather than sending it with an empty nonce in its policy.
        if (nonce.empty()) {
            finish_not_found(request);
            return;
        }
        // Stays empty when there are no embedded assets, and the policy is then completed without
        // hashes.
        std::span<const std::string_view> hashes;
        if (context.assets)
            hashes = context.assets->csp_hashes;
        // Policy and document must carry the same nonce, or the browser would block the page's own
        // inline elements; hence one value goes into both calls.
        policy = complete_policy(policy, nonce, hashes, style_nonce);
        bytes = place_nonce(bytes, nonce);
    }

    auto body = std::make_unique<std::string>(std::move(bytes));
    // Pointer and size are read before the call below, because body.release() empties `body` and
    // the order in which arguments are evaluated is not fixed.
    auto* data_start = body->data();
    auto data_size = body->size();
    // The bytes are not copied: the GBytes points into the heap string and owns it. Its free
    // function gets the std::string object, not the characters, and deletes it when the last
    // reference goes.
    GBytes* stored = g_bytes_new_with_free_func(
        data_start, data_size,
        [](gpointer text) { std::unique_ptr<std::string> owned(static_cast<std::string*>(text)); },
        body.release());
    unique_gobject<GInputStream> stream(g_memory_input_stream_new_from_bytes(stored));
    gsize length = g_bytes_get_size(stored);
    // The stream holds its own reference, so the text lives on until WebKit has finished reading;
    // the length had to be read before this one is given up.
    g_bytes_unref(stored);
    unique_gobject<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    // Set after the headers, which would otherwise replace it.
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The callback owns a reference to the request, so the request stays alive however late the fetch
// answers. `context` is captured by reference and must outlive the fetch.
void serve_development_file(WebKitURISchemeRequest* request, DevelopmentServer& server,
                            std::string_view path, const config::AppContext& context) {
    unique_gobject<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    server.fetch(path,
                 [held = std::shared_ptr<WebKitURISchemeRequest>(held.release(), GObjectRelease{}),
                  &context](Result<DevelopmentFile> file) {
                     if (!file) {
                         finish_not_found(held.get());
                         return;
                     }
                     finish_page(held.get(), std::move(file->bytes), std::move(file->mime_type),
                                 context.development_content_security_policy, context,
                                 StyleNonce::leave_out);
                 });
}

// The development server, when present, answers for every path, with no fallback to the embedded
// files. Otherwise the path is looked up in the assets and inflated.
void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    auto& scheme = *static_cast<SchemeData*>(data);
    const auto& context = *scheme.context;
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(page_origin)) {
        finish_not_found(request);
        return;
    }
    if (scheme.development) {
        serve_development_file(request, *scheme.development, uri.substr(page_origin.size()),
                               context);
        return;
    }
    if (context.assets == nullptr) {
        finish_not_found(request);
        return;
    }
    std::string path(uri.substr(page_origin.size() - 1));
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/")
        path = "/index.html";
    const config::EmbeddedFile* file = context.assets->find(path);
    // A file that is absent and one that fails to inflate end in the same error, so one check
    // covers both.
    auto bytes = file ? config::inflate_file(*file) : Result<std::string>(fail("missing"));
    if (!bytes) {
        finish_not_found(request);
        return;
    }
    finish_page(request, std::move(*bytes), std::string(file->mime_type),
                context.content_security_policy, context);
}

// A reply to the page is sent on the main thread, whichever thread answered.
struct PendingReply {
    // Both pointers are references owned by this struct: on_page_message takes them and release()
    // gives them back.
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;

    // Only the first answer is sent. It releases the reply, so a later call finds null and does
    // nothing.
    void answer(Reply::Kind kind, const std::string& text) {
        if (!reply)
            return;
        std::string envelope = reply_envelope(kind, text);
        unique_gobject<JSCValue> value(jsc_value_new_string(context, envelope.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
        release();
    }
    // Each pointer is nulled as it is given back, so the destructor running after an answer does
    // not drop a reference twice.
    void release() {
        if (reply)
            webkit_script_message_reply_unref(std::exchange(reply, nullptr));
        if (context)
            g_object_unref(std::exchange(context, nullptr));
    }
    ~PendingReply() { release(); }
};

// The answer may come after this handler has returned, so `pending` keeps the reply and its script
// context alive until then. TRUE tells WebKit that the reply is dealt with here, which holds for
// refusals too, since they go out through the same `answer`.
gboolean on_page_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    auto pending = std::make_shared<PendingReply>();
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    GtkShell* shell = &native->shell;
    // Captures the shell and the pending reply but not the window, so answering does not touch
    // `native`.
    Reply answer([shell, pending](Reply::Kind kind, std::string text) {
        shell->run_on_main(
            [pending, kind, text = std::move(text)] { pending->answer(kind, text); });
    });

    // Read anew for each message, because the view may have navigated since the last one. A view
    // that has loaded nothing has no address and is refused as well.
    const char* uri = webkit_web_view_get_uri(native->view);
    if (!uri || !is_own_page(uri, shell->app_context())) {
        answer.refuse("Commands are accepted only from the application's own pages");
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        answer.refuse("The command is malformed");
        return TRUE;
    }
    unique_gchars text(jsc_value_to_string(value));
    shell->handle_page_message(*native, text ? text.get() : "", std::move(answer));
    return TRUE;
}

// TRUE means the decision has been made here; FALSE leaves the remaining kind, the response to a
// request, to WebKit's default. An ignored navigation leaves the current page in place.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && is_own_page(uri, native->shell.app_context())) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

// Without a GPU, as on most machines this runs on, GL compositing runs on a software GL driver
// that makes the web process larger and costs more CPU, so an opaque window paints on the CPU.
// A transparent one cannot: painted on the CPU, its updates are laid over what the window
// showed before, so wherever the page turns more transparent (a card that shrinks, text behind
// a translucent card) the old picture stays.
WebKitSettings* settings_for(const config::WindowConfig& window) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, window.transparent ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The caller owns the new settings object; create_web_view keeps it until the view holds its
    // own reference.
    return settings;
}

// Null tells WebKit that no view was made, so a page's window.open() opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    // Cleared at the start of the load, not at its end, so that subscriptions the new page makes
    // while loading are kept.
    if (event == WEBKIT_LOAD_STARTED) {
        // A new document has no listeners yet.
        native->subscriptions.clear();
    } else if (event == WEBKIT_LOAD_FINISHED) {
        native->shell.page_loaded(*native);
    }
}

// The finish call has to be made to collect the outcome, but both value and error are dropped: a
// listener that throws does not affect the shell.
void on_dispatched(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    if (error)
        g_error_free(error);
}

}  // namespace

void register_page_scheme(GtkShell&, const config::AppContext& context) {
    // Static because WebKit keeps this address for all later requests. `context` is kept by
    // address too, so it must live as long as pages can be requested.
    static SchemeData data;
    data.context = &context;
    // In a release build the constant is false, so a configured development address has no effect.
    if (use_development_server && !context.development_url.empty()) {
        data.development = std::make_unique<DevelopmentServer>(context.development_url);
    }
    WebKitWebContext* web_context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(web_context, page_scheme, serve_page_file, &data,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Counted as secure, the scheme is not treated as insecure content; the call after it lets
    // cross-origin requests be made to it under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

// The message handler and the bridge are put into the content manager before the view exists, so
// its first page already has them. `native` is handed to the signals as a bare pointer and must
// outlive them. The widget comes back with a floating reference, which the container it is added
// to takes over.
GtkWidget* create_web_view(NativeWindow& native, const config::AppContext&,
                           const NativeWindow* related) {
    unique_gobject<WebKitUserContentManager> content(webkit_user_content_manager_new());
    g_signal_connect(content.get(),
                     ("script-message-with-reply-received::" + std::string(bridge_channel)).c_str(),
                     G_CALLBACK(on_page_message), &native);
    // Registered after the signal is connected, so no message can arrive without a handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), std::string(bridge_channel).c_str(), nullptr);

    std::string allowed_origin = std::string(page_origin) + "*";
    const char* allow_list[] = {allowed_origin.c_str(), nullptr};
    std::string source = bridge_script(native.shell.invocation_key(), native.label());
    // Injected at document start, the bridge is there before the page's own scripts run; frames
    // inside the page do not get it.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);

    // Later views share the first one's web process: one process less per window. The settings
    // are given at construction: changing the acceleration policy of a made view keeps its page
    // from ever loading.
    unique_gobject<WebKitSettings> settings(settings_for(native.config));
    GtkWidget* widget = nullptr;
    // A related view takes its web context from the other view, so only the first names one.
    if (related) {
        widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view,
                                         "settings", settings.get(), "user-content-manager",
                                         content.get(), nullptr));
    } else {
        widget = GTK_WIDGET(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(), "settings",
            settings.get(), "user-content-manager", content.get(), nullptr));
    }
    native.view = WEBKIT_WEB_VIEW(widget);

    // A configured colour wins, even for a transparent window; without one, a transparent window
    // stays fully clear and any other becomes opaque white. Channels are scaled from 255 to 1, so
    // 51 becomes 0.2.
    GdkRGBA background{0, 0, 0, 0};
    if (const auto& color = native.config.background_color) {
        background = {color->red / 255.0, color->green / 255.0, color->blue / 255.0,
                      color->alpha / 255.0};
    } else if (!native.config.transparent) {
        background = {1, 1, 1, 1};
    }
    webkit_web_view_set_background_color(native.view, &background);

    g_signal_connect(widget, "decide-policy", G_CALLBACK(on_decide_policy), &native);
    g_signal_connect(widget, "create", G_CALLBACK(on_create), &native);
    g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), &native);
    return widget;
}

// Loads once per window: the flag is set on the first call, and later calls return without
// reloading.
void load_page(NativeWindow& native, const config::AppContext& context) {
    if (std::exchange(native.page_requested, true))
        return;
    std::string uri = page_base(context) + native.config.url;
    webkit_web_view_load_uri(native.view, uri.c_str());
}

// An event for a view that is not showing one of the shell's own pages is dropped, not kept for
// later.
void deliver_event(NativeWindow& native, const std::string& event, const std::string& payload) {
    const char* uri = webkit_web_view_get_uri(native.view);
    if (!uri || !is_own_page(uri, native.shell.app_context()))
        return;
    // The payload travels as an argument, never as script text.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    // Dumping the dispatcher's name as JSON quotes and escapes it into a valid script string. The
    // typeof test makes the call a no-op in a document that has no dispatcher. `event` and
    // `payload` are the names of the arguments built above.
    std::string body = "const dispatch = window[" +
                       nlohmann::json(std::string(event_dispatcher)).dump() +
                       "]; if (typeof dispatch === 'function') dispatch(event, payload);";
    webkit_web_view_call_async_javascript_function(native.view, body.c_str(), -1,
                                                   g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, on_dispatched, nullptr);
}

}  // namespace corvantis::shell::gtk
