/*
 * Tests how a reference is fetched from the service, checked and remembered, against a fake
 * service and a clock that the test moves. A refresh first looks for a fresh entry in the store's
 * recent map, then may offer the tag of the copy on disk as If-None-Match, and judges the response
 * by its head, its length and its content. Attempts leave an entry in the map even when they fail,
 * so tests that need a new request advance the clock or clear the map. The number of requests the
 * service recorded tells an answer from memory apart from one off the network.
 */
#include "core/reference_fetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "core/commands.hpp"
#include "core/reference_cache.hpp"
#include "support/fake_maker_service.hpp"
#include "support/fake_shell.hpp"
#include "unit/support/await_in_test.hpp"

namespace corvantis::core {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using FetchAnswer = Result<SharedCached>;
using Kind = shell::Reply::Kind;

// Moved by the test only; a route may move it too, to stand for time spent on the network.
class TestClock {
public:
    // Time is the fixed start plus the offset, so it stands still unless advance is called, and
    // ages in the tests are exact.
    support::MonotonicInstant now() const { return start_ + std::chrono::nanoseconds(offset_); }
    void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }
    // The returned function keeps a pointer to this clock, so the clock must outlive any fetch
    // that uses it.
    ReferenceClock function() {
        return [this] { return now(); };
    }

private:
    support::MonotonicInstant start_ = support::monotonic_now();
    // Atomic because a scripted route can advance the clock from the service's side while a fetch
    // reads it elsewhere.
    std::atomic<std::int64_t> offset_ = 0;
};

json pack_of(std::uint32_t champion) {
    return json::parse(testing::minimal_pack(champion));
}

class ReferenceFetchTest : public ::testing::Test {
protected:
    // The members are already built when the body runs, so runtime_ can be handed to the shell
    // although it is declared last. The two packs carry tags that the tests compare with what is
    // sent and answered.
    ReferenceFetchTest() {
        // The client is given the test authority's root certificate, which lets it accept the fake
        // service built from the same authority.
        auto client = make_reference_client(authority_.root_pem());
        if (!client) {
            // A fatal gtest assertion cannot be used in a constructor; an exception fails the test
            // and keeps it from running without a client.
            throw std::runtime_error(client.error());
        }
        store_ = std::make_shared<ReferenceStore>(std::move(*client), service_.host());
        shell_.use_runtime(runtime_);
        service_.set_pack(222, {testing::reference_fixture("222.json"), "\"v1-222\""});
        service_.set_pack(51, {testing::reference_fixture("51.json"), "\"v1-51\""});
    }

    // Blocks until the fetch has finished on the runtime. There are three outcomes to tell apart:
    // an error when this attempt failed, a null pointer when there is nothing to answer, as with a
    // remembered failure, and a pointer to the record. That is why the tests check both the result
    // and what it holds.
    FetchAnswer refresh(std::uint32_t champion, bool use_cache) {
        return testing::await_in_test(
            runtime_, refresh_reference(shell_, *store_, champion, use_cache, clock_.function()));
    }

    // Counts the requests for all champions together since the test began.
    std::size_t requests() const { return service_.requests().size(); }

    // Stores through the real cache function, so the file has the form that the fetch reads back.
    // The assertion leaves this helper only, not the test that called it.
    void put_local(std::uint32_t champion, json data, std::optional<std::string> etag) {
        ASSERT_TRUE(cache_reference(shell_, champion, Cached{std::move(data), std::move(etag)}));
    }

    // The order of declaration matters: service_ is built from authority_, and members are
    // destroyed in reverse, so the authority, service, shell, clock and store all outlast the
    // runtime's tasks.
    testing::TestAuthority authority_{"Corvantis Test Root"};
    testing::FakeMakerService service_{authority_};
    testing::FakeShell shell_;
    TestClock clock_;
    std::shared_ptr<ReferenceStore> store_;
    support::Runtime runtime_{2};  // stopped first: no task outlives the store
};

TEST_F(ReferenceFetchTest, SecondCallTenSecondsLaterAnswersFromMemory) {
    auto first = refresh(222, true);
    ASSERT_TRUE(first && *first) << (first ? "null" : first.error());
    EXPECT_EQ((*first)->data, json::parse(testing::reference_fixture("222.json")));
    EXPECT_EQ((*first)->etag, "\"v1-222\"");
    ASSERT_EQ(requests(), 1u);
    EXPECT_EQ(service_.requests()[0].target, "/api/companion/reference?championId=222");
    // The cache was allowed here, but nothing is stored on disk yet, so there is no tag to send.
    EXPECT_FALSE(service_.requests()[0].header("If-None-Match"));

    clock_.advance(10s);
    // useCache is false and the answer still comes from memory: the flag governs the copy on disk,
    // not the recent map.
    auto second = refresh(222, false);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->data, (*first)->data);
    EXPECT_EQ((*second)->etag, (*first)->etag);
    EXPECT_EQ(requests(), 1u);

    // The entry is now 10 + 20 = 30 seconds old, which is no longer fresh, so a second request
    // goes out.
    clock_.advance(20s);
    EXPECT_TRUE(refresh(222, false));
    EXPECT_EQ(requests(), 2u);
}

TEST_F(ReferenceFetchTest, FailureIsRememberedForThirtySeconds) {
    // The service closes the connection without a response, which stands for a network failure.
    service_.script(222, {.close_without_answer = true});
    auto first = refresh(222, true);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Could not reach " + service_.host());

    clock_.advance(29s);
    auto remembered = refresh(222, true);
    // Within the 30 seconds the failure is not repeated as an error: the call succeeds with a null
    // pointer and sends nothing.
    ASSERT_TRUE(remembered);
    EXPECT_FALSE(*remembered);
    EXPECT_EQ(requests(), 1u);

    // At exactly 30 seconds the entry has expired. Clearing the script lets the service answer
    // with the pack set in the fixture.
    clock_.advance(1s);
    service_.clear_script(222);
    auto again = refresh(222, true);
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(ReferenceFetchTest, EntryTimeIsTakenBeforeTheNetworkAndAgainWhenAnAnswerIsStored) {
    // Each request stands for 20 s spent on the network.
    auto slow = [this](testing::ScriptedResponse response) {
        // The route stays with the service after slow has returned, so it holds its own copy of
        // the response.
        return [this, response](const testing::RecordedRequest&) {
            clock_.advance(20s);
            return response;
        };
    };
    service_.script(222, slow({.close_without_answer = true}));
    service_.script(51, slow({.headers = {{"Content-Type", "application/json"}},
                              .body = testing::minimal_pack(51)}));

    ASSERT_FALSE(refresh(222, false));  // stamped at 0 s, failed at 20 s
    clock_.advance(10s);
    EXPECT_FALSE(refresh(222, false));  // 30 s after the stamp: a new attempt
    // Had the entry been stamped when the failure came, at 20 s, it would be just 10 s old here
    // and no second request would be made. This attempt takes another 20 s, which brings the clock
    // to 50 s.
    EXPECT_EQ(requests(), 2u);

    ASSERT_TRUE(refresh(51, false));  // begun at 50 s, stored at 70 s
    clock_.advance(25s);
    auto remembered = refresh(51, false);
    ASSERT_TRUE(remembered && *remembered);
    // At 95 s the entry is 25 s old when counted from the moment it was stored. Counted from the
    // start of the request it would be 45 s old, and a fourth request would go out.
    EXPECT_EQ(requests(), 3u);
}

TEST_F(ReferenceFetchTest, IfNoneMatchIsSentOnlyWhenAllowed) {
    // A stored tag is sent if it has at most 127 bytes, all of them visible ASCII. Otherwise the
    // request goes out without the header and the pack comes whole. In the line break case the
    // tag's own bytes would end the header line and begin another one.
    const struct {
        const char* name;
        std::optional<std::string> stored_tag;
        bool use_cache;
        std::optional<std::string> sent;
    } cases[] = {
        {"short visible tag", "\"a1\"", true, "\"a1\""},
        {"127 bytes", std::string(127, 'e'), true, std::string(127, 'e')},
        {"128 bytes", std::string(128, 'e'), true, std::nullopt},
        {"a byte above 0x7F", "\"caf\xC3\xA9\"", true, std::nullopt},
        {"a control character", "\"a\x01\"", true, std::nullopt},
        {"a line break", "\"a\r\nX-Injected: 1\"", true, std::nullopt},
        {"no tag stored", std::nullopt, true, std::nullopt},
        {"useCache false", "\"a1\"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The clock does not move between cases, so without this the entry of the previous case
        // would answer and no request would be recorded.
        store_->recent.clear();
        put_local(222, pack_of(222), c.stored_tag);
        auto answer = refresh(222, c.use_cache);
        // The service's own tag differs, so every case is answered with its pack.
        ASSERT_TRUE(answer && *answer) << c.name << ": " << (answer ? "null" : answer.error());
        EXPECT_EQ((*answer)->etag, "\"v1-222\"") << c.name;
        // Both sides are optional, so one comparison covers the exact tag as well as its absence.
        EXPECT_EQ(service_.requests().back().header("If-None-Match"), c.sent) << c.name;
    }
}

TEST_F(ReferenceFetchTest, NotModifiedAnswersTheLocalCopyAsStored) {
    // The patch value local is not what the service holds, so getting it back shows that the copy
    // on disk was answered and not a body from the network.
    const json local = {{"schemaVersion", 1}, {"championId", 222}, {"patch", "local"}};
    put_local(222, local, "\"v1-222\"");
    auto answer = refresh(222, true);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(service_.requests().back().header("If-None-Match"), "\"v1-222\"");
    EXPECT_EQ((*answer)->data, local);
    EXPECT_EQ((*answer)->etag, "\"v1-222\"");

    // Without the cache there is no copy to answer: null, remembered like a failure.
    put_local(51, pack_of(51), "\"v1-51\"");
    // The script forces a 304 although no tag was sent, which a copy on disk cannot excuse when
    // useCache is false.
    service_.script(51, {.status = 304});
    auto none = refresh(51, false);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(service_.requests().back().header("If-None-Match"));
    clock_.advance(20s);
    // The copy of 51 is on disk and allowed this time, but the empty entry is 20 s old and still
    // decides, so the answer stays null without a request.
    auto still_none = refresh(51, true);
    ASSERT_TRUE(still_none);
    EXPECT_FALSE(*still_none);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(ReferenceFetchTest, CopyConfirmedByANotModifiedIsReadAgainOnceItsFileChanges) {
    // Both copies get this same old time. It lies far enough back for the file to receive a stamp,
    // so a copy once read can be reused until the file changes.
    const auto old_time = std::filesystem::file_time_type::clock::now() - 1h;
    const auto file = *reference_cache_path(shell_, 222);
    auto put_aged = [&](const char* patch) {
        put_local(222, {{"schemaVersion", 1}, {"championId", 222}, {"patch", patch}}, "\"v1-222\"");
        std::filesystem::last_write_time(file, old_time);
    };
    put_aged("first");
    auto first = refresh(222, true);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->data["patch"], "first");

    // The page stores a newer copy under the same tag; the next revalidation answers it.
    put_aged("second");
    // Lets the entry in memory expire; otherwise it would answer with the first copy and the file
    // would not be looked at.
    clock_.advance(30s);
    auto second = refresh(222, true);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->data["patch"], "second");
    EXPECT_EQ(service_.requests().back().header("If-None-Match"), "\"v1-222\"");

    // Unchanged, it is answered as it stands; removed, no tag goes out and the pack comes whole.
    clock_.advance(30s);
    auto third = refresh(222, true);
    ASSERT_TRUE(third && *third);
    EXPECT_EQ((*third)->data["patch"], "second");
    // With the file gone, the copy held from earlier must not supply its tag, since a 304 would
    // then confirm content that is no longer stored.
    std::filesystem::remove(file);
    clock_.advance(30s);
    auto fourth = refresh(222, true);
    ASSERT_TRUE(fourth && *fourth);
    EXPECT_FALSE(service_.requests().back().header("If-None-Match"));
    EXPECT_EQ((*fourth)->data, json::parse(testing::reference_fixture("222.json")));
    // Four calls made four requests, so none of the answers above came from the recent map.
    EXPECT_EQ(requests(), 4u);
}

TEST_F(ReferenceFetchTest, HeadsThatAreRefused) {
    const std::string pack = testing::minimal_pack(222);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // The body is the same valid pack in each case, so the head alone decides. 200 and 201 pass;
    // the media type must be application/json in lower case, and parameters such as a charset may
    // follow it.
    const struct {
        const char* name;
        int status;
        Headers headers;
        std::optional<std::string> answer;  // none: the pack is answered
    } cases[] = {
        {"json with a charset", 200, {{"Content-Type", "application/json; charset=utf-8"}}, {}},
        {"json", 200, {{"Content-Type", "application/json"}}, {}},
        {"201 json", 201, {{"Content-Type", "application/json"}}, {}},
        {"upper-case media type",
         200,
         {{"Content-Type", "Application/JSON"}},
         "References are temporarily unavailable"},
        {"another media type",
         200,
         {{"Content-Type", "text/plain"}},
         "References are temporarily unavailable"},
        {"no content type", 200, {}, "References are temporarily unavailable"},
        {"moved, with a location",
         301,
         {{"Content-Type", "application/json"},
          {"Location", "/api/companion/reference?championId=51"}},
         "References are temporarily unavailable"},
        {"not found",
         404,
         {{"Content-Type", "application/json"}},
         "References are temporarily unavailable"},
        {"server error",
         500,
         {{"Content-Type", "application/json"}},
         "References are temporarily unavailable"},
    };
    for (const auto& c : cases) {
        store_->recent.clear();
        // Taken anew for each case, because the service's record of requests keeps growing. The
        // redirect names a champion that the service could answer, so following it would show up
        // as a second request.
        const auto before = requests();
        service_.script(222, {.status = c.status, .headers = c.headers, .body = pack});
        auto answer = refresh(222, false);
        if (c.answer) {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_EQ(answer.error(), *c.answer) << c.name;
        } else {
            ASSERT_TRUE(answer && *answer) << c.name << ": " << (answer ? "null" : answer.error());
            EXPECT_EQ((*answer)->data, json::parse(pack)) << c.name;
        }
        // A redirect is never followed.
        EXPECT_EQ(requests(), before + 1) << c.name;
    }
}

TEST_F(ReferenceFetchTest, TagIsKeptOnlyWhenVisibleAndShort) {
    // The rule for keeping a tag matches the one for sending it. An unsuitable tag does not spoil
    // the response: the pack is answered and just its etag is left empty.
    const struct {
        const char* name;
        std::optional<std::string> etag;
        std::optional<std::string> kept;
    } cases[] = {
        {"no ETag", std::nullopt, std::nullopt},
        {"127 bytes", std::string(127, 't'), std::string(127, 't')},
        {"128 bytes", std::string(128, 't'), std::nullopt},
        {"a byte above 0x7F", "\"caf\xC3\xA9\"", std::nullopt},
    };
    for (const auto& c : cases) {
        store_->recent.clear();
        testing::ScriptedResponse response{.headers = {{"Content-Type", "application/json"}},
                                           .body = testing::minimal_pack(222)};
        // The header is added only if the case has one, so that no ETag means an absent header and
        // not an empty one.
        if (c.etag) {
            response.headers.emplace_back("ETag", *c.etag);
        }
        service_.script(222, response);
        auto answer = refresh(222, false);
        ASSERT_TRUE(answer && *answer) << c.name << ": " << (answer ? "null" : answer.error());
        EXPECT_EQ((*answer)->etag, c.kept) << c.name;
    }
}

// A pack of exactly `size` bytes that passes the core checks.
std::string pack_of_size(std::size_t size) {
    // The head is 43 bytes long and the closing quote and brace add 2, so a size of 2'097'152 gets
    // 2'097'107 bytes of padding. The size must be at least 45, or the unsigned subtraction wraps
    // around.
    const std::string head = R"({"schemaVersion":1,"championId":222,"pad":")";
    return head + std::string(size - head.size() - 2, 'p') + "\"}";
}

TEST_F(ReferenceFetchTest, BodyLimitDeclaredAndStreamed) {
    // The limit is applied at two points. A declared length over 2 MiB is refused from the head,
    // with the same sentence as a bad status. Without a declared length the bytes are counted as
    // they arrive, which gives a sentence of its own. A body that ends before its declared length
    // is an error too, even if what arrived is valid JSON.
    const struct {
        const char* name;
        testing::ScriptedResponse response;
        std::optional<std::string> answer;  // none: accepted
    } cases[] = {
        {"streamed, exactly 2 MiB", {.body = pack_of_size(2'097'152), .declare_length = false}, {}},
        {"declared, exactly 2 MiB", {.body = pack_of_size(2'097'152)}, {}},
        {"streamed, one byte more",
         {.body = pack_of_size(2'097'153), .declare_length = false},
         "Reference response too large"},
        {"declared one byte more, body unread",
         {.body = testing::minimal_pack(222), .declared_length = 2'097'153},
         "References are temporarily unavailable"},
        {"body cut short",
         {.body = testing::minimal_pack(222), .declared_length = 4096},
         "Incomplete reference response"},
    };
    for (const auto& c : cases) {
        store_->recent.clear();
        auto response = c.response;
        // Set here for all cases, since a missing content type would be refused before the length
        // rules are reached.
        response.headers = {{"Content-Type", "application/json"}};
        service_.script(222, response);
        auto answer = refresh(222, false);
        if (c.answer) {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_EQ(answer.error(), *c.answer) << c.name;
        } else {
            ASSERT_TRUE(answer && *answer) << c.name << ": " << (answer ? "null" : answer.error());
            EXPECT_EQ((*answer)->data, json::parse(response.body)) << c.name;
        }
    }
}

TEST_F(ReferenceFetchTest, CoreChecksOfTheBody) {
    // Two sentences mark two stages: Invalid means the body is not exactly one JSON value,
    // Incompatible means it parsed but schemaVersion or championId is wrong. Both must be
    // integers: 1.0 is refused although nlohmann compares it equal to 1.
    const struct {
        const char* name;
        std::string body;
        std::optional<std::string> answer;  // none: answered as data unchanged
    } cases[] = {
        {"only the two members", R"({"schemaVersion":1,"championId":222})", {}},
        {"schema 1.0", R"({"schemaVersion":1.0,"championId":222})",
         "Incompatible reference response"},
        {"schema 2", R"({"schemaVersion":2,"championId":222})", "Incompatible reference response"},
        {"champion as text", R"({"schemaVersion":1,"championId":"222"})",
         "Incompatible reference response"},
        {"empty object", "{}", "Incompatible reference response"},
        {"empty array", "[]", "Incompatible reference response"},
        {"empty body", "", "Invalid reference response"},
        {"malformed", R"({"schemaVersion":1,)", "Invalid reference response"},
        {"text after the value", R"({"schemaVersion":1,"championId":222} {})",
         "Invalid reference response"},
    };
    for (const auto& c : cases) {
        store_->recent.clear();
        service_.script(222, {.headers = {{"Content-Type", "application/json"}}, .body = c.body});
        auto answer = refresh(222, false);
        if (c.answer) {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_EQ(answer.error(), *c.answer) << c.name;
            // Every failure leaves the attempt's empty entry behind.
            auto remembered = refresh(222, false);
            ASSERT_TRUE(remembered) << c.name;
            // The second call reports success with a null pointer, which differs from the error
            // just seen and shows that the entry was made before the body was judged.
            EXPECT_FALSE(*remembered) << c.name;
        } else {
            ASSERT_TRUE(answer && *answer) << c.name;
            EXPECT_EQ((*answer)->data, json::parse(c.body)) << c.name;
            // The scripted response carries no ETag header, so the record must not take over the
            // tag set in the fixture.
            EXPECT_FALSE((*answer)->etag) << c.name;
        }
    }
}

TEST_F(ReferenceFetchTest, FullMapIsEmptiedByTheNextAttempt) {
    const auto now = clock_.now();
    // Entries are placed straight into the map, which avoids hundreds of real fetches. The one for
    // 51 holds a record, so it can be told apart from the empty ones.
    store_->recent.insert_or_assign(
        51, RecentReference{now, std::make_shared<const Cached>(Cached{pack_of(51), "\"m\""})});
    for (std::uint32_t id = 1; id <= 500; ++id) {
        // The keys run from 1001 to 1500 and so keep clear of 51 and 222. With the entry for 51
        // this makes 501.
        store_->recent.insert_or_assign(1000 + id, RecentReference{now, nullptr});
    }
    ASSERT_EQ(store_->recent.size(), 501u);

    // Fresh entries are still answered from memory, without emptying anything.
    ASSERT_TRUE(refresh(51, false));
    EXPECT_EQ(requests(), 0u);

    ASSERT_TRUE(refresh(222, false));
    // The attempt for 222 drops all 501 entries, fresh ones included, and then adds its own, which
    // is the one left.
    EXPECT_EQ(store_->recent.size(), 1u);
    // The clock has not moved, so the entry for 51 would still be fresh; a request for it proves
    // that it was dropped.
    ASSERT_TRUE(refresh(51, false));
    ASSERT_EQ(requests(), 2u);
    EXPECT_EQ(service_.requests().back().target, "/api/companion/reference?championId=51");
}

TEST_F(ReferenceFetchTest, InvalidChampionAndMissingCacheFolderComeFirst) {
    // One unrelated entry serves as a marker: the size check at the end would notice if a failed
    // call added an entry or emptied the map.
    store_->recent.insert_or_assign(7, RecentReference{clock_.now(), nullptr});
    for (std::uint32_t champion : {0u, 100'001u}) {
        auto answer = refresh(champion, true);
        ASSERT_FALSE(answer) << champion;
        EXPECT_EQ(answer.error(), "Invalid champion") << champion;
    }
    shell_.fail("local_data_folder");
    auto answer = refresh(222, true);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Cache unavailable");
    EXPECT_EQ(requests(), 0u);
    // Neither error is remembered, so a call made after the folder is available again would not be
    // held back for 30 seconds by these failures.
    EXPECT_EQ(store_->recent.size(), 1u);
}

TEST_F(ReferenceFetchTest, CallsThatWaitForTheLockFindTheFreshEntry) {
    // The delay of 300 ms keeps the first request open long enough for the other call to arrive
    // and wait.
    service_.script(222, {.headers = {{"Content-Type", "application/json"}},
                          .body = testing::minimal_pack(222),
                          .delay_before_head = 300ms});
    // Each call blocks its own thread in refresh, so both can be under way at once. Which of them
    // gets to the network does not matter, as nothing is on disk and useCache therefore makes no
    // difference.
    auto first = std::async(std::launch::async, [this] { return refresh(222, true); });
    auto second = std::async(std::launch::async, [this] { return refresh(222, false); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a && *a && b && *b);
    EXPECT_EQ((*a)->data, (*b)->data);
    // The call that waited looked at the map again after its turn came and found the new entry;
    // had it checked only before waiting, there would be two requests.
    EXPECT_EQ(requests(), 1u);
}

TEST_F(ReferenceFetchTest, CommandTakesItsInputsInOrderAndAnswersTheRecord) {
    // The command takes its store from the shell's registered state, not from an argument, so this
    // must come before the first call.
    shell_.register_state(store_);
    auto call = [this](json arguments) {
        testing::RecordedReply reply;
        auto invocation =
            testing::make_invocation("refresh_reference", std::move(arguments), reply);
        EXPECT_TRUE(dispatch_command(shell_, invocation));
        // The answer arrives later, from the runtime, so it must be waited for before it is read,
        // unlike with the cache commands.
        EXPECT_TRUE(reply.wait());
        return *reply.answer();
    };
    const auto record = call({{"championId", 51}, {"useCache", true}});
    ASSERT_EQ(record.kind, Kind::value) << record;
    // Checks the text itself, because comparing parsed objects would not reveal the order in which
    // data and etag are written.
    EXPECT_TRUE(record.text.starts_with(R"({"data":{)")) << record.text.substr(0, 20);
    EXPECT_EQ(json::parse(record.text),
              (json{{"data", json::parse(testing::reference_fixture("51.json"))},
                    {"etag", "\"v1-51\""}}));

    // Each refusal has to name the input at fault. With no arguments at all it names championId,
    // which shows that this input is read before useCache.
    const struct {
        const char* name;
        json arguments;
        const char* mentions;
    } refused[] = {
        {"no useCache", {{"championId", 51}}, "useCache"},
        {"useCache as a number", {{"championId", 51}, {"useCache", 1}}, "useCache"},
        {"negative champion", {{"championId", -1}, {"useCache", true}}, "championId"},
        {"nothing", json::object(), "championId"},
    };
    for (const auto& c : refused) {
        const auto answer = call(c.arguments);
        EXPECT_EQ(answer.kind, Kind::refusal) << c.name;
        EXPECT_NE(answer.text.find(c.mentions), std::string::npos) << c.name << ": " << answer;
    }
    EXPECT_EQ(call({{"championId", 0}, {"useCache", true}}).text, "Invalid champion");

    // This shell has a runtime but no registered store. The command is still taken up by dispatch,
    // and the missing state comes back as a refusal that mentions the store.
    testing::FakeShell bare;
    bare.use_runtime(runtime_);
    testing::RecordedReply reply;
    auto invocation = testing::make_invocation("refresh_reference",
                                               {{"championId", 51}, {"useCache", true}}, reply);
    ASSERT_TRUE(dispatch_command(bare, invocation));
    ASSERT_TRUE(reply.wait());
    EXPECT_EQ(reply.answer()->kind, Kind::refusal);
    EXPECT_NE(reply.answer()->text.find("store"), std::string::npos) << *reply.answer();
    // Only the first call of the test reached the service; the refusals and the invalid champion
    // were settled before any request.
    EXPECT_EQ(requests(), 1u);
}

}  // namespace
}  // namespace corvantis::core
