/*
 * Writes files under a temporary name before moving them into place, and builds the JSON request
 * log on top of that.
 */
#include "fake_service_files.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace corvantis::fakes {

void write_atomically(const std::filesystem::path& path, const std::string& content) {
    const auto temporary = path.string() + ".tmp";
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the rename.
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::rename(temporary, path);
}

void write_request_log(const std::filesystem::path& path,
                       const std::vector<testing::RecordedRequest>& requests,
                       const std::vector<std::pair<std::string_view, std::string_view>>& headers) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& request : requests) {
        nlohmann::json entry = {{"method", request.method}, {"target", request.target}};
        for (const auto& [key, name] : headers) {
            entry[std::string(key)] = request.header(name).value_or("");
        }
        all.push_back(std::move(entry));
    }
    // Bytes that are not valid UTF-8 are replaced, where the default handler would throw; with no
    // requests the file holds [].
    write_atomically(path, all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace corvantis::fakes
