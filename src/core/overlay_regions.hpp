#pragma once

// Where the overlay page's card and its lock button are, as the page measures them.

#include <ostream>

#include "support/broken_lock.hpp"
#include "support/json_record.hpp"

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
