#include "support/wipe.hpp"

#include <openssl/crypto.h>

namespace corvantis::support {

void wipe(std::string& text) {
    // Growing to the capacity first makes the whole buffer the string's own to write.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace corvantis::support
