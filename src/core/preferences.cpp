/*
 * Supplies the default shortcuts and prints the settings records as one line of text, the
 * Preferences form nesting the Hotkeys one. Texts are printed without quotes or escapes, so the
 * output is not JSON.
 */
#include "core/preferences.hpp"

namespace corvantis::core {

Hotkeys default_hotkeys() {
    return Hotkeys{};
}

std::ostream& operator<<(std::ostream& out, const Hotkeys& hotkeys) {
    return out << "{" << hotkeys.toggle << ", " << hotkeys.edit << ", " << hotkeys.augments << "}";
}

std::ostream& operator<<(std::ostream& out, const Preferences& p) {
    // The seven flags run together: the defaults print as "flags 1111111" on a stream without
    // boolalpha.
    return out << "{opacity " << p.opacity << ", scale " << p.scale << ", flags " << p.showStats
               << p.showBuild << p.showLogo << p.autoShow << p.autoRunes << p.autoSpells
               << p.followChampion << ", hotkeys " << p.hotkeys << ", minimizeToTray "
               << p.minimizeToTray << ", closeBehavior " << p.closeBehavior << ", championId "
               << p.championId << ", queueId " << p.queueId << ", position " << p.position << "}";
}

std::ostream& operator<<(std::ostream& out, const SavedPosition& position) {
    return out << "[" << position.x << ", " << position.y << "]";
}

}  // namespace corvantis::core
