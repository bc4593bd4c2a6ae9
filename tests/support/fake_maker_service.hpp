#pragma once

// A fake of the maker's reference service on the HTTPS test server: a pack per champion with
// its entity tag, 304 for an If-None-Match that names that tag, answers scripted per champion
// (failures, odd heads, oversized bodies), and the log of every request.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/https_test_server.hpp"
#include "support/test_certificates.hpp"

namespace corvantis::testing {

inline constexpr std::string_view reference_path = "/api/companion/reference";

struct FakePack {
    std::string body;
    std::optional<std::string> etag;  // none: no ETag header
    std::string content_type = "application/json; charset=utf-8";
};

class FakeMakerService {
public:
    // Serves on 127.0.0.1 with a certificate from `authority` naming that address.
    explicit FakeMakerService(const TestAuthority& authority);

    // "127.0.0.1:<port>": what the store's host is set to.
    std::string host() const;

    void set_pack(std::uint32_t champion_id, FakePack pack);
    // Answers the champion's requests with `response` as it stands, or with what `handler`
    // makes of each request, until cleared.
    void script(std::uint32_t champion_id, ScriptedResponse response);
    void script(std::uint32_t champion_id, RouteHandler handler);
    void clear_script(std::uint32_t champion_id);

    std::vector<RecordedRequest> requests() const;
    void stop() { server_.stop(); }
    // Serves until SIGTERM or SIGINT, then stops: for the fake run as a process of its own.
    void serve_until_terminated() { testing::serve_until_terminated(server_); }

private:
    ScriptedResponse answer(const RecordedRequest& request);

    HttpsTestServer server_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, FakePack> packs_;
    std::map<std::uint32_t, RouteHandler> scripted_;
};

// tests/fixtures/reference/<name>, read whole; throws when it cannot be read.
std::string reference_fixture(std::string_view name);
std::filesystem::path reference_fixture_folder();

// {"schemaVersion":1,"championId":<id>}: the least a pack must hold.
std::string minimal_pack(std::uint32_t champion_id);

}  // namespace corvantis::testing
