/*
 * Assembles the whole application configuration from build constants and literals in one pass.
 * build_app_context gathers the two window descriptions, the content security policies for built
 * and development pages, the command grants, the update settings and the icon. The service origin
 * is worked out first because both policies and the update endpoint are built from it. Window
 * labels tie the parts together: the grants name windows by the same "main" and "overlay" labels
 * that the window descriptions set, and grants_command later looks them up.
 */
#include "config/app_context.hpp"

#include <algorithm>
#include <array>

#include "config/build_settings.hpp"
#include "config/window_icon.hpp"

namespace corvantis::config {

namespace {

// Fields not set here keep the defaults of WindowConfig, so this window can be maximized,
// minimized and closed.
WindowConfig main_window() {
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Corvantis Companion";
    window.inner_size = {1120, 730};
    window.min_inner_size = Size{860, 640};
    window.center = true;
    window.decorations = false;  // the page draws its own title bar
    window.visible = true;
    window.resizable = true;
    window.focus = true;
    window.focusable = true;
    window.shadow = true;
    window.background_color = Rgba{10, 12, 13, 255};
    window.theme = Theme::dark;
    return window;
}

// Starts hidden and unable to take focus, so creating it at start-up neither shows anything nor
// takes the keyboard from another program.
WindowConfig overlay_window() {
    WindowConfig window;
    window.label = "overlay";
    // Loads the same page as the main window; the query is what tells the two apart.
    window.url = "index.html?window=overlay";
    window.title = "Corvantis Overlay";
    window.inner_size = {360, 410};
    window.position = Position{32, 100};
    window.center = false;
    window.decorations = false;
    window.transparent = true;
    window.always_on_top = true;
    window.skip_taskbar = true;
    window.visible = false;  // shown only through overlay control
    window.resizable = false;
    window.focus = false;
    window.focusable = false;  // until overlay control makes it so
    window.shadow = false;
    window.theme = Theme::system;
    return window;
}

// script_src and connect_src are complete directives, name included, not bare source lists. The
// other eight are shared by both policies.
std::string join_policy(std::string_view script_src, std::string_view connect_src,
                        const std::string& service_origin) {
    // The size must match the list: a missing entry would become an empty string and leave a stray
    // separator in the policy.
    const std::array<std::string, 10> directives = {
        "default-src 'self'",
        std::string(script_src),
        "style-src 'self' 'unsafe-inline'",
        "img-src 'self' " + service_origin + " asset: http://asset.localhost",
        "font-src 'self'",
        std::string(connect_src),
        "object-src 'none'",
        "base-uri 'none'",
        "frame-src 'none'",
        "form-action 'none'",
    };
    std::string policy;
    for (const auto& directive : directives) {
        // Empty only before the first directive, so separators fall between entries: "a", "b"
        // gives "a; b".
        if (!policy.empty())
            policy += "; ";
        policy += directive;
    }
    return policy;
}

// Acts as an allow list: a command missing here is granted to no window.
std::vector<CommandGrant> command_grants() {
    const std::vector<std::string> both = {"main", "overlay"};
    const std::vector<std::string> main_only = {"main"};
    return {
        // capability "companion"
        {"plugin:event|listen", both},
        {"plugin:event|unlisten", both},
        {"plugin:window|start_dragging", both},
        // capability "main-window": the overlay has no frame controls
        {"plugin:window|close", main_only},
        {"plugin:window|is_focused", main_only},
        {"plugin:window|is_maximized", main_only},
        {"plugin:window|minimize", main_only},
        {"plugin:window|toggle_maximize", main_only},
    };
}

}  // namespace

// Both names must match exactly. For "overlay" and "plugin:window|close" the command is found but
// its windows hold only "main", so the answer is false; an unknown command or label gives false
// too.
bool AppContext::grants_command(std::string_view window, std::string_view command) const {
    return std::ranges::any_of(grants, [&](const CommandGrant& grant) {
        return grant.command == command &&
               std::ranges::find(grant.windows, window) != grant.windows.end();
    });
}

AppContext build_app_context(const EmbeddedAssets& assets) {
    AppContext context;
    context.product_name = std::string(build::product_name);
    context.main_binary_name = "Corvantis";
    context.version = std::string(build::version);
    context.identifier = std::string(build::identifier);
    context.description = std::string(build::description);
    context.package_name = "corvantis-companion";
    // Must come before the policies and the update endpoint, which read it.
    context.service_origin = "https://" + std::string(build::service_host);
    context.windows = {main_window(), overlay_window()};
    context.content_security_policy =
        join_policy("script-src 'self'", "connect-src 'self' ipc: http://ipc.localhost",
                    context.service_origin);
    // Differs from the built policy in allowing inline scripts and the development server's
    // WebSocket, whose port must stay equal to the one in development_url.
    context.development_content_security_policy = join_policy(
        "script-src 'self' 'unsafe-inline'",
        "connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:1420", context.service_origin);
    context.capabilities = {"companion", "main-window"};
    context.grants = command_grants();
    context.updates.endpoints = {context.service_origin + "/companion/latest.json"};
    context.updates.pubkey = std::string(build::update_pubkey);
    context.updates.windows_install_mode = "passive";
    context.frontend_dist = "../dist";
    context.development_url = "http://127.0.0.1:1420/";
    context.bundle_icons = {"icons/icon.ico", "icons/icon.png"};
    context.icon_width = window_icon_width;
    context.icon_height = window_icon_height;
    context.icon_rgba = window_icon_rgba();
    // Only the address is kept, so assets must outlive the context and its copies.
    context.assets = &assets;
    return context;
}

}  // namespace corvantis::config
