/*
 * Plays bus and watcher events into a TrayHosts and checks what the tray item learns from them.
 * hear_all feeds a list of Heard steps, in order, to a fresh tracker and writes down its verdicts;
 * the table test compares these, and the final belief in the watcher, with the expected ones. The
 * order of the steps matters: a watcher that spoke between a name leaving and its answer is taken
 * at its word, one that spoke only before the name left is not.
 */
#include "shell/tray_hosts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvantis::shell {
namespace {

// A host name needs the exact prefix and something after its dash: the prefix with nothing behind
// it is refused, and so is a unique bus name such as :1.42.
TEST(TrayHosts, OnlyTheHostsOwnNamesCount) {
    constexpr struct {
        const char* name;
        bool host;
    } cases[] = {
        {"org.kde.StatusNotifierHost-4242", true},
        {"org.kde.StatusNotifierHost-4242-1", true},
        {"org.kde.StatusNotifierHost-", false},
        {"org.kde.StatusNotifierHost", false},
        {"org.kde.StatusNotifierItem-4242-1", false},
        {"org.kde.StatusNotifierWatcher", false},
        {"org.freedesktop.StatusNotifierHost-4242", false},
        {":1.42", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayHosts::is_host_name(c.name), c.host) << c.name;
}

// One thing of what the bus and the watcher say, in the order the item hears it.
struct Heard {
    // Selects which field counts: name for appeared and left, registered for answered, neither for
    // spoke.
    enum Kind { appeared, left, spoke, answered } kind;
    std::string name;
    std::optional<bool> registered;  // the answer, for `answered`
};

Heard host_appeared(std::string name) {
    return {Heard::appeared, std::move(name), {}};
}
Heard host_left(std::string name) {
    return {Heard::left, std::move(name), {}};
}
Heard watcher_spoke() {
    return {Heard::spoke, {}, {}};
}
// std::nullopt stands for a watcher that could not be asked, which is not the same as false, its
// answer that no host is registered.
Heard watcher_answer(std::optional<bool> registered) {
    return {Heard::answered, {}, registered};
}

// What the item learns: "ask" when it is to ask the watcher, "gone" when the host counts as
// gone, "stays" for an answer that leaves it; then whether the watcher is believed at the end.
struct HostsOutcome {
    std::vector<std::string> said;
    bool believed = true;
};

HostsOutcome hear_all(const std::vector<Heard>& steps) {
    TrayHosts hosts;
    HostsOutcome outcome;
    for (const auto& step : steps) {
        switch (step.kind) {
            case Heard::appeared:
                hosts.name_appeared(step.name);
                break;
            // name_left is true when the last known host name has gone, so one host of two
            // leaving, or a name not seen before, writes nothing.
            case Heard::left:
                if (hosts.name_left(step.name))
                    outcome.said.push_back("ask");
                break;
            // Gives no verdict of its own; its effect shows in the next answer and in the belief
            // read at the end.
            case Heard::spoke:
                hosts.watcher_spoke();
                break;
            case Heard::answered:
                outcome.said.push_back(hosts.answered(step.registered) ? "gone" : "stays");
                break;
        }
    }
    // Read after the last step, so a case that loses belief and regains it shows just the regained
    // state.
    outcome.believed = hosts.watcher_believed();
    return outcome;
}

// Worked pair: 700 appears, leaves, and the watcher answers true. Having said nothing in between,
// it is overruled: ask, gone, not believed. With watcher_spoke before the answer, the same true
// gives ask, stays, believed.
TEST(TrayHosts, AHostNameLeavingCountsOnlyWhereTheWatcherKeepsSilent) {
    const std::string plasma = "org.kde.StatusNotifierHost-700";
    const std::string other = "org.kde.StatusNotifierHost-800";
    const struct {
        const char* name;
        std::vector<Heard> steps;
        std::vector<std::string> said;
        bool believed;
    } cases[] = {
        {"with no host names the watcher's word alone holds", {}, {}, true},
        {"a watcher that keeps silent while the last host's name leaves is not believed after",
         {host_appeared(plasma), host_left(plasma), watcher_answer(true)},
         {"ask", "gone"},
         false},
        {"the host's name coming back makes the watcher believed again",
         {host_appeared(plasma), host_left(plasma), watcher_answer(true), host_appeared(plasma)},
         {"ask", "gone"},
         true},
        {"and its leaving again is asked about again",
         {host_appeared(plasma), host_left(plasma), watcher_answer(true), host_appeared(other),
          host_left(other), watcher_answer(true)},
         {"ask", "gone", "ask", "gone"},
         false},
        {"a watcher that tells, and still has a host without such a name, keeps the icon",
         {host_appeared(plasma), host_left(plasma), watcher_spoke(), watcher_answer(true)},
         {"ask", "stays"},
         true},
        {"a watcher that tells that no host is left: gone",
         {host_appeared(plasma), host_left(plasma), watcher_spoke(), watcher_answer(false)},
         {"ask", "gone"},
         true},
        {"a watcher that cannot be asked: gone",
         {host_appeared(plasma), host_left(plasma), watcher_answer(std::nullopt)},
         {"ask", "gone"},
         true},
        {"a host's name back before the answer: it stays",
         {host_appeared(plasma), host_left(plasma), host_appeared(plasma), watcher_answer(true)},
         {"ask", "stays"},
         true},
        {"one host of two leaving asks nothing",
         {host_appeared(plasma), host_appeared(other), host_left(plasma)},
         {},
         true},
        {"the same name seen twice (at start and in a signal) is one host",
         {host_appeared(plasma), host_appeared(plasma), host_left(plasma), watcher_answer(true)},
         {"ask", "gone"},
         false},
        {"a name never seen leaving asks nothing", {host_left(plasma)}, {}, true},
        {"other names are no hosts",
         {host_appeared("org.kde.StatusNotifierItem-9-1"),
          host_left("org.kde.StatusNotifierItem-9-1")},
         {},
         true},
        {"what the watcher said before the name left does not count",
         {host_appeared(plasma), watcher_spoke(), host_left(plasma), watcher_answer(true)},
         {"ask", "gone"},
         false},
        {"a watcher that speaks after a silent loss is believed again",
         {host_appeared(plasma), host_left(plasma), watcher_answer(true), watcher_spoke()},
         {"ask", "gone"},
         true},
    };
    for (const auto& c : cases) {
        const auto outcome = hear_all(c.steps);
        // The whole list is compared, so an extra or misplaced verdict fails the case as well.
        EXPECT_EQ(outcome.said, c.said) << c.name;
        EXPECT_EQ(outcome.believed, c.believed) << c.name;
    }
}

}  // namespace
}  // namespace corvantis::shell
