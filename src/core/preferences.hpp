#pragma once

// The user's settings and the records around them: the three shortcut texts, a partial change
// sent by the pages, and the content of the preferences file.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace corvantis::core {

struct Hotkeys {
    std::string toggle = "Ctrl+Shift+O";
    std::string edit = "Ctrl+Shift+E";
    std::string augments = "Ctrl+Shift+A";
    friend bool operator==(const Hotkeys&, const Hotkeys&) = default;
};

Hotkeys default_hotkeys();

struct Preferences {
    double opacity = 0.94;
    double scale = 1.0;
    bool showStats = true;
    bool showBuild = true;
    bool showLogo = true;
    bool autoShow = true;
    bool autoRunes = true;
    bool autoSpells = true;
    bool followChampion = true;
    Hotkeys hotkeys;
    bool minimizeToTray = false;
    std::string closeBehavior = "ask";
    std::uint32_t championId = 222;
    std::uint32_t queueId = 420;
    std::string position = "BOTTOM";
    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// A deep copy: the records own their texts, so a plain copy is one.
inline Preferences clone_preferences(const Preferences& preferences) {
    return preferences;
}

// Each field optional: absent keeps the current value.
struct Patch {
    std::optional<double> opacity;
    std::optional<double> scale;
    std::optional<bool> showStats;
    std::optional<bool> showBuild;
    std::optional<bool> showLogo;
    std::optional<bool> autoShow;
    std::optional<bool> autoRunes;
    std::optional<bool> autoSpells;
    std::optional<bool> followChampion;
    std::optional<Hotkeys> hotkeys;
    std::optional<bool> minimizeToTray;
    std::optional<std::string> closeBehavior;
    std::optional<std::uint32_t> championId;
    std::optional<std::uint32_t> queueId;
    std::optional<std::string> position;
    friend bool operator==(const Patch&, const Patch&) = default;
};

// The overlay window's outer position in physical pixels when it was saved.
struct SavedPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const SavedPosition&, const SavedPosition&) = default;
};

struct Stored {
    Preferences preferences;
    std::optional<SavedPosition> position;
    friend bool operator==(const Stored&, const Stored&) = default;
};

std::ostream& operator<<(std::ostream& out, const Hotkeys& hotkeys);
std::ostream& operator<<(std::ostream& out, const Preferences& preferences);
std::ostream& operator<<(std::ostream& out, const SavedPosition& position);

}  // namespace corvantis::core
