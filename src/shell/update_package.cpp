/*
 * Ties a folder on disk to one owning object: destruction and move assignment both go through
 * remove. A move leaves the source's folder_ empty, which keeps the source from deleting what the
 * new owner holds.
 */
#include "shell/update_package.hpp"

#include <utility>

namespace corvantis::shell {

UpdatePackage::UpdatePackage(std::filesystem::path folder, std::filesystem::path file,
                             support::UniqueFd fd)
    : folder_(std::move(folder)), file_(std::move(file)), fd_(std::move(fd)) {}

UpdatePackage::UpdatePackage(UpdatePackage&& other) noexcept
    : folder_(std::exchange(other.folder_, {})),
      file_(std::exchange(other.file_, {})),
      fd_(std::move(other.fd_)) {}

UpdatePackage& UpdatePackage::operator=(UpdatePackage&& other) noexcept {
    if (this != &other) {
        remove();
        folder_ = std::exchange(other.folder_, {});
        file_ = std::exchange(other.file_, {});
        fd_ = std::move(other.fd_);
    }
    return *this;
}

UpdatePackage::~UpdatePackage() {
    remove();
}

void UpdatePackage::remove() {
    fd_.close();
    if (!folder_.empty()) {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, as remove runs in the
        // destructor and a noexcept assignment.
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

}  // namespace corvantis::shell
