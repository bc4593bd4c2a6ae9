/*
 * Holds the scripted state of an in-memory shell and the records a test reads back, all under one
 * mutex. The constructor sets up a temporary folder, two windows and a monitor; setters then
 * change that picture, and getters return copies. Queued work is taken out under the lock but run
 * outside it, and tray handlers are called the same way, so both may call back into the shell.
 * RecordedReply keeps its answers in a separate shared block with its own lock.
 */
#include "support/fake_shell.hpp"

#include <stdlib.h>

#include <cstdio>

namespace corvantis::testing {

std::ostream& operator<<(std::ostream& out, const FakeCall& call) {
    out << call.op << "(" << call.target;
    if (!call.detail.empty()) {
        out << ", " << call.detail;
    }
    // The thread is printed although operator== ignores it, so two calls that compare equal can
    // print differently.
    return out << ")" << (call.on_main ? "" : " [worker]");
}

std::ostream& operator<<(std::ostream& out, const FakeEmission& emission) {
    return out << emission.event << " -> " << emission.target.value_or("*") << ": "
               << emission.payload;
}

std::ostream& operator<<(std::ostream& out, const RecordedReply::Answer& answer) {
    const char* kind = answer.kind == shell::Reply::Kind::value      ? "value"
                       : answer.kind == shell::Reply::Kind::sentence ? "sentence"
                                                                     : "refusal";
    return out << kind << " " << answer.text;
}

FakeShell::FakeShell() : main_thread_(std::this_thread::get_id()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fake-shell-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so pattern is the real path
    // only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    temp_root_ = pattern;
    context_.product_name = "Corvantis Companion";
    context_.identifier = "com.corvantis.companion";
    context_.version = "0.1.4";

    FakeWindow main;
    main.visible = true;
    main.size = {1200, 800};
    // The outer size is 30 taller than the content, and inner lies 30 below outer, so the two
    // positions can be told apart in a test.
    main.outer_size = {1200, 830};
    main.outer = {100, 100};
    main.inner = {100, 130};
    windows_.emplace("main", main);
    // Starts hidden and has no frame, so inner equals outer. Its right edge is at 1500 + 360 =
    // 1860, inside the 1920 wide monitor.
    FakeWindow overlay;
    overlay.size = {360, 470};
    overlay.outer_size = {360, 470};
    overlay.outer = {1500, 80};
    overlay.inner = {1500, 80};
    windows_.emplace("overlay", overlay);
    monitors_.push_back(shell::Monitor{"DP-1", {0, 0}, {1920, 1080}, 1.0});
}

FakeShell::~FakeShell() {
    std::error_code ignored;
    // The error_code overload is used so that a folder that cannot be removed does not throw out
    // of the destructor.
    std::filesystem::remove_all(temp_root_, ignored);
}

void FakeShell::fail(std::string op, std::string target, std::string text) {
    std::lock_guard lock(mutex_);
    // The key is "show|main" for one window and "show|" when no target is given. clear_failure
    // needs the same pair: clearing "show" alone leaves "show|main" in place.
    failures_[op + "|" + target] = std::move(text);
}

void FakeShell::clear_failure(const std::string& op, const std::string& target) {
    std::lock_guard lock(mutex_);
    failures_.erase(op + "|" + target);
}

void FakeShell::remove_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
}

void FakeShell::add_window(const std::string& label, FakeWindow window) {
    std::lock_guard lock(mutex_);
    windows_[label] = std::move(window);
}

void FakeShell::edit_window(const std::string& label,
                            const std::function<void(FakeWindow&)>& change) {
    std::lock_guard lock(mutex_);
    // Runs with the lock held, so change must not call the shell. An unknown label makes at throw
    // std::out_of_range.
    change(windows_.at(label));
}

FakeWindow FakeShell::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return windows_.at(label);
}

void FakeShell::set_monitors(std::vector<shell::Monitor> monitors,
                             std::optional<std::size_t> primary) {
    std::lock_guard lock(mutex_);
    // List and primary change under one lock, so no reader sees a new list with an old primary.
    // The index is not checked against the list's size.
    monitors_ = std::move(monitors);
    primary_ = primary;
}

void FakeShell::set_cursor(shell::CursorPosition cursor) {
    std::lock_guard lock(mutex_);
    cursor_ = cursor;
}

void FakeShell::refuse_shortcut_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    refused_texts_.insert(text);
}

void FakeShell::set_default_icon(std::optional<shell::Icon> icon) {
    std::lock_guard lock(mutex_);
    default_icon_ = icon;
}

void FakeShell::set_updater_factory(
    std::function<Result<std::unique_ptr<shell::Updater>>(std::chrono::seconds)> factory) {
    std::lock_guard lock(mutex_);
    updater_factory_ = std::move(factory);
}

void FakeShell::use_runtime(support::Runtime& runtime) {
    std::lock_guard lock(mutex_);
    // Only the address is kept, so the runtime must live as long as the shell may use it.
    runtime_ = &runtime;
}

void FakeShell::observe_calls(std::function<void(const FakeCall&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void FakeShell::set_main_mode(MainMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void FakeShell::become_main_thread() {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
}

// Work that an item queues while running is also run and counted before this returns, since the
// queue is checked again after each item; an item that keeps queueing itself would never let it
// end.
std::size_t FakeShell::run_pending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (main_queue_.empty()) {
                return ran;
            }
            work = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        // Called without the lock, because work may use the shell and the mutex is not recursive.
        work();
        ++ran;
    }
}

bool FakeShell::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        run_pending();
        // Tested before the deadline, so even a limit of zero runs the queue once and checks done
        // once. It is called without the lock and may use the getters.
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Waits 5 ms at most, because done may come true through something that queues no work,
        // such as a reply recorded on another thread.
        work_arrived_.wait_for(lock, std::chrono::milliseconds(5),
                               [&] { return !main_queue_.empty(); });
    }
}

std::vector<FakeCall> FakeShell::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeCall> FakeShell::calls_of(const std::string& op) const {
    std::lock_guard lock(mutex_);
    std::vector<FakeCall> found;
    for (const auto& call : calls_) {
        if (call.op == op) {
            found.push_back(call);
        }
    }
    return found;
}

std::vector<FakeEmission> FakeShell::emissions() const {
    std::lock_guard lock(mutex_);
    return emissions_;
}

std::vector<FakeEmission> FakeShell::emissions_of(const std::string& event) const {
    std::lock_guard lock(mutex_);
    std::vector<FakeEmission> found;
    for (const auto& emission : emissions_) {
        if (emission.event == event) {
            found.push_back(emission);
        }
    }
    return found;
}

void FakeShell::clear_records() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    emissions_.clear();
}

std::vector<shell::TraySpec> FakeShell::trays() const {
    std::lock_guard lock(mutex_);
    return trays_;
}

std::optional<bool> FakeShell::tray_visible(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = tray_visibility_.find(id);
    // None means no visibility is recorded for this id, which differs from false, a hidden tray.
    if (found == tray_visibility_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The handler is copied under the lock and called after its release, so it may call back into the
// shell. An unknown id or an empty handler does nothing.
void FakeShell::click_tray(const std::string& id, shell::TrayClick click) {
    std::function<void(shell::TrayClick)> handler;
    {
        std::lock_guard lock(mutex_);
        for (const auto& tray : trays_) {
            if (tray.id == id) {
                handler = tray.on_click;
            }
        }
    }
    if (handler) {
        handler(click);
    }
}

void FakeShell::choose_tray_item(const std::string& id, const std::string& item) {
    std::function<void(std::string_view)> handler;
    {
        std::lock_guard lock(mutex_);
        for (const auto& tray : trays_) {
            if (tray.id == id) {
                handler = tray.on_menu;
            }
        }
    }
    if (handler) {
        handler(item);
    }
}

void FakeShell::lose_tray_host(const std::string& id) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        auto visible = tray_visibility_.find(id);
        // A hidden or unknown tray is skipped, so a second call does not tell the owner again
        // unless the tray was shown in between.
        if (visible == tray_visibility_.end() || !visible->second) {
            return;
        }
        // Cleared before the handler runs, so the owner already finds the tray hidden.
        visible->second = false;
        for (const auto& tray : trays_) {
            if (tray.id == id) {
                handler = tray.on_lost;
            }
        }
    }
    if (handler) {
        handler();
    }
}

std::vector<std::string> FakeShell::registered_shortcuts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (auto id : registered_) {
        // Needs a name for each registered id, or at throws. The names come in order of id, not of
        // registration.
        names.push_back(shortcut_names_.at(id));
    }
    return names;
}

std::optional<int> FakeShell::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

// The reply holds the shared block rather than this object, so an answer may arrive after the
// RecordedReply is gone. Replies made from the same recorder all add to one list.
shell::Reply RecordedReply::make() {
    auto shared = shared_;
    return shell::Reply([shared](shell::Reply::Kind kind, std::string text) {
        std::lock_guard lock(shared->mutex);
        shared->answers.push_back(Answer{kind, std::move(text)});
        shared->arrived.notify_all();
    });
}

std::optional<RecordedReply::Answer> RecordedReply::answer() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->answers.empty()) {
        return std::nullopt;
    }
    // Gives the first answer even if more came; count shows whether a command answered twice.
    return shared_->answers.front();
}

std::size_t RecordedReply::count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->answers.size();
}

bool RecordedReply::wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    // Returns at once if an answer is already there, and false when the limit passes without one.
    return shared_->arrived.wait_for(lock, limit, [&] { return !shared_->answers.empty(); });
}

shell::Invocation make_invocation(std::string command, nlohmann::json arguments,
                                  RecordedReply& reply, std::string window) {
    shell::Invocation invocation;
    invocation.command = std::move(command);
    invocation.arguments = std::move(arguments);
    invocation.window = std::move(window);
    invocation.reply = reply.make();
    return invocation;
}

}  // namespace corvantis::testing
