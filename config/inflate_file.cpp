#include "config/inflate_file.hpp"

#include <zlib.h>

namespace corvantis::config {

Result<std::string> inflate_file(const EmbeddedFile& file) {
    std::string bytes(file.size, '\0');
    uLongf length = bytes.size();
    // uncompress refuses a stream that does not fit (Z_BUF_ERROR) and reports a shorter one
    // through `length`, so both kinds of mismatch with the stated size are caught.
    const int status = uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                                  file.compressed.data(), file.compressed.size());
    if (status != Z_OK || length != file.size) {
        return fail("embedded file " + std::string(file.path) + " is damaged");
    }
    return bytes;
}

}  // namespace corvantis::config
