#include "core/overlay_regions.hpp"

namespace corvantis::core {

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << "[" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height
               << "]";
}

}  // namespace corvantis::core
