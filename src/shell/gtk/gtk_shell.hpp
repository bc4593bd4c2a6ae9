#pragma once

// The shell on GTK 3 and WebKitGTK. One instance per process, created by the builder; all GTK
// work happens on the thread that created it (the main thread).

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.hpp"
#include "shell/shell.hpp"
#include "shell/window_requests.hpp"

namespace corvantis::shell::gtk {

struct NativeWindow;
class PointerQuery;
class RawClicks;
class SystemQuitSignals;
class StatusNotifierItem;
class X11Shortcuts;

// The copy of a window's geometry that any thread may read; the main thread keeps it current.
struct WindowGeometry {
    PhysicalPosition inner;
    PhysicalPosition outer;
    PhysicalSize outer_size;
    LogicalSize inner_size;
    double scale = 1.0;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool visible = false;
    std::optional<Monitor> monitor;
};

struct DisplayGeometry {
    std::optional<Monitor> primary;
    std::vector<Monitor> monitors;
};

class GtkShell final : public Shell {
public:
    GtkShell(config::AppContext context, Handlers handlers, std::string invocation_key,
             std::unique_ptr<support::Runtime> runtime);
    ~GtkShell() override;

    // --- the application's side [main thread] ---
    Status create_windows();
    void run_setup();  // stops the program when the step fails
    int run_loop();    // the system's quit ends it too
    // After the loop: the windows, the tray icons and the key grabs go at once, before anything
    // else of the ending waits.
    void withdraw();
    void stop_runtime();

    // --- windows ---
    bool has_window(std::string_view label) const override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status unminimize(std::string_view label) override;
    Status minimize(std::string_view label) override;
    Status set_focus(std::string_view label) override;
    Status set_size(std::string_view label, LogicalSize size) override;
    Status set_position(std::string_view label, PhysicalPosition outer) override;
    Status set_focusable(std::string_view label, bool focusable) override;
    Status set_ignore_cursor_events(std::string_view label, bool ignore) override;
    Status set_content_region(std::string_view label, std::vector<LogicalRect> parts) override;
    Result<PhysicalPosition> inner_position(std::string_view label) const override;
    Result<PhysicalPosition> outer_position(std::string_view label) const override;
    Result<PhysicalSize> outer_size(std::string_view label) const override;
    Result<double> scale_factor(std::string_view label) const override;
    Result<bool> is_minimized(std::string_view label) const override;
    Result<bool> is_visible(std::string_view label) const override;
    Result<std::optional<Monitor>> current_monitor(std::string_view label) const override;
    Result<std::optional<Monitor>> primary_monitor(std::string_view label) const override;
    Result<std::vector<Monitor>> available_monitors(std::string_view label) const override;
    Result<CursorPosition> cursor_position() const override;

    // --- events ---
    Status emit(std::string_view event, std::string payload) override;
    Status emit_to(std::string_view label, std::string_view event, std::string payload) override;

    // --- tray, shortcuts, updates ---
    Status create_tray(TraySpec spec) override;
    bool has_tray(std::string_view id) const override;
    Status set_tray_visible(std::string_view id, bool visible) override;
    std::optional<Icon> default_window_icon() const override;
    Result<Shortcut> parse_shortcut(std::string_view text) const override;
    Status register_shortcut(const Shortcut& shortcut) override;
    Status unregister_shortcut(const Shortcut& shortcut) override;
    bool is_shortcut_registered(const Shortcut& shortcut) const override;

    // --- updates (updater_slot.cpp) ---
    Result<std::unique_ptr<Updater>> build_updater(std::chrono::seconds timeout) override;

    // --- process ---
    void run_on_main(std::function<void()> work) override;
    bool on_main_thread() const override;
    Status exit(int code) override;
    support::Runtime& runtime() override;
    const config::AppContext& app_context() const override;
    Result<std::filesystem::path> roaming_data_folder() const override;
    Result<std::filesystem::path> local_data_folder() const override;

    // --- for the window and page code [main thread] ---
    const std::string& invocation_key() const { return invocation_key_; }
    void handle_page_message(NativeWindow& window, std::string_view text, Reply reply);
    void handle_close_request(NativeWindow& window);
    void handle_resize(NativeWindow& window);
    void page_loaded(NativeWindow& window);
    void load_remaining_pages();
    void store_geometry(const std::string& label, const WindowGeometry& geometry);
    void store_displays(DisplayGeometry displays);
    void store_visibility(const std::string& label, bool visible);
    // Looks again whether anyone can see the window; coming into sight, its page gets what was
    // held for it (window_sight.cpp).
    void update_sight(NativeWindow& window);
    void update_sight_of_all();
    void second_instance(std::vector<std::string> arguments, std::string working_directory);

private:
    static Status unknown_window(std::string_view label);
    NativeWindow* find_window(std::string_view label) const;
    Result<WindowGeometry> geometry_of(std::string_view label) const;
    template <class T>
    Result<T> field_of(std::string_view label, T WindowGeometry::*field) const;
    // Runs `work` now on the main thread, or posts it there and reports it accepted.
    Status window_request(std::string_view label, std::function<void(NativeWindow&)> work);
    void window_operation(NativeWindow& window, std::string_view operation, Reply reply);
    void event_operation(NativeWindow& window, std::string_view operation,
                         const nlohmann::json& arguments, Reply reply);
    void deliver(std::optional<std::string> label, std::string event, std::string payload);
    // The focus moving to or from a fullscreen game, and other windows changing, can bring the
    // windows into sight or out of it.
    void watch_sight();
    void system_quit();
    // The key grabs, made on first use; none without an X11 display.
    X11Shortcuts* key_grabs();

    config::AppContext context_;
    Handlers handlers_;
    std::string invocation_key_;
    std::unique_ptr<support::Runtime> runtime_;
    std::thread::id main_thread_;
    std::set<std::string, std::less<>> labels_;

    // Requests posted from workers, run in order on the main thread before any later one.
    WindowRequests requests_;

    // Created once by create_windows and never changed after, so any thread may look up.
    std::vector<std::unique_ptr<NativeWindow>> windows_;

    // A size or position just requested, which configure events already on their way (from
    // before the request) must not overwrite in the copy until the window reports it, or the
    // window manager had a second to act on it.
    struct PendingGeometry {
        std::optional<LogicalSize> inner_size;
        std::optional<PhysicalPosition> outer;
        std::chrono::steady_clock::time_point until;
    };

    mutable std::mutex geometry_mutex_;
    std::map<std::string, WindowGeometry, std::less<>> geometry_;
    std::map<std::string, PendingGeometry, std::less<>> pending_;
    DisplayGeometry displays_;

    std::unique_ptr<PointerQuery> pointer_;
    std::unique_ptr<SystemQuitSignals> quit_signals_;
    std::map<std::string, std::unique_ptr<StatusNotifierItem>, std::less<>> trays_;
    std::unique_ptr<X11Shortcuts> key_grabs_;
    // Made after the setup step when the program takes missed clicks.
    std::unique_ptr<RawClicks> raw_clicks_;
    bool key_grabs_checked_ = false;
    int exit_code_ = 0;
    bool loop_running_ = false;
    bool setup_done_ = false;
};

}  // namespace corvantis::shell::gtk
