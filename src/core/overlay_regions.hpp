#pragma once

// Where the overlay page's card and its lock button are, as the page measures them.

#include <ostream>
#include <string_view>

#include "support/broken_lock.hpp"
#include "support/json_record.hpp"
#include "support/result.hpp"

namespace corvantis::core {

// In the overlay page's own pixels, origin at the page's top-left.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Regions {
    Rect panel;
    Rect lock;
    friend bool operator==(const Regions&, const Regions&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& rect);

// The latest regions for the hit test; all zero until the page reports.
class HitRegions : public support::BreakableMutex<Regions> {
public:
    using support::BreakableMutex<Regions>::BreakableMutex;
};

inline constexpr std::string_view sentence_invalid_bounds = "Invalid overlay bounds";
inline constexpr std::string_view sentence_regions_unavailable = "Overlay unavailable";
// The largest coordinate or size the page may report, in page pixels.
inline constexpr double region_limit = 2048;

// True when every number is finite and within 0 to 2048 (negative zero counts as 0).
bool regions_in_bounds(const Regions& regions);

// Body of set_overlay_regions: only the overlay window may report its regions.
Status set_overlay_regions(std::string_view window, HitRegions& hit_regions,
                           const Regions& regions);

}  // namespace corvantis::core

namespace corvantis::support {

template <>
struct JsonRecord<core::Rect> {
    static constexpr std::string_view name = "struct Rect";
    static constexpr auto fields = std::tuple{
        json_field("x", &core::Rect::x), json_field("y", &core::Rect::y),
        json_field("width", &core::Rect::width), json_field("height", &core::Rect::height)};
};

template <>
struct JsonRecord<core::Regions> {
    static constexpr std::string_view name = "struct Regions";
    static constexpr auto fields = std::tuple{json_field("panel", &core::Regions::panel),
                                              json_field("lock", &core::Regions::lock)};
};

}  // namespace corvantis::support
