// A page's message to the core: the envelope check, then the argument readers the command
// bodies use on what passed it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_arguments.hpp"
#include "core/preferences_json.hpp"
#include "shell/page_message.hpp"

namespace {

// Fixed, so that the same input gives the same result on each run.
constexpr std::string_view key = "0123456789abcdefghijklmnopqrstuvwxyzABCD";

}  // namespace

// Checks no results itself; a failure shows as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The callback accepts each pair it is given, so it never causes a refusal and more inputs
    // reach the readers.
    shell::PageMessageRules rules{key, [](std::string_view, std::string_view) { return true; }};
    auto call = shell::check_page_message(text, shell::main_window, rules);
    if (!call) {
        return 0;
    }
    // The readers below run whatever command the message names, so one accepted message tries each
    // argument type, mostly with missing or mistyped values.
    shell::Invocation invocation{
        call->command, call->arguments, std::string(shell::main_window), {}};
    (void)core::command_argument<bool>(invocation, "visible");
    (void)core::command_argument<std::uint32_t>(invocation, "championId");
    (void)core::command_argument<std::vector<std::string>>(invocation, "ids");
    (void)core::command_argument<core::Patch>(invocation, "patch");
    (void)core::optional_command_argument<bool>(invocation, "pinReference");
    return 0;
}
