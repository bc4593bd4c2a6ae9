// League client bodies: the game flow, the champion-select session and the phase, read
// strictly, and the game context derived from whatever was accepted.
#include <cstdint>
#include <string_view>

#include "league/client_records.hpp"
#include "league/game_context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis::league;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto flow = read_flow(body);
    auto session = read_session(body);
    (void)read_phase(body);
    if (session) {
        (void)derive_game_context(*session, flow ? *flow : Flow{});
    }
    return 0;
}
