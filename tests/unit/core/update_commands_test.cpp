/*
 * Drives check_update and install_update through the command dispatcher, with a fake updater
 * behind a fake shell and a runtime for the work. A successful check keeps its offer in
 * UpdateGate, and an install needs that offer: it checks that no game is running, downloads,
 * checks again, saves the preferences and then starts the installer. The gate's lock admits one
 * command at a time. Tests queue the updater's replies with next_check before the command that
 * uses them, and move the gate's clock by hand.
 */
#include "core/update_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/commands.hpp"
#include "core/companion_state.hpp"
#include "core/shared_states.hpp"
#include "support/fake_shell.hpp"
#include "support/fake_updater.hpp"
#include "support/runtime.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;
using Kind = shell::Reply::Kind;
using Answer = testing::RecordedReply::Answer;

// The default address uses https, so the offer is accepted unless a test passes another one.
// Missing notes show up as null in the answer.
shell::UpdateOffer offer(std::string version, std::optional<std::string> notes = std::nullopt,
                         std::string url = "https://updates.example/corvantis-0.1.5") {
    shell::UpdateOffer made;
    made.version = std::move(version);
    made.notes = std::move(notes);
    made.download_url = std::move(url);
    made.signature = "c2lnbmF0dXJl";
    return made;
}

class UpdateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        companion_ = &shell_.register_state(std::make_shared<Companion>());
        gate_ = &shell_.register_state(std::make_shared<UpdateGate>());
        // The gate reads this clock instead of the real one, so the age of a check changes only
        // when a test calls at_second.
        gate_->now = [this] { return start_ + std::chrono::seconds(elapsed_.load()); };
        shell_.use_runtime(runtime_);
        shell_.set_updater_factory(updates_.factory());
    }

    // May return while the command is still running, so reply has to outlive the answer. Tests
    // that look at a command halfway through use this, the others use call.
    void start(const std::string& command, testing::RecordedReply& reply,
               const std::string& window = "main") {
        auto invocation = testing::make_invocation(command, json::object(), reply, window);
        ASSERT_TRUE(dispatch_command(shell_, invocation));
    }

    Answer call(const std::string& command, const std::string& window = "main") {
        testing::RecordedReply reply;
        start(command, reply, window);
        if (!reply.wait()) {
            // Throwing ends the test here, since the answer dereferenced below would not exist.
            throw std::runtime_error(command + " did not answer");
        }
        return *reply.answer();
    }

    // Sets the time counted from start_ and does not add to the earlier value: 30 after 10 means
    // 30 seconds, not 40.
    void at_second(std::int64_t second) { elapsed_ = second; }

    void edit_state(const std::function<void(CompanionState&)>& change) {
        auto guard = companion_->lock();
        change(**guard);
    }

    std::filesystem::path preferences_file() const {
        return shell_.temp_root() / "roaming" / "com.corvantis.companion" / "preferences.json";
    }

    // Returns the percent texts in the order they were sent, and checks on the way that each one
    // was addressed to the main window.
    std::vector<std::string> progress() const {
        std::vector<std::string> sent;
        for (const auto& emission : shell_.emissions_of("update-progress")) {
            EXPECT_EQ(emission.target, "main");
            sent.push_back(emission.payload);
        }
        return sent;
    }

    testing::FakeShell shell_;
    testing::FakeUpdates updates_;
    Companion* companion_ = nullptr;
    UpdateGate* gate_ = nullptr;
    support::MonotonicInstant start_ = support::monotonic_now();
    // Atomic because the test thread sets it while a command on the runtime may be reading the
    // clock.
    std::atomic<std::int64_t> elapsed_{0};
    support::Runtime runtime_{1, 2};  // stopped before everything above goes
};

void expect_sentence(const Answer& answer, std::string_view sentence, const char* where) {
    EXPECT_EQ(answer.kind, Kind::sentence) << where << ": " << answer;
    EXPECT_EQ(answer.text, sentence) << where;
}

void expect_value(const Answer& answer, const json& value, const char* where) {
    // Stops here when the kind is wrong, because a plain sentence is not JSON and parsing it would
    // throw.
    ASSERT_EQ(answer.kind, Kind::value) << where << ": " << answer;
    EXPECT_EQ(json::parse(answer.text), value) << where;
}

TEST_F(UpdateCommandsTest, TheOverlayWindowIsRefusedWithoutTryingTheGate) {
    // Held: a command that tried the gate would answer that an update is in progress.
    auto held = gate_->lock.try_lock();
    ASSERT_TRUE(held);
    for (const char* command : {"check_update", "install_update"}) {
        expect_sentence(call(command, "overlay"), "Open updates in the companion app", command);
    }
    // The refusal comes before any work: no updater was built and the gate has no result stored.
    EXPECT_EQ(updates_.builds(), 0u);
    EXPECT_FALSE(gate_->last);
}

// At 10 seconds the stored answer is repeated and the second queued offer stays unused. At exactly
// 30 seconds the answer no longer counts as fresh, so the updater is asked and 0.1.6 arrives.
TEST_F(UpdateCommandsTest, AFreshCheckIsAnsweredAgainAndOneOf30SecondsAsksTheFacility) {
    updates_.next_check(std::optional(offer("0.1.5", "First")));
    updates_.next_check(std::optional(offer("0.1.6", "Second")));

    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", "First"}}, "at 0 s");
    at_second(10);
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", "First"}}, "at 10 s");
    EXPECT_EQ(updates_.checks(), 1u);
    at_second(30);
    expect_value(call("check_update"), {{"version", "0.1.6"}, {"notes", "Second"}}, "at 30 s");
    EXPECT_EQ(updates_.checks(), 2u);
}

TEST_F(UpdateCommandsTest, AnswerMembersComeInOrderAndNoUpdateIsNull) {
    updates_.next_check(std::optional(offer("0.1.5")));
    updates_.next_check(std::optional<shell::UpdateOffer>());
    auto answer = call("check_update");
    // Compared as text because parsed JSON objects compare equal in any member order.
    EXPECT_EQ(answer.text, R"({"version":"0.1.5","notes":null})");
    at_second(31);
    expect_value(call("check_update"), nullptr, "nothing newer");
}

TEST_F(UpdateCommandsTest, AFailedCheckKeepsTheEarlierOfferAndTheNextCheckAsksAgain) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "first");
    at_second(40);
    updates_.next_check(corvantis::fail("network down"));
    expect_sentence(call("check_update"), "Could not check for updates. Try again later.",
                    "failed");

    // The failed check gave no new offer, so this install can only succeed with the one found at
    // second 0.
    expect_value(call("install_update"), nullptr, "install of the kept offer");
    EXPECT_EQ(updates_.installs(), 1u);

    // Only one second after the failure, yet the updater is asked again: a failed check is not
    // stored as a fresh answer.
    at_second(41);
    updates_.next_check(std::optional(offer("0.1.6")));
    expect_value(call("check_update"), {{"version", "0.1.6"}, {"notes", nullptr}}, "asks again");
    EXPECT_EQ(updates_.checks(), 3u);
}

// Runs the refusal twice, first with nothing stored and then with an accepted offer in place, as a
// refused offer must neither be kept nor push out the earlier one.
TEST_F(UpdateCommandsTest, AnOfferWithoutHttpsIsRefusedAndThePreviousOneStays) {
    updates_.next_check(std::optional(offer("0.1.5", std::nullopt, "http://updates.example/x")));
    expect_sentence(call("check_update"), "Invalid update download", "http, nothing before");
    expect_sentence(call("install_update"), "Check for updates first", "nothing kept");

    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "https");
    // Far enough from the accepted check that the next one reaches the updater instead of
    // repeating the stored answer.
    at_second(30);
    updates_.next_check(std::optional(offer("0.1.6", std::nullopt, "ftp://updates.example/x")));
    expect_sentence(call("check_update"), "Invalid update download", "ftp, one kept");
    expect_value(call("install_update"), nullptr, "installs the kept offer");
    EXPECT_EQ(updates_.installs(), 1u);
}

// The limit counts characters, not bytes: 8,000 two-byte characters take 16,000 bytes. In the
// mixed case 7,999 letters and one four-byte character fill the limit, giving 8,003 bytes, and the
// second such character is dropped whole.
TEST_F(UpdateCommandsTest, NotesAreCutAt8000ScalarValuesNeverInsideOne) {
    std::string two_bytes;
    for (int i = 0; i < 10'000; ++i) {
        two_bytes += "\xC3\xA9";  // é
    }
    std::string mixed = std::string(7'999, 'a') + "\xF0\x9F\x8E\xAE" + "\xF0\x9F\x8E\xAE";
    const struct {
        const char* name;
        std::string notes;
        std::size_t bytes;
    } cases[] = {
        {"10,000 ASCII characters", std::string(10'000, 'x'), 8'000},
        {"10,000 two-byte characters", two_bytes, 16'000},
        {"a four-byte character as the 8,000th", mixed, 7'999 + 4},
        {"exactly 8,000", std::string(8'000, 'y'), 8'000},
    };
    std::int64_t second = 0;
    for (const auto& c : cases) {
        // A step of 30 seconds per case makes each check ask the updater, so no case sees the
        // notes of the one before.
        second += 30;
        at_second(second);
        updates_.next_check(std::optional(offer("0.1.5", c.notes)));
        auto answer = call("check_update");
        ASSERT_EQ(answer.kind, Kind::value) << c.name;
        const auto notes = json::parse(answer.text).at("notes").get<std::string>();
        EXPECT_EQ(notes.size(), c.bytes) << c.name;
        EXPECT_EQ(notes, c.notes.substr(0, c.bytes)) << c.name;
    }
}

// A check that finds nothing newer leaves no offer behind, so install answers as if no check had
// been made and downloads nothing.
TEST_F(UpdateCommandsTest, InstallNeedsAnOfferFromACheck) {
    expect_sentence(call("install_update"), "Check for updates first", "before any check");
    updates_.next_check(std::optional<shell::UpdateOffer>());
    expect_value(call("check_update"), nullptr, "nothing newer");
    expect_sentence(call("install_update"), "Check for updates first", "after nothing found");
    EXPECT_EQ(updates_.downloads(), 0u);
}

TEST_F(UpdateCommandsTest, TheInstallGuardRefusesDuringAGameBeforeDownloading) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");
    // Either condition is enough alone: the first case has a live connection with a harmless
    // phase, and the others have a waiting connection with a phase that belongs to a game.
    const struct {
        const char* name;
        std::string connection;
        std::string phase;
    } cases[] = {
        {"live match", "live", "None"},           {"champion select", "waiting", "ChampSelect"},
        {"in progress", "waiting", "InProgress"}, {"game start", "waiting", "GameStart"},
        {"reconnect", "waiting", "Reconnect"},
    };
    for (const auto& c : cases) {
        edit_state([&](CompanionState& state) {
            state.connection = c.connection;
            state.client.phase = c.phase;
        });
        expect_sentence(call("install_update"), "Finish your game before installing the update",
                        c.name);
    }
    EXPECT_EQ(updates_.downloads(), 0u);
    // The preferences are written only once an install may go ahead, so a refused one leaves no
    // file.
    EXPECT_FALSE(std::filesystem::exists(preferences_file()));

    edit_state([](CompanionState& state) {
        state.connection = "waiting";
        state.client.phase = "Lobby";
    });
    expect_value(call("install_update"), nullptr, "in the lobby");
    EXPECT_EQ(updates_.installs(), 1u);
}

// The game check is repeated after the download, because a game can start while it runs. The hook
// locks the companion to change the phase, so the install must not hold that lock during the
// download.
TEST_F(UpdateCommandsTest, ChampionSelectStartingDuringTheDownloadRefusesAfterIt) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");
    updates_.during_download(
        [this] { edit_state([](CompanionState& state) { state.client.phase = "ChampSelect"; }); });
    expect_sentence(call("install_update"), "Finish your game before installing the update",
                    "after the download");
    EXPECT_EQ(updates_.downloads(), 1u);
    EXPECT_EQ(updates_.installs(), 0u);
    // The second game check comes before the save as well as before the installer.
    EXPECT_FALSE(std::filesystem::exists(preferences_file()));
}

TEST_F(UpdateCommandsTest, ABrokenCompanionLockIsReported) {
    try {
        auto guard = companion_->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    // No check was made before, yet the answer is not the one about checking first, so the
    // companion is looked at before the stored offer.
    expect_sentence(call("install_update"), "Companion unavailable", "broken lock");
}

TEST_F(UpdateCommandsTest, ASecondCommandWhileOneRunsIsRefusedAtOnce) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");
    updates_.hold_downloads();
    testing::RecordedReply installing;
    start("install_update", installing);
    // Waiting for the download makes sure that the first install holds the gate before the other
    // commands are sent.
    ASSERT_TRUE(updates_.wait_download_started());

    expect_sentence(call("check_update"), "An update is already in progress", "check");
    expect_sentence(call("install_update"), "An update is already in progress", "install");
    // The first install is still unanswered, so both refusals came without waiting for it to
    // finish.
    EXPECT_EQ(installing.count(), 0u);

    updates_.release_downloads();
    // The held install writes to the local reply, so it has to finish before the test leaves this
    // scope.
    ASSERT_TRUE(installing.wait());
    expect_value(*installing.answer(), nullptr, "the first install");
}

// With a total of 1,000, chunks of 1, 1, 1, 7 and 990 reach 1, 2, 3, 10 and 1,000 bytes. The first
// three are still at 0 percent, which is not sent, so only 1 and 100 appear. Two chunks of 600
// would make 120 percent and are held at 100. A missing or zero total gives nothing to divide by,
// so no progress is sent.
TEST_F(UpdateCommandsTest, ProgressIsSentForEachNewPercentOnlyWithAKnownTotal) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");
    const struct {
        const char* name;
        std::vector<std::size_t> chunks;
        std::optional<std::uint64_t> total;
        std::vector<std::string> sent;
    } cases[] = {
        {"1,000 bytes in chunks of 300 with a total",
         {300, 300, 300, 100},
         1000,
         {"30", "60", "90", "100"}},
        {"no total", {300, 300, 300, 100}, std::nullopt, {}},
        {"a total of 0", {300}, 0, {}},
        {"small chunks repeat no percent", {1, 1, 1, 7, 990}, 1000, {"1", "100"}},
        {"more than the total stays at 100", {600, 600}, 1000, {"60", "100"}},
    };
    // One check serves all cases, since a finished install leaves the offer in place for the next.
    for (const auto& c : cases) {
        shell_.clear_records();
        updates_.set_download(c.chunks, c.total);
        expect_value(call("install_update"), nullptr, c.name);
        EXPECT_EQ(progress(), c.sent) << c.name;
    }
}

// The order matters because a save that fails must stop the update before the installer is
// started. The failure is made by taking away the roaming data folder.
TEST_F(UpdateCommandsTest, PreferencesAreSavedBeforeTheInstallerAndAFailedSaveInstallsNothing) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");

    shell_.fail("roaming_data_folder");
    expect_sentence(call("install_update"), "Settings directory is unavailable", "failed save");
    EXPECT_EQ(updates_.installs(), 0u);

    shell_.clear_failure("roaming_data_folder");
    // Changed after the failed attempt, so finding 0.8 in the file shows that the save takes the
    // state as it is at install time.
    edit_state([](CompanionState& state) { state.preferences.opacity = 0.8; });
    expect_value(call("install_update"), nullptr, "saved");
    EXPECT_EQ(updates_.installs(), 1u);
    const auto saved = json::parse(std::ifstream(preferences_file()));
    EXPECT_DOUBLE_EQ(saved.at("preferences").at("opacity").get<double>(), 0.8);
}

TEST_F(UpdateCommandsTest, AFailedInstallLeavesTheOfferForAnotherTryWithoutANewCheck) {
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");
    updates_.set_install(corvantis::fail("spawn failed"));
    expect_sentence(call("install_update"), "The update could not be installed. Try again.",
                    "failed install");
    updates_.set_install({});
    // An hour is far beyond the time a check stays fresh, but that limit applies to repeating a
    // check and not to installing its offer.
    at_second(3600);
    expect_value(call("install_update"), nullptr, "again");
    EXPECT_EQ(updates_.checks(), 1u);
    // The count includes the attempt that failed. The two timeouts below show that the second try
    // downloaded again, with the same 180 seconds.
    EXPECT_EQ(updates_.installs(), 2u);
    EXPECT_EQ(
        updates_.download_timeouts(),
        (std::vector<std::chrono::seconds>{std::chrono::seconds(180), std::chrono::seconds(180)}));
}

TEST_F(UpdateCommandsTest, FacilityFailuresHaveTheirOwnSentences) {
    shell_.fail("build_updater");
    expect_sentence(call("check_update"), "Updates could not start", "no updater");
    // Without an updater the check did not take place, so nothing may be stored as its result.
    EXPECT_FALSE(gate_->last);

    shell_.clear_failure("build_updater");
    updates_.next_check(std::optional(offer("0.1.5")));
    expect_value(call("check_update"), {{"version", "0.1.5"}, {"notes", nullptr}}, "check");
    // The last argument makes the fake download fail even though all 100 bytes were delivered, so
    // the installer must not start.
    updates_.set_download({100}, 100, true);
    expect_sentence(call("install_update"),
                    "The update could not be downloaded or verified. Try again.", "download");
    EXPECT_EQ(updates_.installs(), 0u);
}

}  // namespace
}  // namespace corvantis::core
