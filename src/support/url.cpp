/*
 * Wraps libcurl's URL handle so that each function parses into a fresh handle, asks it for one
 * part and releases everything on return. Parse failures come back as a short error text in place
 * of curl's own code, and no state is kept between calls.
 */
#include "support/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace corvantis::support {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
    char* text = nullptr;
    CurlText() = default;
    CurlText(const CurlText&) = delete;
    CurlText& operator=(const CurlText&) = delete;
    // curl allocates the text it hands out, so curl_free must release it; a null pointer, left by
    // a failed read, is accepted.
    ~CurlText() { curl_free(text); }
};

// Unknown schemes are read too, so that an ftp: or file: address is named for what it is.
constexpr unsigned int kReadFlags = CURLU_NON_SUPPORT_SCHEME;

Result<UrlHandle> parsed(std::string_view url) {
    UrlHandle handle(curl_url());
    // A string_view need not end in a null character, which curl requires, hence the copy.
    const std::string text(url);
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), kReadFlags) != CURLUE_OK) {
        return fail("not an absolute URL");
    }
    return handle;
}

Result<std::string> part(const UrlHandle& handle, CURLUPart which) {
    CurlText value;
    if (curl_url_get(handle.get(), which, &value.text, 0) != CURLUE_OK || value.text == nullptr) {
        return fail("the URL has no such part");
    }
    return std::string(value.text);
}

}  // namespace

Result<std::string> url_scheme(std::string_view url) {
    auto handle = parsed(url);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    return part(*handle, CURLUPART_SCHEME);
}

// The handle carries the base into the second set call: with a base path of /x/y, the reference
// "z" gives /x/z and "/z" gives /z. An empty reference is refused.
Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
    auto handle = parsed(base);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    const std::string text(reference);
    // With a URL already set, curl reads a relative reference against it.
    if (text.empty() ||
        curl_url_set(handle->get(), CURLUPART_URL, text.c_str(), kReadFlags) != CURLUE_OK) {
        return fail("the reference cannot be resolved");
    }
    return part(*handle, CURLUPART_URL);
}

}  // namespace corvantis::support
