/*
 * Checks the import of runes and summoner spells against a fake League client, from the recorded
 * baseline to the saved settings. A test first calls prepare(), which records what the player has,
 * may then change the scene as a player would, and calls import(). The outcome is judged from
 * three sides: the sentence returned, the exact write requests the client received, and the bytes
 * of the settings file. Together they hold the import to its main rule: a choice made by hand
 * after the baseline is kept, and a selection once marked handled is not written again.
 */
#include "league/loadout_import.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "loadout_scene.hpp"

namespace corvantis::league {
namespace {

using nlohmann::json;
using testing::json_answer;

// Reads in binary so the comparison covers the exact bytes. "(none)" stands for a file that cannot
// be opened, which keeps it distinct from an existing but empty file.
std::string content_or_none(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "(none)";
    }
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes are compared as method, path and body in one string, so key order and spacing in the body
// matter as well.
const std::string post_page = "POST /lol-perks/v1/pages " + std::string(scene_page_body);
const std::string patch_spells =
    R"(PATCH /lol-champ-select/v1/session/my-selection {"spell1Id":14,"spell2Id":4})";
// The settings once a selection is marked handled but no page id is stored. lastSelection is the
// session and champion pair, here 4821 and 222; a later session with the same champion is a
// different selection.
const std::string handled_no_page = R"({"pageId":null,"lastSelection":[4821,222]})";
// As above, after the fake client has answered the page's creation with id 1001, which later
// imports use to find the page again.
const std::string handled_page_1001 = R"({"pageId":1001,"lastSelection":[4821,222]})";

// Each row runs before, prepare, between and import, in that order. Changes in between act as the
// player's own, because the baseline already exists. Rows whose answer is an error have no writes
// and no settings file. Once something is written, a later failure is added to a successful answer
// instead, so the user learns what did change.
TEST(LoadoutImport, Scenarios) {
    const auto nothing = [](LoadoutScene&) {};
    const struct {
        const char* name;
        // Runs before the preparation, then between preparation and import.
        std::function<void(LoadoutScene&)> before;
        std::function<void(LoadoutScene&)> between;
        // An empty optional means this half was not asked for, which differs from a half that is
        // asked for but switched off in the preferences.
        std::optional<Runes> runes;
        std::optional<SpellPair> spells;
        // A plain string is a success and fail() an error, and the two differ even with equal
        // text: a refused PATCH is reported inside a success, since the selection was already
        // marked handled.
        Result<std::string> answer;
        // The complete list in order: runes go out before spells, and an empty list means the
        // client was left untouched. Refused requests count too, because they were sent.
        std::vector<std::string> writes;
        std::string settings;
    } cases[] = {
        {"runes wanted but autoRunes off, no spells",
         [](LoadoutScene& s) { s.auto_runes = false; },
         nothing,
         scene_runes(),
         std::nullopt,
         "No complete loadout available.",
         {},
         "(none)"},
        {"spells only",
         nothing,
         nothing,
         std::nullopt,
         scene_spells,
         "summoner spells applied",
         {patch_spells},
         handled_no_page},
        {"runes and spells",
         nothing,
         nothing,
         scene_runes(),
         scene_spells,
         "Runes applied \u00b7 summoner spells applied",
         {post_page, patch_spells},
         handled_page_1001},
        {"spells chosen but autoSpells off",
         [](LoadoutScene& s) { s.auto_spells = false; },
         nothing,
         scene_runes(),
         scene_spells,
         "Runes applied",
         {post_page},
         handled_page_1001},
        {"the current page edited by hand",
         nothing,
         [](LoadoutScene& s) {
             auto pages = s.fake.rune_pages();
             // Changing one perk on the page is enough to count as an edit by hand. The spells are
             // held back as well, and the selection is still marked handled, unlike in the rows
             // where the spells were changed.
             pages[1]["selectedPerkIds"][1] = 8139;
             s.fake.serve_rune_pages(pages);
         },
         scene_runes(),
         scene_spells,
         "Your rune changes were preserved.",
         {},
         handled_no_page},
        {"another page made current by hand",
         nothing,
         [](LoadoutScene& s) {
             // Here the current mark sits on page 50 and not on 51, so which page is selected
             // counts as the player's choice too.
             s.fake.serve_rune_pages(json::array({player_page(50, true), player_page(51, false)}));
         },
         scene_runes(),
         scene_spells,
         "Your rune changes were preserved.",
         {},
         handled_no_page},
        {"a spell id rewritten as a real is a change",
         nothing,
         [](LoadoutScene& s) {
             // Parsed from text to keep 14.0 a real number. nlohmann's == treats 14.0 and 14 as
             // equal, so noticing this change takes a stricter comparison than plain JSON
             // equality.
             s.fake.serve_my_selection(json::parse(R"({"spell1Id":14.0,"spell2Id":7})"));
         },
         std::nullopt,
         scene_spells,
         "Your summoner-spell changes were preserved.",
         {},
         "(none)"},
        {"spells swapped by hand",
         nothing,
         [](LoadoutScene& s) {
             // The same two ids in exchanged slots: the comparison is by slot, not by set. The
             // untouched rune page is not written either, so one changed half stops both.
             s.fake.serve_my_selection({{"spell1Id", 7}, {"spell2Id", 14}});
         },
         scene_runes(),
         scene_spells,
         "Your summoner-spell changes were preserved.",
         {},
         "(none)"},
        {"the POST refused",
         [](LoadoutScene& s) {
             // A refused page does not stop the spells. The answer names both outcomes, and pageId
             // stays null because no page was created.
             s.fake.answer("POST", "/lol-perks/v1/pages", testing::text_answer("", 400));
         },
         nothing,
         scene_runes(),
         scene_spells,
         "Runes could not be applied; check available rune-page space \u00b7 summoner spells "
         "applied",
         {post_page, patch_spells},
         handled_no_page},
        {"a POST answer without an integer id",
         [](LoadoutScene& s) {
             // The id is text and not an integer. The page still counts as applied, but there is
             // no usable id to store, so pageId remains null.
             s.fake.answer("POST", "/lol-perks/v1/pages", json_answer({{"id", "1001"}}));
         },
         nothing,
         scene_runes(),
         std::nullopt,
         "Runes applied",
         {post_page},
         handled_no_page},
        {"the PATCH refused",
         [](LoadoutScene& s) {
             // The selection was marked handled before the PATCH went out, so the settings file
             // exists although the client refused the change.
             s.fake.answer("PATCH", "/lol-champ-select/v1/session/my-selection",
                           testing::text_answer("", 500));
         },
         nothing,
         std::nullopt,
         scene_spells,
         "summoner spells could not be applied",
         {patch_spells},
         handled_no_page},
        {"autoSpells switched off after the rune page was written",
         [](LoadoutScene& s) { s.spells_off_from = 3; },
         nothing,
         scene_runes(),
         scene_spells,
         "Runes applied \u00b7 Automatic import was disabled.",
         {post_page},
         handled_page_1001},
        {"autoRunes switched off before the rune page was written",
         [](LoadoutScene& s) { s.runes_off_from = 2; },
         nothing,
         scene_runes(),
         scene_spells,
         fail("Automatic import was disabled."),
         {},
         "(none)"},
        {"the pages unread before anything was written",
         nothing,
         [](LoadoutScene& s) {
             // Set after the preparation, which has to succeed for the import to get this far.
             // Nothing has been written yet, so the answer is an error and the selection stays
             // open for another try.
             s.fake.answer("GET", "/lol-perks/v1/pages", testing::text_answer("", 503));
         },
         scene_runes(),
         scene_spells,
         fail("League client rejected the request (503)"),
         {},
         "(none)"},
        {"a client without GET my-selection",
         [](LoadoutScene& s) { s.fake.answer_get_my_selection(false); },
         nothing,
         scene_runes(),
         scene_spells,
         "Runes applied \u00b7 summoner spells applied",
         {post_page, patch_spells},
         handled_page_1001},
        {"a client without GET my-selection, spells swapped by hand",
         [](LoadoutScene& s) { s.fake.answer_get_my_selection(false); },
         [](LoadoutScene& s) {
             // With GET my-selection unanswered, the swap must be noticed from another source, in
             // the baseline and in the import alike.
             s.fake.serve_my_selection({{"spell1Id", 7}, {"spell2Id", 14}});
         },
         scene_runes(),
         scene_spells,
         "Your summoner-spell changes were preserved.",
         {},
         "(none)"},
        {"the champion swapped after the rune page was written",
         [](LoadoutScene& s) {
             // The fifth read is the first to show champion 51, and by then the rune page has been
             // posted. Adding or removing a session read in the preparation or the import shifts
             // this point, so the list must be kept in step.
             const auto same = json_answer(selecting(scene_session, scene_champion));
             // Two reads in the preparation, then the import's first two checks.
             s.fake.script("GET", "/lol-champ-select/v1/session",
                           {same, same, same, same, json_answer(selecting(scene_session, 51))});
         },
         nothing,
         scene_runes(),
         scene_spells,
         "Runes applied \u00b7 summoner spells could not be applied",
         {post_page},
         handled_page_1001},
        {"the champion swapped before anything was written",
         [](LoadoutScene& s) {
             // One unchanged answer fewer than in the row above: two for the preparation and one
             // for the import's first check. The fourth read shows the swap before any write, so
             // the whole import fails and leaves no trace.
             const auto same = json_answer(selecting(scene_session, scene_champion));
             s.fake.script("GET", "/lol-champ-select/v1/session",
                           {same, same, same, json_answer(selecting(scene_session, 51))});
         },
         nothing,
         scene_runes(),
         scene_spells,
         fail("Champion selection changed. Your loadout was left alone."),
         {},
         "(none)"},
        {"the new page's id cannot be saved",
         [](LoadoutScene& s) {
             // A directory with something inside it takes the place of the temporary file, so the
             // file cannot be created there and a plain remove cannot clear the way.
             const auto blocker = s.settings_file().parent_path() / "2533274.tmp" / "in the way";
             // Blocks the save while the POST is being answered, after the handled mark was stored
             // and before the new id is. The file therefore keeps its first content, with pageId
             // null. The path is captured by value because the handler runs after this lambda has
             // returned.
             s.fake.handle("POST", "/lol-perks/v1/pages", [blocker](const auto&) {
                 std::filesystem::create_directories(blocker);
                 return json_answer({{"id", 1001}});
             });
         },
         nothing,
         scene_runes(),
         scene_spells,
         "Runes applied \u00b7 Could not save import settings",
         {post_page},
         handled_no_page},
        {"the selection cannot be marked handled",
         [](LoadoutScene& s) {
             // The same obstacle, but in place from the start, so the handled mark itself cannot
             // be saved. That save comes before the first write, and its failure leaves the client
             // untouched; otherwise the same selection could be written twice.
             std::filesystem::create_directories(s.settings_file().parent_path() / "2533274.tmp" /
                                                 "in the way");
         },
         nothing,
         scene_runes(),
         scene_spells,
         fail("Could not save import settings"),
         {},
         "(none)"},
        {"spells the same",
         nothing,
         nothing,
         std::nullopt,
         SpellPair{4, 4},
         fail("Incomplete summoner spells"),
         {},
         "(none)"},
        {"a spell id 0",
         nothing,
         nothing,
         std::nullopt,
         SpellPair{0, 4},
         fail("Incomplete summoner spells"),
         {},
         "(none)"},
        {"a page of another patch",
         nothing,
         nothing,
         [] {
             // Only the offense shard differs from the good page. One id that does not fit refuses
             // the whole import, the valid spells included.
             auto runes = scene_runes();
             runes.shards.offense = 5011;
             return runes;
         }(),
         scene_spells,
         fail("This rune page no longer matches the current patch."),
         {},
         "(none)"},
        {"an account below ignite's level",
         [](LoadoutScene& s) {
             // Level 8 is too low for one of the chosen spells. The runes are not written either,
             // which shows that the spells are checked before the first write.
             s.fake.answer("GET", "/lol-summoner/v1/current-summoner",
                           json_answer(testing::fake_current_summoner(scene_summoner, 8)));
         },
         nothing,
         scene_runes(),
         scene_spells,
         fail("These summoner spells are unavailable in this mode."),
         {},
         "(none)"},
        {"no account level",
         [](LoadoutScene& s) {
             // A level of 30.0 is a real number, not an integer, and counts as no level at all.
             s.fake.answer("GET", "/lol-summoner/v1/current-summoner",
                           json_answer(testing::fake_current_summoner(scene_summoner, 30.0)));
         },
         nothing,
         std::nullopt,
         scene_spells,
         fail("Account level unavailable"),
         {},
         "(none)"},
        {"no summoner id",
         [](LoadoutScene& s) {
             // An id of 0 is treated as no account, even though the field is present and is an
             // integer.
             s.fake.answer("GET", "/lol-summoner/v1/current-summoner",
                           json_answer(testing::fake_current_summoner(0, 30)));
         },
         nothing,
         scene_runes(),
         scene_spells,
         fail("Account unavailable"),
         {},
         "(none)"},
        {"no game mode",
         nothing,
         [](LoadoutScene& s) {
             // The import's spell step reads the flow once more after its first check.
             s.fake.script("GET", "/lol-gameflow/v1/session",
                           {json_answer({{"phase", "ChampSelect"}}),
                            json_answer({{"phase", "ChampSelect"}, {"map", nullptr}})});
         },
         std::nullopt,
         scene_spells,
         fail("Game mode unavailable"),
         {},
         "(none)"},
        {"the Companion lock broken",
         [](LoadoutScene& s) { s.broken_from = 1; },
         nothing,
         scene_runes(),
         scene_spells,
         fail("Settings unavailable"),
         {},
         "(none)"},
    };
    for (const auto& c : cases) {
        // A new scene for each row, so scripted answers, preferences and the settings file do not
        // carry over.
        LoadoutScene scene;
        c.before(scene);
        // Also required in rows that end in an error: their failures have to arise in the import,
        // not in the preparation.
        ASSERT_EQ(scene.prepare(), Status{}) << c.name;
        c.between(scene);
        EXPECT_EQ(scene.import(c.runes, c.spells), c.answer) << c.name;
        EXPECT_EQ(scene.writes(), c.writes) << c.name;
        EXPECT_EQ(content_or_none(scene.settings_file()), c.settings) << c.name;
    }
}

// Covers the two ways of having no baseline: none was prepared, or it belongs to another champion.
// Both imports must end before they send a request or read a preference.
TEST(LoadoutImport, WithoutAMatchingBaselineNothingIsAsked) {
    LoadoutScene scene;
    EXPECT_EQ(scene.import(scene_runes(), scene_spells),
              fail("Selection changed; your loadout was left alone"));
    ASSERT_EQ(scene.prepare(), Status{});
    EXPECT_EQ(scene.import(scene_runes(), scene_spells, scene_session, 51),
              fail("Selection changed; your loadout was left alone"));
    // Counted after both imports, so all six requests belong to the single preparation between
    // them.
    EXPECT_EQ(scene.fake.request_lines().size(), 6u) << "only the preparation's requests";
    EXPECT_EQ(scene.preference_reads.load(), 0);
}

TEST(LoadoutImport, AFailureBeforeAnyWriteLetsTheSameSelectionBeImportedLater) {
    LoadoutScene scene;
    // Puts the ordinary time limits in force, so that the three-second delay below really runs
    // out.
    scene.real_limits = true;
    ASSERT_EQ(scene.prepare(), Status{});
    // Kept so the very same pages can be served again later. Other content would look like an edit
    // by the player and stop the second import.
    const auto pages = scene.fake.rune_pages();
    auto silent = testing::text_answer("[]");
    silent.delay_before_head = std::chrono::seconds(3);
    scene.fake.answer("GET", "/lol-perks/v1/pages", silent);
    EXPECT_EQ(scene.import(scene_runes(), scene_spells), fail("League client did not respond"));
    EXPECT_EQ(content_or_none(scene.settings_file()), "(none)");

    scene.fake.serve_rune_pages(pages);
    // Runs without a new prepare(): the baseline survives a failed import, and the missing handled
    // mark leaves the selection open.
    EXPECT_EQ(scene.import(scene_runes(), scene_spells),
              "Runes applied \u00b7 summoner spells applied");
    // Covers both imports, so it also shows that the failed one sent no writes.
    EXPECT_EQ(scene.writes(), (std::vector<std::string>{post_page, patch_spells}));
    EXPECT_EQ(content_or_none(scene.settings_file()), handled_page_1001);
}

TEST(LoadoutImport, AHandledSelectionIsNeverWrittenAgain) {
    LoadoutScene scene;
    ASSERT_EQ(scene.prepare(), Status{});
    ASSERT_EQ(scene.import(scene_runes(), scene_spells),
              "Runes applied \u00b7 summoner spells applied");
    // Marks where the second import's requests begin, so the list below leaves out those of the
    // preparation and the first import.
    const auto before = scene.fake.requests().size();

    EXPECT_EQ(scene.import(scene_runes(), scene_spells),
              "Loadout already handled. Your changes are preserved.");
    std::vector<std::string> asked;
    const auto requests = scene.fake.requests();
    for (auto i = before; i < requests.size(); ++i) {
        asked.push_back(requests[i].method + " " + requests[i].path());
    }
    // These three reads are enough to recognise the selection as handled. The import stops before
    // it asks for the rune pages or the current spells.
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /lol-gameflow/v1/session",
                                               "GET /lol-champ-select/v1/session",
                                               "GET /lol-summoner/v1/current-summoner"}));
}

// Across selections the program keeps to one page: the stored id leads to a PUT on page 1001
// instead of another POST, so repeated imports do not use up the player's page slots.
TEST(LoadoutImport, TheNextSelectionPutsToTheSamePage) {
    LoadoutScene scene;
    ASSERT_EQ(scene.prepare(), Status{});
    ASSERT_EQ(scene.import(scene_runes(), std::nullopt), "Runes applied");
    // The player's two pages plus the one just created.
    EXPECT_EQ(scene.fake.rune_pages().size(), 3u);

    // A new champion select with the same champion: its current page is the program's own.
    scene.fake.in_champ_select(420, {json_answer(selecting(scene_session + 1, scene_champion))});
    ASSERT_EQ(scene.prepare(scene_session + 1), Status{});
    const auto before = scene.writes().size();
    ASSERT_EQ(scene.import(scene_runes(), std::nullopt, scene_session + 1), "Runes applied");

    const auto writes = scene.writes();
    // Stops the test unless exactly one write was added, so that back() below is the second
    // import's own request.
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_EQ(writes.back(), "PUT /lol-perks/v1/pages/1001 " + std::string(scene_page_body));
    EXPECT_EQ(scene.fake.rune_pages().size(), 3u) << "no page slot taken";
    // The page id is carried over while the selection moves on from 4821 to 4822.
    EXPECT_EQ(content_or_none(scene.settings_file()),
              R"({"pageId":1001,"lastSelection":[4822,222]})");
}

TEST(LoadoutImport, ARenamedOwnPageIsReplacedByANewOne) {
    LoadoutScene scene;
    ASSERT_EQ(scene.prepare(), Status{});
    ASSERT_EQ(scene.import(scene_runes(), std::nullopt), "Runes applied");
    auto pages = scene.fake.rune_pages();
    // Index 2 is the page the import created, after the player's two. Its id is still 1001, so the
    // stored id alone does not make a page the program's own; the name has to fit as well.
    pages[2]["name"] = "Mine now";
    scene.fake.serve_rune_pages(pages);

    scene.fake.in_champ_select(420, {json_answer(selecting(scene_session + 1, scene_champion))});
    // Prepared after the renaming, so the new name is part of the baseline and does not count as a
    // change made during this selection.
    ASSERT_EQ(scene.prepare(scene_session + 1), Status{});
    ASSERT_EQ(scene.import(scene_runes(), std::nullopt, scene_session + 1), "Runes applied");
    EXPECT_EQ(scene.writes().back(), post_page);
    // The new page's id, 1002, replaces 1001, so the renamed page is no longer tracked and stays
    // with the player.
    EXPECT_EQ(content_or_none(scene.settings_file()),
              R"({"pageId":1002,"lastSelection":[4822,222]})");
}

// The written flag, not the item list, decides the form of the answer. When it is false the
// sentence alone becomes the error and the items are dropped, even if they name a refused page.
// When it is true the items are joined with the sentence into a success. After a write, the claim
// that the loadout was left alone would be untrue, so the spells' failure is named instead.
TEST(LoadoutImport, AnswerAfterAFailureTable) {
    const struct {
        const char* name;
        std::vector<std::string> items;
        bool written;
        const char* sentence;
        Result<std::string> answer;
    } cases[] = {
        {"nothing written",
         {},
         false,
         "League client did not respond",
         fail("League client did not respond")},
        {"a refused page is not written",
         {"Runes could not be applied; check available rune-page space"},
         false,
         "Automatic import was disabled.",
         fail("Automatic import was disabled.")},
        {"after the rune page",
         {"Runes applied"},
         true,
         "League client did not respond",
         "Runes applied \u00b7 League client did not respond"},
        {"the left-alone sentence after the rune page",
         {"Runes applied"},
         true,
         "Champion selection changed. Your loadout was left alone.",
         "Runes applied \u00b7 summoner spells could not be applied"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer_after_failure(c.items, c.written, c.sentence), c.answer) << c.name;
    }
    // A single item is returned as it is, without a separator.
    EXPECT_EQ(join_import_status({"summoner spells applied"}), "summoner spells applied");
}

}  // namespace
}  // namespace corvantis::league
