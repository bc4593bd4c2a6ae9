// The Shell operations of the fake: each records the call and answers the scripted failure.

#include <sstream>

#include "support/fake_shell.hpp"

namespace corvantis::testing {

namespace {

// A std::string cannot be joined to a string_view with +, so the error texts copy the label first.
std::string label_text(std::string_view label) {
    return std::string(label);
}

// Key under which a combination is held or recorded: modifiers 3 with key "K" give "3+K". It
// leaves out the id, so two shortcuts with different ids but the same combination share one key.
std::string shortcut_key(const shell::Shortcut& shortcut) {
    return std::to_string(shortcut.modifiers) + "+" + shortcut.key;
}

// The facility's own grammar, so tests see the texts the program accepts.
Result<shell::Shortcut> parse_text(std::string_view text) {
    // Takes no lock and records nothing, so both hold_by_other_program() and parse_shortcut() can
    // use it, whether or not they hold mutex_.
    return shell::parse_shortcut_text(text);
}

}  // namespace

// Stores the parsed form, because register_shortcut() looks combinations up by shortcut_key(). A
// text that does not parse is kept as written and so matches only a key spelled exactly like it.
void FakeShell::hold_by_other_program(const std::string& text) {
    auto parsed = parse_text(text);
    std::lock_guard lock(mutex_);
    held_elsewhere_.insert(parsed ? shortcut_key(*parsed) : text);
}

// Common first step of the recorded operations. The callers here hold mutex_, since it appends to
// calls_ and reads failures_. The call is recorded before the failure lookup, so a call that is
// made to fail still shows up in the record.
Status FakeShell::check(const std::string& op, std::string_view target, std::string detail) const {
    // Taken from the thread running the check. For a posted request that is the thread that drains
    // the queue, not the one that asked.
    const bool on_main = std::this_thread::get_id() == main_thread_;
    calls_.push_back(FakeCall{op, std::string(target), std::move(detail), on_main});
    // The observer runs while the caller still holds mutex_ and sees the call before its outcome
    // is decided.
    if (observer_) {
        observer_(calls_.back());
    }
    // The exact key is tried before the general one. For show on "main" that is "show|main", then
    // "show|", so a failure scripted for one window wins over one scripted for the whole
    // operation. With an empty target both keys are the same.
    for (const auto& key : {op + "|" + std::string(target), op + "|"}) {
        auto found = failures_.find(key);
        if (found != failures_.end()) {
            return corvantis::fail(found->second);
        }
    }
    return {};
}

// The pointer leads into windows_ itself, so the callers keep mutex_ for as long as they use it.
Result<FakeWindow*> FakeShell::find(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) {
        return corvantis::fail("no window " + label_text(label));
    }
    return &found->second;
}

Result<const FakeWindow*> FakeShell::find(std::string_view label) const {
    auto found = windows_.find(label);
    if (found == windows_.end()) {
        return corvantis::fail("no window " + label_text(label));
    }
    return &found->second;
}

// Shared path of the operations that change a window. It either applies the change at once and
// returns the real outcome, or posts it for the main thread and returns success before anything
// has been checked. In the posted case neither a scripted failure nor a missing window reaches the
// caller.
Status FakeShell::request(const std::string& op, std::string_view label, std::string detail,
                          std::function<void(FakeWindow&)> apply) {
    bool direct = false;
    {
        // The lock covers only the decision. It is released before the drain below, because each
        // posted request takes mutex_ itself.
        std::lock_guard lock(mutex_);
        direct = mode_ == MainMode::immediate || std::this_thread::get_id() == main_thread_;
    }
    if (direct) {
        // As the real shell: the requests posted before this one take effect first.
        requests_.drain();
        std::lock_guard lock(mutex_);
        // The scripted failure comes before the window lookup, so it is reported even for a label
        // that has no window, and the attempt is recorded either way.
        auto checked = check(op, label, std::move(detail));
        if (!checked) {
            return checked;
        }
        auto window = find(label);
        if (!window) {
            return std::unexpected(window.error());
        }
        apply(**window);
        return {};
    }
    // Posted like the real shell: accepted now, a failure there is dropped.
    std::string target(label);
    // Everything is captured by value, since the caller's label and detail may be gone when the
    // main thread gets here. Recording also happens only then, so a test that reads the calls
    // earlier does not find this one yet.
    requests_.post([this, op, target, detail = std::move(detail), apply]() mutable {
        std::lock_guard inner(mutex_);
        if (check(op, target, detail)) {
            if (auto window = find(target)) {
                apply(**window);
            }
        }
    });
    {
        // The drain is queued after the request is posted. The other way round, the main thread
        // could run the drain first, find nothing and leave the request waiting.
        std::lock_guard lock(mutex_);
        main_queue_.push_back([this] { requests_.drain(); });
    }
    work_arrived_.notify_all();
    return {};
}

// Not passed through check(): it leaves no record and cannot be made to fail. A window is looked
// up as it stands now, whatever is still posted.
bool FakeShell::has_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return windows_.find(label) != windows_.end();
}

Status FakeShell::show(std::string_view label) {
    return request("show", label, "", [](FakeWindow& w) { w.visible = true; });
}

Status FakeShell::hide(std::string_view label) {
    return request("hide", label, "", [](FakeWindow& w) { w.visible = false; });
}

Status FakeShell::unminimize(std::string_view label) {
    return request("unminimize", label, "", [](FakeWindow& w) { w.minimized = false; });
}

Status FakeShell::minimize(std::string_view label) {
    return request("minimize", label, "", [](FakeWindow& w) { w.minimized = true; });
}

Status FakeShell::set_focus(std::string_view label) {
    return request("set_focus", label, "", [](FakeWindow& w) { w.focused = true; });
}

// The scale is read when the change is applied, not when it is requested. The outer size is the
// logical size times the scale with the fraction cut off and no frame added: a width of 801 at
// scale 1.25 gives 1001.
Status FakeShell::set_size(std::string_view label, shell::LogicalSize size) {
    std::ostringstream detail;
    detail << size.width << "x" << size.height;
    return request("set_size", label, detail.str(), [size](FakeWindow& w) {
        w.size = size;
        w.outer_size = {static_cast<std::uint32_t>(size.width * w.scale),
                        static_cast<std::uint32_t>(size.height * w.scale)};
    });
}

Status FakeShell::set_position(std::string_view label, shell::PhysicalPosition outer) {
    return request(
        "set_position", label, std::to_string(outer.x) + "," + std::to_string(outer.y),
        [outer](FakeWindow& w) {
            // The inner corner moves by the same distance as the outer one, which keeps the frame
            // offset. Outer (100,100) with inner (108,131), moved to (200,150), gives inner
            // (208,181). It must be computed before w.outer is overwritten, or the distance would
            // be zero.
            w.inner = {w.inner.x + (outer.x - w.outer.x), w.inner.y + (outer.y - w.outer.y)};
            w.outer = outer;
        });
}

Status FakeShell::set_focusable(std::string_view label, bool focusable) {
    return request("set_focusable", label, focusable ? "true" : "false",
                   [focusable](FakeWindow& w) { w.focusable = focusable; });
}

Status FakeShell::set_ignore_cursor_events(std::string_view label, bool ignore) {
    return request("set_ignore_cursor_events", label, ignore ? "true" : "false",
                   [ignore](FakeWindow& w) { w.ignore_cursor = ignore; });
}

Status FakeShell::set_content_region(std::string_view label,
                                     std::vector<shell::LogicalRect> parts) {
    // The record holds only the number of parts; the rectangles themselves end up in the window.
    return request("set_content_region", label, std::to_string(parts.size()) + " parts",
                   [parts](FakeWindow& w) { w.content_region = parts; });
}

// Whole body of a window query, with `expr` naming the FakeWindow member to return. Queries answer
// at once on the calling thread and do not drain posted requests, so from another thread they may
// still see the state before a posted change. The lock lasts until the member has been copied into
// the result.
#define FAKE_QUERY(op, label, expr)                      \
    std::lock_guard lock(mutex_);                        \
    if (auto checked = check(op, label, ""); !checked) { \
        return std::unexpected(checked.error());         \
    }                                                    \
    auto window = find(label);                           \
    if (!window) {                                       \
        return std::unexpected(window.error());          \
    }                                                    \
    return (*window)->expr

Result<shell::PhysicalPosition> FakeShell::inner_position(std::string_view label) const {
    FAKE_QUERY("inner_position", label, inner);
}

Result<shell::PhysicalPosition> FakeShell::outer_position(std::string_view label) const {
    FAKE_QUERY("outer_position", label, outer);
}

Result<shell::PhysicalSize> FakeShell::outer_size(std::string_view label) const {
    FAKE_QUERY("outer_size", label, outer_size);
}

Result<double> FakeShell::scale_factor(std::string_view label) const {
    FAKE_QUERY("scale_factor", label, scale);
}

Result<bool> FakeShell::is_minimized(std::string_view label) const {
    FAKE_QUERY("is_minimized", label, minimized);
}

Result<bool> FakeShell::is_visible(std::string_view label) const {
    FAKE_QUERY("is_visible", label, visible);
}

Result<std::optional<shell::Monitor>> FakeShell::current_monitor(std::string_view label) const {
    FAKE_QUERY("current_monitor", label, current_monitor);
}

#undef FAKE_QUERY

// The label serves only the record and the scripted failures; no window has to exist under it.
Result<std::optional<shell::Monitor>> FakeShell::primary_monitor(std::string_view label) const {
    std::lock_guard lock(mutex_);
    if (auto checked = check("primary_monitor", label, ""); !checked) {
        return std::unexpected(checked.error());
    }
    // An unset index, or one past the end of the list, means there is no primary monitor. That is
    // a successful empty answer, not a failure.
    if (!primary_ || *primary_ >= monitors_.size()) {
        return std::optional<shell::Monitor>();
    }
    return std::optional<shell::Monitor>(monitors_[*primary_]);
}

Result<std::vector<shell::Monitor>> FakeShell::available_monitors(std::string_view label) const {
    std::lock_guard lock(mutex_);
    if (auto checked = check("available_monitors", label, ""); !checked) {
        return std::unexpected(checked.error());
    }
    return monitors_;
}

Result<shell::CursorPosition> FakeShell::cursor_position() const {
    std::lock_guard lock(mutex_);
    if (auto checked = check("cursor_position", "", ""); !checked) {
        return std::unexpected(checked.error());
    }
    return cursor_;
}

// The event name is the target, so failures are scripted per event. The payload is kept only in
// emissions_, where an empty label marks an event sent to everyone.
Status FakeShell::emit(std::string_view event, std::string payload) {
    std::lock_guard lock(mutex_);
    if (auto checked = check("emit", event, ""); !checked) {
        return checked;
    }
    emissions_.push_back(FakeEmission{std::nullopt, std::string(event), std::move(payload)});
    return {};
}

Status FakeShell::emit_to(std::string_view label, std::string_view event, std::string payload) {
    std::lock_guard lock(mutex_);
    // Here too the event is the target and the window label only the detail: a failure for
    // "emit_to" is keyed by event, not by window. The label is not checked against windows_.
    if (auto checked = check("emit_to", event, std::string(label)); !checked) {
        return checked;
    }
    emissions_.push_back(FakeEmission{std::string(label), std::string(event), std::move(payload)});
    return {};
}

Status FakeShell::create_tray(shell::TraySpec spec) {
    std::lock_guard lock(mutex_);
    if (auto checked = check("create_tray", spec.id, ""); !checked) {
        return checked;
    }
    // A new tray starts hidden until set_tray_visible() shows it. The id has to be read before
    // spec is moved into trays_ on the next line.
    tray_visibility_[spec.id] = false;
    trays_.push_back(std::move(spec));
    return {};
}

bool FakeShell::has_tray(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return tray_visibility_.contains(std::string(id));
}

Status FakeShell::set_tray_visible(std::string_view id, bool visible) {
    std::lock_guard lock(mutex_);
    if (auto checked = check("set_tray_visible", id, visible ? "true" : "false"); !checked) {
        return checked;
    }
    auto found = tray_visibility_.find(std::string(id));
    if (found == tray_visibility_.end()) {
        return corvantis::fail("no tray " + std::string(id));
    }
    found->second = visible;
    return {};
}

std::optional<shell::Icon> FakeShell::default_window_icon() const {
    std::lock_guard lock(mutex_);
    return default_icon_;
}

// Three gates in order: a failure scripted for this text, the refused texts, then the real
// grammar. A refused text must match character for character, so another spelling of the same
// combination still parses.
Result<shell::Shortcut> FakeShell::parse_shortcut(std::string_view text) const {
    std::lock_guard lock(mutex_);
    if (auto checked = check("parse_shortcut", text, ""); !checked) {
        return std::unexpected(checked.error());
    }
    if (refused_texts_.contains(std::string(text))) {
        return corvantis::fail("refused shortcut text");
    }
    return parse_text(text);
}

Status FakeShell::register_shortcut(const shell::Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    const auto key = shortcut_key(shortcut);
    if (auto checked = check("register_shortcut", key, ""); !checked) {
        return checked;
    }
    // Two different identities are compared: another program holds a combination, while our own
    // registrations go by shortcut id. The foreign hold is tested first and decides the error when
    // both apply.
    if (held_elsewhere_.contains(key)) {
        return corvantis::fail("held by another program");
    }
    if (registered_.contains(shortcut.id)) {
        return corvantis::fail("already registered");
    }
    registered_.insert(shortcut.id);
    shortcut_names_[shortcut.id] = key;
    return {};
}

Status FakeShell::unregister_shortcut(const shell::Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    if (auto checked = check("unregister_shortcut", shortcut_key(shortcut), ""); !checked) {
        return checked;
    }
    // erase() returns the number of removed ids, so one call both tests and removes; a second
    // unregistration fails.
    if (registered_.erase(shortcut.id) == 0) {
        return corvantis::fail("not registered");
    }
    return {};
}

bool FakeShell::is_shortcut_registered(const shell::Shortcut& shortcut) const {
    std::lock_guard lock(mutex_);
    return registered_.contains(shortcut.id);
}

Result<std::unique_ptr<shell::Updater>> FakeShell::build_updater(std::chrono::seconds timeout) {
    std::function<Result<std::unique_ptr<shell::Updater>>(std::chrono::seconds)> factory;
    {
        std::lock_guard lock(mutex_);
        if (auto checked = check("build_updater", "", std::to_string(timeout.count())); !checked) {
            return std::unexpected(checked.error());
        }
        // Copied so that the factory runs after the lock is released. It is test code that may
        // take its own locks or call back into this fake.
        factory = updater_factory_;
    }
    if (!factory) {
        return corvantis::fail("no update facility in the fake");
    }
    return factory(timeout);
}

// Work from another thread is queued unless the mode is immediate; otherwise it runs here before
// the call returns.
void FakeShell::run_on_main(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        const bool direct =
            mode_ == MainMode::immediate || std::this_thread::get_id() == main_thread_;
        if (!direct) {
            main_queue_.push_back(std::move(work));
            work_arrived_.notify_all();
            return;
        }
    }
    // Runs with mutex_ released, because the work usually calls operations of this fake, which
    // lock it again.
    work();
}

// Compares real thread ids and ignores the mode: in immediate mode work can run directly on a
// thread for which this is still false.
bool FakeShell::on_main_thread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == main_thread_;
}

// Only notes the code, so the test process goes on; a later call replaces it.
Status FakeShell::exit(int code) {
    std::lock_guard lock(mutex_);
    if (auto checked = check("exit", "", std::to_string(code)); !checked) {
        return checked;
    }
    exit_code_ = code;
    return {};
}

support::Runtime& FakeShell::runtime() {
    std::lock_guard lock(mutex_);
    // The return type is a reference and leaves no way to report a failure, so a test without a
    // runtime is stopped with a message.
    if (runtime_ == nullptr) {
        std::fputs("FakeShell: the test asked for the runtime without use_runtime()\n", stderr);
        std::abort();
    }
    return *runtime_;
}

Result<std::filesystem::path> FakeShell::roaming_data_folder() const {
    std::lock_guard lock(mutex_);
    if (auto checked = check("roaming_data_folder", "", ""); !checked) {
        return std::unexpected(checked.error());
    }
    // Only composes the path and creates nothing on disk. The "roaming" and "local" parts keep the
    // two data folders apart under one temporary root.
    return temp_root_ / "roaming" / context_.identifier;
}

Result<std::filesystem::path> FakeShell::local_data_folder() const {
    std::lock_guard lock(mutex_);
    if (auto checked = check("local_data_folder", "", ""); !checked) {
        return std::unexpected(checked.error());
    }
    return temp_root_ / "local" / context_.identifier;
}

}  // namespace corvantis::testing
