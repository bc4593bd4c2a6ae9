/*
 * Carries one request to the League client, from finding its lockfile to the parsed answer. The
 * port and password are read from the lockfile on every call, and only its path is kept in the
 * link. Status, size and syntax are then checked in that order, and the first failure ends the
 * call with its sentence.
 */
#include "league/client_request.hpp"

#include "league/client_records.hpp"
#include "support/json_parse.hpp"

namespace corvantis::league {

std::string client_rejected_sentence(int status) {
    return "League client rejected the request (" + std::to_string(status) + ")";
}

asio::awaitable<Result<nlohmann::json>> client_request(ClientLink& link, std::string method,
                                                       std::string path,
                                                       std::optional<nlohmann::json> body) {
    if (!link.lockfile_path) {
        // A search that finds nothing leaves the path empty, so the next call searches again.
        // last_discovery is not touched, and read_client_status keeps its own schedule.
        link.lockfile_path = co_await discover_on_pool(link);
        if (!link.lockfile_path) {
            co_return fail(std::string(sentence_client_unavailable));
        }
    }
    const auto lockfile = read_lockfile(*link.lockfile_path);
    if (!lockfile) {
        co_return fail(std::string(sentence_client_unavailable));
    }

    auto request = link.http.new_request(std::move(method), client_url(lockfile->port, path));
    client_basic_auth(request, *lockfile);
    if (body) {
        request.set_header("Content-Type", "application/json");
        // With the replace handler, bytes that are not valid UTF-8 become replacement characters;
        // the default handler would throw out of the coroutine.
        request.set_body(body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    auto sent = send_to_client(link.http, std::move(request));
    auto response = co_await std::move(sent);
    if (!response) {
        co_return fail(std::string(sentence_client_silent));
    }
    if (response->status() < 200 || response->status() > 299) {
        co_return fail(client_rejected_sentence(response->status()));
    }

    auto text = co_await support::read_body(*response, client_response_limit);
    if (!text) {
        co_return fail(std::string(text.error().kind == support::HttpErrorKind::too_large
                                       ? sentence_client_too_large
                                       : sentence_client_incomplete));
    }
    // An empty text is not JSON and would be refused by the parser, so a success without a body is
    // answered here as null.
    if (text->empty()) {
        co_return nlohmann::json(nullptr);
    }
    auto value = support::parse_json(*text, client_response_limit);
    if (!value) {
        co_return fail(std::string(sentence_client_invalid));
    }
    co_return std::move(*value);
}

}  // namespace corvantis::league
