/*
 * Writes a GameContext and a ClientStatus to a stream as brace-enclosed text with named fields.
 * The status operator prints its selection through the context operator, after checking that there
 * is one.
 */
#pragma once

// Readable test failures for the League client's values.

#include <ostream>

#include "league/client_status.hpp"

namespace corvantis::league {

inline std::ostream& operator<<(std::ostream& out, const GameContext& c) {
    return out << "{champion " << c.championId << ", " << c.position << ", locked " << c.locked
               << ", selected " << c.selected << ", session " << c.sessionId << "}";
}

inline std::ostream& operator<<(std::ostream& out, const ClientStatus& s) {
    out << "{connected " << s.connected << ", phase \"" << s.phase << "\", queue " << s.queueId
        << ", mode \"" << s.gameMode << "\", map " << s.mapId << ", selection ";
    if (s.selection) {
        out << *s.selection;
    } else {
        out << "none";
    }
    return out << "}";
}

}  // namespace corvantis::league
