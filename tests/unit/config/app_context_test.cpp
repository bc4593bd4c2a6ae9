/*
 * Compares the AppContext from build_app_context with values written out in full: windows, content
 * policies, command grants, update settings, identity and icon. Each test builds its own context
 * from the same empty asset set, so the tests share no changing state and can run in any order.
 * The `text` overloads turn settings of different types into strings, which lets one table cover
 * both windows. Where a check guards later indexing or dereferencing, it is an ASSERT, so the test
 * stops there.
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "config/build_settings.hpp"
#include "support/base64.hpp"

namespace corvantis::config {
namespace {

// No page files are needed to check the settings themselves.
const EmbeddedAssets no_assets{};

std::string text(bool value) {
    return value ? "yes" : "no";
}
// The cast drops any fraction, so a width of 1120 and a height of 730 read as "1120x730" without
// decimals.
std::string text(const Size& size) {
    return std::to_string(static_cast<int>(size.width)) + "x" +
           std::to_string(static_cast<int>(size.height));
}
std::string text(const Position& position) {
    return std::to_string(static_cast<int>(position.x)) + "," +
           std::to_string(static_cast<int>(position.y));
}
// Channels are printed as decimal numbers in red, green, blue, alpha order, such as "10 12 13
// 255".
std::string text(const Rgba& color) {
    return std::to_string(color.red) + " " + std::to_string(color.green) + " " +
           std::to_string(color.blue) + " " + std::to_string(color.alpha);
}
std::string text(Theme theme) {
    switch (theme) {
        case Theme::system:
            return "system";
        case Theme::dark:
            return "dark";
        case Theme::light:
            return "light";
    }
    // Reached only by a value outside the three enumerators; "?" matches no expected theme, so the
    // row fails.
    return "?";
}
// Has to follow the plain overloads: the inner call finds those declared before this point, and
// the types' own namespaces would not lead it to an unnamed one.
template <class T>
std::string text(const std::optional<T>& value) {
    return value ? text(*value) : "none";
}

// One setting with the text expected for each window. `read` returns a string whatever the
// setting's type, so labels, flags, sizes and colours fit in the same array.
struct WindowRow {
    const char* setting;
    std::function<std::string(const WindowConfig&)> read;
    std::string main;
    std::string overlay;
};

TEST(AppContext, WindowsAreMainThenOverlayWithEverySettingOfTheirTable) {
    const AppContext context = build_app_context(no_assets);
    // The count must hold before the two windows are taken by index; main comes first.
    ASSERT_EQ(context.windows.size(), 2u);
    const WindowConfig& main = context.windows[0];
    const WindowConfig& overlay = context.windows[1];

    // An optional setting that is unset reads "none", which differs from a flag that is off, "no".
    // The overlay has no minimum size, for example, while its "centred" is a plain "no".
    const WindowRow rows[] = {
        {"label", [](auto& w) { return w.label; }, "main", "overlay"},
        {"page", [](auto& w) { return w.url; }, "index.html", "index.html?window=overlay"},
        {"title", [](auto& w) { return w.title; }, "Corvantis Companion", "Corvantis Overlay"},
        {"inner size", [](auto& w) { return text(w.inner_size); }, "1120x730", "360x410"},
        {"minimum inner size", [](auto& w) { return text(w.min_inner_size); }, "860x640", "none"},
        {"maximum inner size", [](auto& w) { return text(w.max_inner_size); }, "none", "none"},
        {"position", [](auto& w) { return text(w.position); }, "none", "32,100"},
        {"centred", [](auto& w) { return text(w.center); }, "yes", "no"},
        {"decorations", [](auto& w) { return text(w.decorations); }, "no", "no"},
        {"transparent", [](auto& w) { return text(w.transparent); }, "no", "yes"},
        {"always on top", [](auto& w) { return text(w.always_on_top); }, "no", "yes"},
        {"skip taskbar", [](auto& w) { return text(w.skip_taskbar); }, "no", "yes"},
        {"visible", [](auto& w) { return text(w.visible); }, "yes", "no"},
        {"resizable", [](auto& w) { return text(w.resizable); }, "yes", "no"},
        {"maximizable", [](auto& w) { return text(w.maximizable); }, "yes", "yes"},
        {"minimizable", [](auto& w) { return text(w.minimizable); }, "yes", "yes"},
        {"closable", [](auto& w) { return text(w.closable); }, "yes", "yes"},
        {"focused", [](auto& w) { return text(w.focus); }, "yes", "no"},
        {"focusable", [](auto& w) { return text(w.focusable); }, "yes", "no"},
        {"shadow", [](auto& w) { return text(w.shadow); }, "yes", "no"},
        {"fullscreen", [](auto& w) { return text(w.fullscreen); }, "no", "no"},
        {"maximized", [](auto& w) { return text(w.maximized); }, "no", "no"},
        {"always on bottom", [](auto& w) { return text(w.always_on_bottom); }, "no", "no"},
        {"all workspaces", [](auto& w) { return text(w.visible_on_all_workspaces); }, "no", "no"},
        {"content protected", [](auto& w) { return text(w.content_protected); }, "no", "no"},
        {"background colour", [](auto& w) { return text(w.background_color); }, "10 12 13 255",
         "none"},
        {"theme", [](auto& w) { return text(w.theme); }, "dark", "system"},
    };
    // Mismatches don't stop the loop, so one run reports each differing setting with its window.
    for (const auto& row : rows) {
        EXPECT_EQ(row.read(main), row.main) << "main window, " << row.setting;
        EXPECT_EQ(row.read(overlay), row.overlay) << "overlay window, " << row.setting;
    }
}

TEST(AppContext, PoliciesAreTheTenDirectivesInOrder) {
    const AppContext context = build_app_context(no_assets);
    // Taken from the build's host setting, so the expected policies follow that host when it
    // changes.
    const std::string origin = "https://" + std::string(build::service_host);
    EXPECT_EQ(context.service_origin, origin);
    // The whole string is compared, so the order of directives, the order of sources within them
    // and the spacing all count.
    EXPECT_EQ(context.content_security_policy,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' " +
                  origin +
                  " asset: http://asset.localhost; font-src 'self'; "
                  "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; "
                  "base-uri 'none'; frame-src 'none'; form-action 'none'");
    // Differs from the policy above in two places: scripts may be inline, and connect-src also
    // admits a WebSocket to port 1420, the port of the development URL.
    EXPECT_EQ(context.development_content_security_policy,
              "default-src 'self'; script-src 'self' 'unsafe-inline'; "
              "style-src 'self' 'unsafe-inline'; "
              "img-src 'self' " +
                  origin +
                  " asset: http://asset.localhost; font-src 'self'; "
                  "connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:1420; "
                  "object-src 'none'; base-uri 'none'; frame-src 'none'; form-action 'none'");
}

struct GrantCase {
    const char* command;
    bool main;
    bool overlay;
};

// Lets a failure message name the case by its command; the empty command prints as nothing.
std::ostream& operator<<(std::ostream& out, const GrantCase& c) {
    return out << c.command;
}

TEST(AppContext, GrantsEachWindowExactlyItsShellCommands) {
    const AppContext context = build_app_context(no_assets);
    EXPECT_EQ(context.capabilities, (std::vector<std::string>{"companion", "main-window"}));
    // Names must match exactly: a change of case, a trailing space or an empty string is refused.
    // Three commands are open to both windows and five to the main window alone.
    const GrantCase cases[] = {
        {"plugin:event|listen", true, true},
        {"plugin:event|unlisten", true, true},
        {"plugin:window|start_dragging", true, true},
        {"plugin:window|close", true, false},
        {"plugin:window|is_focused", true, false},
        {"plugin:window|is_maximized", true, false},
        {"plugin:window|minimize", true, false},
        {"plugin:window|toggle_maximize", true, false},
        // Shell commands outside the list, and near misses of listed ones.
        {"plugin:window|set_size", false, false},
        {"plugin:event|emit", false, false},
        {"plugin:window|CLOSE", false, false},
        {"plugin:window|close ", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context.grants_command("main", c.command), c.main) << "main: " << c;
        EXPECT_EQ(context.grants_command("overlay", c.command), c.overlay) << "overlay: " << c;
        // A label that belongs to neither window gets nothing, even for commands that both windows
        // may use.
        EXPECT_FALSE(context.grants_command("settings", c.command)) << "unknown window: " << c;
    }
    // Eight is the number of distinct commands granted above, not the eleven pairs of window and
    // command (3 × 2 + 5). The count also exposes a grant that the table doesn't list.
    EXPECT_EQ(context.grants.size(), 8u);
}

TEST(AppContext, UpdatesUseTheServiceManifestAndAMinisignPublicKey) {
    const AppContext context = build_app_context(no_assets);
    EXPECT_EQ(context.updates.endpoints,
              (std::vector<std::string>{"https://" + std::string(build::service_host) +
                                        "/companion/latest.json"}));
    EXPECT_EQ(context.updates.windows_install_mode, "passive");
    EXPECT_EQ(context.updates.pubkey, build::update_pubkey);
    EXPECT_FALSE(context.updates.extra_root_pem.has_value()) << "only the system's roots";

    // A key in any other form would make every update fail verification.
    ASSERT_EQ(context.updates.pubkey.size(), 152u);
    // The setting is base64 around a whole minisign key file, whose second line is base64 again.
    // The 152 outer characters decode to at most 114 bytes, and the 42 bytes of the key take 56
    // characters on their line.
    const auto file = support::base64_decode(context.updates.pubkey);
    ASSERT_TRUE(file.has_value()) << file.error();
    const std::string lines(file->begin(), file->end());
    ASSERT_TRUE(lines.starts_with("untrusted comment: ")) << lines;
    const auto break_at = lines.find('\n');
    ASSERT_NE(break_at, std::string::npos);
    std::string key_line = lines.substr(break_at + 1);
    // Removes the newline that may end the file, leaving only the base64 text for the second
    // decoding.
    if (key_line.ends_with('\n'))
        key_line.pop_back();
    const auto key = support::base64_decode(key_line);
    ASSERT_TRUE(key.has_value()) << key_line;
    // The size is settled before the first two bytes are read; those spell "Ed", the signature
    // algorithm's tag.
    ASSERT_EQ(key->size(), 42u) << "algorithm (2), key id (8), Ed25519 key (32)";
    EXPECT_EQ((*key)[0], 'E');
    EXPECT_EQ((*key)[1], 'd');
}

TEST(AppContext, IdentityAndBuildSettings) {
    const AppContext context = build_app_context(no_assets);
    EXPECT_EQ(context.product_name, "Corvantis Companion");
    EXPECT_EQ(context.main_binary_name, "Corvantis");
    EXPECT_EQ(context.version, "0.1.4");
    EXPECT_EQ(context.identifier, "com.corvantis.companion");
    EXPECT_EQ(context.description, "Corvantis League of Legends companion");
    EXPECT_EQ(context.package_name, "corvantis-companion");
    EXPECT_EQ(context.frontend_dist, "../dist");
    EXPECT_EQ(context.development_url, "http://127.0.0.1:1420/");
    EXPECT_EQ(context.bundle_icons, (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));
    // Compares addresses: the context points at the assets it was given, so they have to outlive
    // it.
    EXPECT_EQ(context.assets, &no_assets);
}

TEST(AppContext, WindowIconIsTheLogoInTheAccentColourOnTransparency) {
    const AppContext context = build_app_context(no_assets);
    ASSERT_EQ(context.icon_width, 32u);
    ASSERT_EQ(context.icon_height, 32u);
    // 32 × 32 pixels at four bytes each, in red, green, blue, alpha order.
    ASSERT_EQ(context.icon_rgba.size(), 4096u);
    std::size_t opaque = 0, clear = 0;
    for (std::size_t at = 0; at < context.icon_rgba.size(); at += 4) {
        const auto pixel = context.icon_rgba.subspan(at, 4);
        // The colour of a fully clear pixel can't be seen, so it isn't checked.
        if (pixel[3] == 0) {
            ++clear;
            continue;
        }
        // Partly transparent pixels count as neither opaque nor clear, yet must still have the
        // full accent colour: the channels are not scaled by alpha.
        if (pixel[3] == 255)
            ++opaque;
        EXPECT_EQ(pixel[0], 0xc2) << "pixel " << at / 4;
        EXPECT_EQ(pixel[1], 0xf9) << "pixel " << at / 4;
        EXPECT_EQ(pixel[2], 0x70) << "pixel " << at / 4;
    }
    // A mark, not an empty or filled square: the corners are clear, much of it is solid.
    EXPECT_GT(opaque, 200u);
    // Both limits are out of 1024 pixels.
    EXPECT_GT(clear, 200u);
    EXPECT_EQ(context.icon_rgba[3], 0) << "top-left corner";
    // Byte 4095 is the alpha of pixel 1023, the last one.
    EXPECT_EQ(context.icon_rgba[4095], 0) << "bottom-right corner";
}

}  // namespace
}  // namespace corvantis::config
