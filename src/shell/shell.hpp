#pragma once

// The one seam between the program and the desktop: everything the core asks of windows,
// events, commands, tray, shortcuts, updates and folders goes through `Shell`. The real
// implementation lives in shell/gtk/, the in-memory one in tests/support/.
//
// Threads: operations marked [any thread] may be called from a runtime worker. Window
// queries are answered from a copy the main thread keeps current, and window requests made
// off the main thread are posted there and reported accepted, so a worker never waits for
// the main thread (which takes the same locks). Everything else is [main thread].

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/reply.hpp"
#include "shell/shortcut.hpp"
#include "shell/update_package.hpp"
#include "support/result.hpp"

namespace corvantis::support {
class Runtime;
}
namespace corvantis::config {
struct AppContext;
}

namespace corvantis::shell {

inline constexpr std::string_view main_window = "main";
inline constexpr std::string_view overlay_window_label = "overlay";

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// Desktop coordinates of the pointer in physical pixels.
struct CursorPosition {
    double x = 0;
    double y = 0;
};

// A monitor's whole area (not its work area) in physical desktop pixels.
// A rectangle of a window's page, in logical pixels from its top-left corner.
struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
};

// One call of a page: the name, the arguments object (camelCase keys; a repeated key is
// seen once, with its last value), the label of the calling window and the one reply.
struct Invocation {
    std::string command;
    nlohmann::json arguments = nlohmann::json::object();
    std::string window;
    Reply reply;
};

struct WindowEvent {
    enum class Kind { resized, close_requested };
    std::string window;
    Kind kind = Kind::resized;
    // Set by the handler of a close request to keep the window.
    bool prevent_close = false;
};

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

struct TrayMenuItem {
    std::string id;
    std::string text;
};

enum class TrayClick { left_release, right_release, double_click, enter, move, leave };

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::optional<Icon> icon;
    std::vector<TrayMenuItem> items;
    bool menu_on_left_click = false;
    std::function<void(std::string_view item_id)> on_menu;
    std::function<void(TrayClick)> on_click;
    // The shown icon can no longer be shown: the desktop's tray host went away.
    std::function<void()> on_lost;
};

// What the update facility found: a newer version and how to fetch and verify it.
struct UpdateOffer {
    std::string version;
    std::optional<std::string> notes;
    std::string download_url;
    std::string signature;  // as the manifest gives it; checked against the configured key
    std::chrono::seconds timeout{15};  // the whole download request
};

// Blocking: run it on the runtime's pool for blocking work, never on a worker or the main
// thread.
class Updater {
public:
    virtual ~Updater() = default;
    // None when the manifest names no newer version than the running one.
    virtual Result<std::optional<UpdateOffer>> check() = 0;
    // The package once its signature verified; `on_chunk` gets each chunk's length and the
    // total size when the response states one. Nothing is left behind on a failure.
    virtual Result<UpdatePackage> download(
        const UpdateOffer& offer,
        const std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>&
            on_chunk) = 0;
    // Starts the installer; what then happens to the running program is the facility's.
    virtual Status install(const UpdateOffer& offer, UpdatePackage& package) = 0;
};

class Shell;

// The program's handlers, installed before the loop runs.
struct Handlers {
    std::function<bool(Shell&, Invocation&)> command;  // true when handled; else the shell refuses
    std::function<Status(Shell&)> setup;               // once, on the main thread, windows exist
    std::function<void(Shell&, WindowEvent&)> window_event;
    std::function<void(Shell&, const Shortcut&, ShortcutState)> shortcut;
    std::function<void(Shell&, std::vector<std::string> args, std::string cwd)> second_instance;
    // The system asked the program to end (SIGTERM, SIGINT, SIGHUP) after the setup step ran;
    // without it, or before setup, the loop ends with 0 at once.
    std::function<void(Shell&)> system_quit;
    // A left click that none of the program's windows received, with the pointer's place at
    // the press: made elsewhere, or over our window while another program held the pointer.
    std::function<void(Shell&, CursorPosition)> missed_click;
};

class Shell {
public:
    virtual ~Shell() = default;

    // --- windows by label; an unknown label is an error. All [any thread]. ---
    virtual bool has_window(std::string_view label) const = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status unminimize(std::string_view label) = 0;
    virtual Status minimize(std::string_view label) = 0;
    virtual Status set_focus(std::string_view label) = 0;
    virtual Status set_size(std::string_view label, LogicalSize size) = 0;
    virtual Status set_position(std::string_view label, PhysicalPosition outer) = 0;
    virtual Status set_focusable(std::string_view label, bool focusable) = 0;
    virtual Status set_ignore_cursor_events(std::string_view label, bool ignore) = 0;
    // Where the page draws something; the rest of the window is see-through. The shell may
    // cut the window to it where the desktop cannot show see-through windows.
    virtual Status set_content_region(std::string_view label, std::vector<LogicalRect> parts) = 0;

    virtual Result<PhysicalPosition> inner_position(std::string_view label) const = 0;
    virtual Result<PhysicalPosition> outer_position(std::string_view label) const = 0;
    virtual Result<PhysicalSize> outer_size(std::string_view label) const = 0;
    virtual Result<double> scale_factor(std::string_view label) const = 0;
    virtual Result<bool> is_minimized(std::string_view label) const = 0;
    // Whether the window is shown (a minimized window counts as shown).
    virtual Result<bool> is_visible(std::string_view label) const = 0;
    // None when the window is on no monitor.
    virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) const = 0;
    virtual Result<std::optional<Monitor>> primary_monitor(std::string_view label) const = 0;
    virtual Result<std::vector<Monitor>> available_monitors(std::string_view label) const = 0;
    virtual Result<CursorPosition> cursor_position() const = 0;

    // --- events to the pages; the payload is JSON text. [any thread] ---
    // Every window. What is sent this way is a state that the next one supersedes: a window
    // nobody can see may get only the latest payload of each event, when it shows again.
    virtual Status emit(std::string_view event, std::string payload) = 0;
    virtual Status emit_to(std::string_view label, std::string_view event, std::string payload) = 0;

    // --- tray [main thread] ---
    virtual Status create_tray(TraySpec spec) = 0;
    virtual bool has_tray(std::string_view id) const = 0;
    // Showing fails while the desktop has no tray host; the wish is kept, and a host that
    // appears later gets the icon.
    virtual Status set_tray_visible(std::string_view id, bool visible) = 0;
    virtual std::optional<Icon> default_window_icon() const = 0;

    // --- global shortcuts; the handler is `Handlers::shortcut` [main thread] ---
    virtual Result<Shortcut> parse_shortcut(std::string_view text) const = 0;
    virtual Status register_shortcut(const Shortcut& shortcut) = 0;
    virtual Status unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual bool is_shortcut_registered(const Shortcut& shortcut) const = 0;

    // --- updates ---
    virtual Result<std::unique_ptr<Updater>> build_updater(std::chrono::seconds timeout) = 0;

    // --- process ---
    // Runs `work` now when on the main thread, else posts it there. [any thread]
    virtual void run_on_main(std::function<void()> work) = 0;
    virtual bool on_main_thread() const = 0;  // [any thread]
    // Ends the loop with `code` once the current handler returns.
    virtual Status exit(int code) = 0;
    virtual support::Runtime& runtime() = 0;                    // [any thread]
    virtual const config::AppContext& app_context() const = 0;  // [any thread]

    // Roaming and local application data of the application identifier. [any thread]
    virtual Result<std::filesystem::path> roaming_data_folder() const = 0;
    virtual Result<std::filesystem::path> local_data_folder() const = 0;

    // --- shared state: one value per type for the life of the process ---
    template <class T>
    T& register_state(std::shared_ptr<T> value) {
        std::lock_guard lock(states_mutex_);
        auto& slot = states_[std::type_index(typeid(T))];
        slot = std::move(value);
        return *static_cast<T*>(slot.get());
    }

    template <class T>
    T* find_managed_state() const {  // [any thread]
        std::lock_guard lock(states_mutex_);
        auto found = states_.find(std::type_index(typeid(T)));
        return found == states_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    mutable std::mutex states_mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace corvantis::shell
