#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/https_test_server.hpp"

// The files a fake service run as its own process leaves for the test that started it.

namespace corvantis::fakes {

// Written whole under a temporary name and then renamed, so a polling test never reads half.
void write_atomically(const std::filesystem::path& path, const std::string& content);

// The requests as a JSON array of {"method", "target", and per (key, header name) the header's
// first value or ""}.
void write_request_log(const std::filesystem::path& path,
                       const std::vector<testing::RecordedRequest>& requests,
                       const std::vector<std::pair<std::string_view, std::string_view>>& headers);

}  // namespace corvantis::fakes
