/*
 * Sends a GET request and follows redirects in a loop, one request per pass, until an answer is
 * final or an error ends it. The scheme check sits at the top of the loop so that it covers the
 * first address and each redirect target alike.
 */
#include "shell/updater/update_fetch.hpp"

#include "support/url.hpp"

namespace corvantis::shell::updater {

namespace {

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

asio::awaitable<Result<support::HttpResponse>> get_following_redirects(
    const support::HttpClient& client, std::string url, std::string accept) {
    for (int redirects = 0;; ++redirects) {
        auto scheme = support::url_scheme(url);
        if (!scheme || *scheme != "https") {
            co_return fail("only https addresses are fetched");
        }
        auto request = client.new_request("GET", url);
        request.set_header("Accept", accept);
        auto response = co_await client.dispatch_request(std::move(request));
        if (!response) {
            co_return fail("the request failed: " + std::string(to_string(response.error().kind)));
        }
        auto location = response->header("location");
        // A redirect status without a Location header is also returned, leaving its status for the
        // caller to judge.
        if (!is_redirect(response->status()) || !location) {
            co_return std::move(*response);
        }
        // `redirects` counts those already followed: with a limit of 5, up to six requests go out
        // and a sixth redirect fails.
        if (redirects == redirect_limit) {
            co_return fail("too many redirects");
        }
        auto next = support::resolve_url(url, *location);
        if (!next) {
            co_return fail("the redirect's address cannot be read");
        }
        url = std::move(*next);
    }
}

}  // namespace corvantis::shell::updater
