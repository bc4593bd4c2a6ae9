/*
 * Runs prepare_loadout against a fake League client and checks the Status it returns together with
 * what it leaves in the scene's baseline slot. A successful run reads the gameflow and champ
 * select sessions, then the rune pages and the player's selection, then both sessions again before
 * a baseline is stored. The tests change one answer in that sequence, the arguments or the number
 * of callers, and then look at the slot, the lock or the recorded requests.
 */
#include "league/loadout_prepare.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "loadout_scene.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;

// Every field differs from what the scene would record (session 4821, champion 222, spells
// [14,7]), so a slot that still holds this value was not written by the call under test.
ImportBaseline older_baseline() {
    return {.page = nullptr, .spells = json::parse("[1,2]"), .sessionId = 1, .championId = 2};
}

bool same(const std::optional<ImportBaseline>& a, const ImportBaseline& b) {
    return a && a->page == b.page && a->spells == b.spells && a->sessionId == b.sessionId &&
           a->championId == b.championId;
}

TEST(LoadoutPrepare, RecordsTheCurrentPageAndSpells) {
    LoadoutScene scene;
    ASSERT_EQ(scene.prepare(), Status{});
    // The scene serves pages 50 and 51, and 51 is the one marked current. Its perk ids are
    // expected in the client's order with 5008 twice, so neither sorting nor removing duplicates
    // would pass.
    const ImportBaseline expected{
        .page = {{"id", 51},
                 {"primary", 8100},
                 {"secondary", 8000},
                 {"perks", {8112, 8126, 8136, 8135, 9111, 9104, 5008, 5008, 5011}}},
        .spells = json::parse("[14,7]"),
        .sessionId = scene_session,
        .championId = scene_champion,
    };
    EXPECT_TRUE(same(scene.baseline, expected));
    EXPECT_EQ(scene.fake.request_lines(),
              (std::vector<std::string>{
                  "GET /lol-gameflow/v1/session", "GET /lol-champ-select/v1/session",
                  "GET /lol-perks/v1/pages", "GET /lol-champ-select/v1/session/my-selection",
                  "GET /lol-gameflow/v1/session", "GET /lol-champ-select/v1/session"}));
}

TEST(LoadoutPrepare, WithoutGetMySelectionTheSessionCellIsTheSelection) {
    const struct {
        const char* name;
        std::function<void(LoadoutScene&)> set_up;
        Status answer;
        // null here means that no baseline may be stored; the loop branches on it.
        json spells;
    } cases[] = {
        {"a 404: the local player's cell",
         [](LoadoutScene& s) { s.fake.answer_get_my_selection(false); }, Status{},
         json::parse("[14,7]")},
        {"any other refusal stays",
         [](LoadoutScene& s) {
             s.fake.answer("GET", "/lol-champ-select/v1/session/my-selection",
                           testing::text_answer("{}", 500));
         },
         fail("League client rejected the request (500)"), nullptr},
        {"a 404 and no local cell in the session",
         [](LoadoutScene& s) {
             s.fake.answer_get_my_selection(false);
             auto session = selecting(scene_session, scene_champion);
             // The answer for the check is built before the cell id changes, so the first scripted
             // read still passes and the second one points at cell 4.
             const auto checks = testing::json_answer(session);
             session["localPlayerCellId"] = 4;
             // The check before the pages, then the fallback's own read.
             s.fake.script("GET", "/lol-champ-select/v1/session",
                           {checks, testing::json_answer(session)});
         },
         fail("Invalid client response"), nullptr},
    };
    for (const auto& c : cases) {
        LoadoutScene scene;
        c.set_up(scene);
        EXPECT_EQ(scene.prepare(), c.answer) << c.name;
        if (c.spells.is_null()) {
            EXPECT_FALSE(scene.baseline.has_value()) << c.name;
        } else {
            ASSERT_TRUE(scene.baseline.has_value()) << c.name;
            EXPECT_EQ(scene.baseline->spells, c.spells) << c.name;
        }
    }
}

TEST(LoadoutPrepare, RefusedCallsLeaveTheSlotAlone) {
    LoadoutScene scene;
    scene.baseline = older_baseline();
    const struct {
        const char* name;
        std::uint64_t session;
        std::uint32_t champion;
        bool from_main;
    } cases[] = {
        {"from the overlay window", scene_session, scene_champion, false},
        {"session 0", 0, scene_champion, true},
        {"champion 0", scene_session, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scene.prepare(c.session, c.champion, c.from_main),
                  fail("Select a champion first."))
            << c.name;
        EXPECT_TRUE(same(scene.baseline, older_baseline())) << c.name;
        // The lock was never taken.
        EXPECT_TRUE(scene.lock.try_lock().has_value()) << c.name;
    }
    EXPECT_TRUE(scene.fake.requests().empty());
}

TEST(LoadoutPrepare, WithoutAClientTheOlderBaselineSurvives) {
    LoadoutScene scene;
    scene.fake.stop_process();
    scene.baseline = older_baseline();
    EXPECT_EQ(scene.prepare(), fail("League client unavailable"));
    EXPECT_TRUE(same(scene.baseline, older_baseline()));
    EXPECT_TRUE(scene.lock.try_lock().has_value()) << "released after the failure";
}

TEST(LoadoutPrepare, AChampionSwapBetweenTheChecksStoresNoBaseline) {
    LoadoutScene scene;
    // The first session read reports champion 222 and the second 51. By the second read the page
    // and spells have already been fetched for 222, yet nothing of them may reach the slot.
    scene.fake.script("GET", "/lol-champ-select/v1/session",
                      {testing::json_answer(selecting(scene_session, scene_champion)),
                       testing::json_answer(selecting(scene_session, 51))});
    EXPECT_EQ(scene.prepare(), fail("Champion selection changed. Your loadout was left alone."));
    EXPECT_FALSE(scene.baseline.has_value());
}

TEST(LoadoutPrepare, TwoCallsAtOnceRunOneAfterTheOther) {
    LoadoutScene scene;
    // The first call's page read is slow; the second call must not start its requests meanwhile.
    auto slow = testing::json_answer(json::array({player_page(51, true)}));
    slow.delay_before_head = std::chrono::milliseconds(300);
    auto other = testing::json_answer(json::array({player_page(77, true)}));
    // Scripted answers are handed out in order, so the page id tells the calls apart: 51 for the
    // call that reads first, 77 for the next.
    scene.fake.script("GET", "/lol-perks/v1/pages", {slow, other});

    auto first = asio::co_spawn(
        scene.runtime.context(),
        prepare_loadout(scene.slot(), scene.links(), true, scene_session, scene_champion),
        asio::use_future);
    // The first call holds the lock once its first request went out.
    for (int i = 0; i < 500 && scene.fake.requests().empty(); ++i) {
        // Waits at most 500 times 5 ms, or 2.5 s, so that the second call starts while the first
        // is still under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto second = asio::co_spawn(
        scene.runtime.context(),
        prepare_loadout(scene.slot(), scene.links(), true, scene_session, scene_champion),
        asio::use_future);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(first.get(), Status{});
    EXPECT_EQ(second.get(), Status{});

    const auto lines = scene.fake.request_lines();
    // The ASSERT also guards lines[i + 6] below, whose highest index is 11. A request of the
    // second call sent during the slow page read would land at index 3, where the first call's
    // my-selection read belongs.
    ASSERT_EQ(lines.size(), 12u);
    // Six requests of one call, then six of the other: never interleaved.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i], lines[i + 6]) << i;
    }
    ASSERT_TRUE(scene.baseline.has_value());
    EXPECT_EQ(scene.baseline->page["id"], 77) << "the second call's baseline is kept";
}

}  // namespace
}  // namespace corvantis::league
