#pragma once

// An in-memory shell for tests. It records every call (window operations, emissions, tray,
// shortcut registrations), and lets a test script monitors, the cursor, window geometry, the
// failure of any operation, shortcuts held by another program, the data folders (a temporary
// directory removed with the shell) and the main thread.
//
// Main thread: the thread that built the shell, until another calls become_main_thread().
// In MainMode::immediate, run_on_main runs work at once on the calling thread; in
// MainMode::queued, work from other threads waits in a queue until the main thread drains it
// (run_pending / run_until), and window requests from other threads are posted there and
// reported accepted, as the real shell does. Every member is safe from any thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.hpp"
#include "shell/shell.hpp"
#include "shell/window_requests.hpp"

namespace corvantis::testing {

struct FakeWindow {
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool focusable = true;
    bool ignore_cursor = false;
    std::vector<shell::LogicalRect> content_region;
    shell::LogicalSize size;
    shell::PhysicalPosition outer;
    shell::PhysicalPosition inner;
    shell::PhysicalSize outer_size;
    double scale = 1.0;
    std::optional<shell::Monitor> current_monitor;
};

// One recorded operation: its name, the window label (or tray id, shortcut text) and details.
struct FakeCall {
    std::string op;
    std::string target;
    std::string detail;
    bool on_main = true;
    friend bool operator==(const FakeCall& a, const FakeCall& b) {
        return a.op == b.op && a.target == b.target && a.detail == b.detail;
    }
};
std::ostream& operator<<(std::ostream& out, const FakeCall& call);

struct FakeEmission {
    std::optional<std::string> target;  // none: every window
    std::string event;
    std::string payload;
};
std::ostream& operator<<(std::ostream& out, const FakeEmission& emission);

class FakeShell : public shell::Shell {
public:
    enum class MainMode { immediate, queued };

    FakeShell();
    ~FakeShell() override;

    // --- scripting ---
    // Makes `op` fail with `text`; with a target only for that window label / tray id /
    // shortcut text. Op names are the member names below ("show", "set_size", "outer_size",
    // "available_monitors", "emit", "create_tray", "roaming_data_folder", ...).
    void fail(std::string op, std::string target = {}, std::string text = "refused by fake");
    void clear_failure(const std::string& op, const std::string& target = {});
    void remove_window(const std::string& label);
    void add_window(const std::string& label, FakeWindow window = {});
    // Applies `change` to the window's record under the shell's lock.
    void edit_window(const std::string& label, const std::function<void(FakeWindow&)>& change);
    FakeWindow window(const std::string& label) const;
    void set_monitors(std::vector<shell::Monitor> monitors, std::optional<std::size_t> primary = 0);
    void set_cursor(shell::CursorPosition cursor);
    // Registrations of this shortcut text fail as if another program held it.
    void hold_by_other_program(const std::string& text);
    // Parsing this text is refused.
    void refuse_shortcut_text(const std::string& text);
    void set_default_icon(std::optional<shell::Icon> icon);
    void set_updater_factory(
        std::function<Result<std::unique_ptr<shell::Updater>>(std::chrono::seconds)> factory);
    void use_runtime(support::Runtime& runtime);
    // Sees every call as it is recorded, under the shell's lock: it may look up shared states
    // but must call no other member.
    void observe_calls(std::function<void(const FakeCall&)> observer);
    config::AppContext& context() { return context_; }
    const std::filesystem::path& temp_root() const { return temp_root_; }

    // --- main thread ---
    void set_main_mode(MainMode mode);
    void become_main_thread();
    // Runs the queued work on the calling thread; answers how many items ran.
    std::size_t run_pending();
    // Runs queued work as it arrives until `done` holds or the time limit passes.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

    // --- what happened ---
    std::vector<FakeCall> calls() const;
    std::vector<FakeCall> calls_of(const std::string& op) const;
    std::vector<FakeEmission> emissions() const;
    std::vector<FakeEmission> emissions_of(const std::string& event) const;
    void clear_records();
    std::vector<shell::TraySpec> trays() const;
    std::optional<bool> tray_visible(const std::string& id) const;
    // Calls the tray's handlers as the desktop would (outside the shell's lock).
    void click_tray(const std::string& id, shell::TrayClick click);
    void choose_tray_item(const std::string& id, const std::string& item);
    // The desktop's tray host went away: the icon is no longer shown and its owner is told.
    void lose_tray_host(const std::string& id);
    std::vector<std::string> registered_shortcuts() const;  // keys "<modifiers>+<key>"
    std::optional<int> exit_code() const;

    // --- Shell ---
    bool has_window(std::string_view label) const override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status unminimize(std::string_view label) override;
    Status minimize(std::string_view label) override;
    Status set_focus(std::string_view label) override;
    Status set_size(std::string_view label, shell::LogicalSize size) override;
    Status set_position(std::string_view label, shell::PhysicalPosition outer) override;
    Status set_focusable(std::string_view label, bool focusable) override;
    Status set_ignore_cursor_events(std::string_view label, bool ignore) override;
    Status set_content_region(std::string_view label,
                              std::vector<shell::LogicalRect> parts) override;

    Result<shell::PhysicalPosition> inner_position(std::string_view label) const override;
    Result<shell::PhysicalPosition> outer_position(std::string_view label) const override;
    Result<shell::PhysicalSize> outer_size(std::string_view label) const override;
    Result<double> scale_factor(std::string_view label) const override;
    Result<bool> is_minimized(std::string_view label) const override;
    Result<bool> is_visible(std::string_view label) const override;
    Result<std::optional<shell::Monitor>> current_monitor(std::string_view label) const override;
    Result<std::optional<shell::Monitor>> primary_monitor(std::string_view label) const override;
    Result<std::vector<shell::Monitor>> available_monitors(std::string_view label) const override;
    Result<shell::CursorPosition> cursor_position() const override;

    Status emit(std::string_view event, std::string payload) override;
    Status emit_to(std::string_view label, std::string_view event, std::string payload) override;

    Status create_tray(shell::TraySpec spec) override;
    bool has_tray(std::string_view id) const override;
    Status set_tray_visible(std::string_view id, bool visible) override;
    std::optional<shell::Icon> default_window_icon() const override;

    Result<shell::Shortcut> parse_shortcut(std::string_view text) const override;
    Status register_shortcut(const shell::Shortcut& shortcut) override;
    Status unregister_shortcut(const shell::Shortcut& shortcut) override;
    bool is_shortcut_registered(const shell::Shortcut& shortcut) const override;

    Result<std::unique_ptr<shell::Updater>> build_updater(std::chrono::seconds timeout) override;

    void run_on_main(std::function<void()> work) override;
    bool on_main_thread() const override;
    Status exit(int code) override;
    support::Runtime& runtime() override;
    const config::AppContext& app_context() const override { return context_; }

    Result<std::filesystem::path> roaming_data_folder() const override;
    Result<std::filesystem::path> local_data_folder() const override;

private:
    // Records the call and answers the scripted failure, if any. Lock held.
    Status check(const std::string& op, std::string_view target, std::string detail) const;
    Result<FakeWindow*> find(std::string_view label);
    Result<const FakeWindow*> find(std::string_view label) const;
    // A window request: applied now on the main thread (or in immediate mode), else posted.
    Status request(const std::string& op, std::string_view label, std::string detail,
                   std::function<void(FakeWindow&)> apply);

    mutable std::mutex mutex_;
    std::condition_variable work_arrived_;
    std::map<std::string, FakeWindow, std::less<>> windows_;
    std::map<std::string, std::string> failures_;
    mutable std::vector<FakeCall> calls_;
    std::vector<FakeEmission> emissions_;
    std::vector<shell::Monitor> monitors_;
    std::optional<std::size_t> primary_ = 0;
    shell::CursorPosition cursor_;
    std::vector<shell::TraySpec> trays_;
    std::map<std::string, bool> tray_visibility_;
    std::optional<shell::Icon> default_icon_;
    std::set<std::string> held_elsewhere_;
    std::set<std::string> refused_texts_;
    std::set<std::uint32_t> registered_;
    std::map<std::uint32_t, std::string> shortcut_names_;
    std::function<Result<std::unique_ptr<shell::Updater>>(std::chrono::seconds)> updater_factory_;
    support::Runtime* runtime_ = nullptr;
    std::function<void(const FakeCall&)> observer_;
    std::optional<int> exit_code_;
    MainMode mode_ = MainMode::immediate;
    std::thread::id main_thread_;
    std::deque<std::function<void()>> main_queue_;
    shell::WindowRequests requests_;
    config::AppContext context_;
    std::filesystem::path temp_root_;
};

// A reply sink that records the answer; safe to read from the test thread.
class RecordedReply {
public:
    struct Answer {
        shell::Reply::Kind kind;
        std::string text;
    };
    shell::Reply make();
    std::optional<Answer> answer() const;
    std::size_t count() const;
    // Waits until an answer arrived (for replies sent by runtime tasks).
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct Shared {
        mutable std::mutex mutex;
        mutable std::condition_variable arrived;
        std::vector<Answer> answers;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
std::ostream& operator<<(std::ostream& out, const RecordedReply::Answer& answer);

// An invocation of `command` from `window` with `arguments`, answering into `reply`.
shell::Invocation make_invocation(std::string command, nlohmann::json arguments,
                                  RecordedReply& reply, std::string window = "main");

}  // namespace corvantis::testing
