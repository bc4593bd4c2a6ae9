#pragma once

#include <filesystem>

#include "support/files.hpp"

namespace corvantis::shell {

// A downloaded update package whose signature verified: one file, open for writing, alone in a
// private folder. The folder goes with this value unless keep() was called, which a started
// installer needs (it removes itself). A default-made package owns nothing.
class UpdatePackage {
public:
    UpdatePackage() = default;
    UpdatePackage(std::filesystem::path folder, std::filesystem::path file, support::UniqueFd fd);
    UpdatePackage(UpdatePackage&& other) noexcept;
    UpdatePackage& operator=(UpdatePackage&& other) noexcept;
    UpdatePackage(const UpdatePackage&) = delete;
    UpdatePackage& operator=(const UpdatePackage&) = delete;
    ~UpdatePackage();

    const std::filesystem::path& file() const { return file_; }
    support::UniqueFd& descriptor() { return fd_; }
    // Leaves the folder and the file in place when this value goes.
    void keep() { folder_.clear(); }

private:
    void remove();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    support::UniqueFd fd_;
};

}  // namespace corvantis::shell
