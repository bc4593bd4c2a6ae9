#pragma once

// The application configuration, fixed at build time and handed to the shell at start-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_assets.hpp"

namespace corvantis::config {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Position {
    double x = 0;
    double y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class Theme { system, dark, light };

// One window the shell creates at start-up; sizes are logical pixels of the inner area.
struct WindowConfig {
    std::string label;
    std::string url;  // relative to the embedded pages
    std::string title;
    Size inner_size;
    std::optional<Size> min_inner_size;
    std::optional<Size> max_inner_size;
    std::optional<Position> position;
    bool center = false;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool visible = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool shadow = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    std::optional<Rgba> background_color;
    Theme theme = Theme::system;
};

// A window-shell operation a page may call, and the windows whose pages may call it.
struct CommandGrant {
    std::string command;  // "plugin:window|start_dragging", ...
    std::vector<std::string> windows;
};

struct UpdateSettings {
    std::vector<std::string> endpoints;  // the manifest address
    std::string pubkey;                  // base64 of the two-line Ed25519 public-key file
    std::string windows_install_mode;    // "passive"
    // Trusted beside the system's roots for the manifest and the package; none in the built
    // configuration (a test program sets one for its fake update service).
    std::optional<std::string> extra_root_pem;
};

struct AppContext {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::string package_name;
    std::vector<WindowConfig> windows;  // in creation order
    std::string content_security_policy;
    // Development pair: the policy and the address of the page development server. Always
    // present here; only the shell decides to use them, and only in builds without NDEBUG.
    std::string development_content_security_policy;
    std::vector<std::string> capabilities;  // names, in order
    std::vector<CommandGrant> grants;
    UpdateSettings updates;
    std::string frontend_dist;
    std::string development_url;  // see development_content_security_policy
    std::vector<std::string> bundle_icons;
    std::uint32_t icon_width = 0;
    std::uint32_t icon_height = 0;
    std::span<const std::uint8_t> icon_rgba;  // the default window icon, straight RGBA
    const EmbeddedAssets* assets = nullptr;
    std::string service_origin;  // https origin of the maker's web service

    // Whether `window`'s page may call the window-shell operation `command`.
    bool grants_command(std::string_view window, std::string_view command) const;
};

// Pure construction from build-time constants.
AppContext build_app_context(const EmbeddedAssets& assets);

}  // namespace corvantis::config
