/*
 * Answers reference requests per champion over HTTPS, from packs and scripts that a test sets
 * while the server runs. One route leads to answer, which reads the champion from the query, then
 * prefers a script, then a pack, and otherwise gives 404. The mutex covers both maps, because
 * tests write them while requests read them.
 */
#include "support/fake_maker_service.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvantis::testing {

namespace {

HttpsTestServerOptions options_from(const TestAuthority& authority) {
    HttpsTestServerOptions options;
    options.certificate = authority.issue_server_certificate({"127.0.0.1"});
    return options;
}

// The championId of "...?championId=N", or none.
std::optional<std::uint32_t> champion_of(const std::string& target) {
    constexpr std::string_view key = "championId=";
    auto at = target.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const char* first = target.data() + at + key.size();
    const char* last = target.data() + target.size();
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(first, last, id);
    // The number must run to the end of the target: "championId=22" gives 22, while
    // "championId=22&x=1", an empty value or one beyond 32 bits gives none, which answer turns
    // into 400.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

FakeMakerService::FakeMakerService(const TestAuthority& authority)
    : server_(options_from(authority)) {
    // Added in the constructor's body, when the mutex and maps that the handler uses are already
    // built.
    server_.route("GET", std::string(reference_path),
                  [this](const RecordedRequest& request) { return answer(request); });
}

std::string FakeMakerService::host() const {
    return "127.0.0.1:" + std::to_string(server_.port());
}

void FakeMakerService::set_pack(std::uint32_t champion_id, FakePack pack) {
    std::lock_guard lock(mutex_);
    packs_.insert_or_assign(champion_id, std::move(pack));
}

// Takes no lock itself, because the overload it calls does and the mutex is not recursive.
void FakeMakerService::script(std::uint32_t champion_id, ScriptedResponse response) {
    script(champion_id,
           [response = std::move(response)](const RecordedRequest&) { return response; });
}

void FakeMakerService::script(std::uint32_t champion_id, RouteHandler handler) {
    std::lock_guard lock(mutex_);
    scripted_.insert_or_assign(champion_id, std::move(handler));
}

void FakeMakerService::clear_script(std::uint32_t champion_id) {
    std::lock_guard lock(mutex_);
    scripted_.erase(champion_id);
}

std::vector<RecordedRequest> FakeMakerService::requests() const {
    return server_.requests();
}

ScriptedResponse FakeMakerService::answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    auto champion = champion_of(request.target);
    if (!champion) {
        return ScriptedResponse{.status = 400};
    }
    if (auto scripted = scripted_.find(*champion); scripted != scripted_.end()) {
        // Runs with mutex_ held, so a scripted handler must not call set_pack, script or
        // clear_script, and one that blocks holds up other requests to the route.
        return scripted->second(request);
    }
    auto found = packs_.find(*champion);
    if (found == packs_.end()) {
        return ScriptedResponse{.status = 404};
    }
    const FakePack& pack = found->second;
    ScriptedResponse response;
    if (pack.etag) {
        response.headers.emplace_back("ETag", *pack.etag);
        // The whole header value must equal the tag, so a list of tags gets the full body. The 304
        // still carries the ETag added above.
        if (request.header("if-none-match") == pack.etag) {
            response.status = 304;
            return response;
        }
    }
    response.headers.emplace_back("Content-Type", pack.content_type);
    response.body = pack.body;
    return response;
}

std::filesystem::path reference_fixture_folder() {
    return std::filesystem::path(CORVANTIS_FIXTURES_DIR) / "reference";
}

std::string reference_fixture(std::string_view name) {
    // Binary mode keeps the bytes as stored, without line-end conversion.
    std::ifstream file(reference_fixture_folder() / name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("no fixture " + std::string(name));
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string minimal_pack(std::uint32_t champion_id) {
    return R"({"schemaVersion":1,"championId":)" + std::to_string(champion_id) + "}";
}

}  // namespace corvantis::testing
