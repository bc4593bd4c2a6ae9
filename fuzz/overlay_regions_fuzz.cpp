// The arguments of `set_overlay_regions` as the overlay page sends them: the reader of
// `regions`, then the command body. Regions it takes are within bounds and stored exactly;
// anything it refuses leaves the stored regions alone, and a card holds every point the hit
// test calls hovered.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/command_arguments.hpp"
#include "core/overlay_hit.hpp"
#include "core/overlay_regions.hpp"
#include "shell/page_message.hpp"
#include "support/json_parse.hpp"

namespace {

using namespace corvantis;

core::Regions stored(core::HitRegions& hit_regions) {
    auto guard = hit_regions.lock();
    if (!guard) {
        std::abort();
    }
    return **guard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto arguments = support::parse_json(text, shell::max_page_message_bytes);
    if (!arguments) {
        return 0;
    }
    shell::Invocation invocation{
        "set_overlay_regions", *arguments, std::string(shell::overlay_window_label), {}};
    auto regions = core::command_argument<core::Regions>(invocation, "regions");
    if (!regions) {
        return 0;
    }
    const core::Regions before{{1, 2, 3, 4}, {5, 6, 7, 8}};
    core::HitRegions hit_regions(before);
    if (core::set_overlay_regions(shell::main_window, hit_regions, *regions) ||
        stored(hit_regions) != before) {
        std::abort();  // only the overlay may report its regions
    }
    const bool taken =
        core::set_overlay_regions(shell::overlay_window_label, hit_regions, *regions).has_value();
    if (taken != core::regions_in_bounds(*regions) ||
        stored(hit_regions) != (taken ? *regions : before)) {
        std::abort();
    }
    if (!taken) {
        return 0;
    }
    // The card's corners and centre, as a cursor at scale 1 with the page at the origin.
    const auto& panel = regions->panel;
    for (double dx : {0.0, 0.5, 1.0}) {
        for (double dy : {0.0, 0.5, 1.0}) {
            core::HitView view;
            view.flags.visible = true;
            view.regions = *regions;
            view.cursor = {panel.x + dx * panel.width, panel.y + dy * panel.height};
            const auto outcome = core::hit_test(view);
            if (outcome.hover != (panel.width > 0 && panel.height > 0)) {
                std::abort();
            }
        }
    }
    return 0;
}
