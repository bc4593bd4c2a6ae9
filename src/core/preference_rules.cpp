/*
 * Checks settings in a fixed order and stops at the first failure: shortcuts, then the close
 * behavior, then the remaining fields under one shared message. parse_hotkeys lets the shell parse
 * a text only after shortcut_text_allowed has passed it. validate_preferences runs parse_hotkeys
 * for its verdict alone and drops the parsed list. The record itself is not changed.
 */
#include "core/preference_rules.hpp"

#include <string>
#include <vector>

namespace corvantis::core {

namespace {

// A single "F" is taken here as a letter; longer texts must be F1 to F12.
bool valid_key(std::string_view key) {
    if (key.size() == 1) {
        return (key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9');
    }
    if (key.size() < 2 || key[0] != 'F') {
        return false;
    }
    unsigned number = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Leading zeros are allowed, so only the value is capped.
        number = number * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so the number never passes 129 and cannot overflow. "F012" goes
        // 0, 1, 12 and passes; "F13" stops at 13.
        if (number > 12) {
            return false;
        }
    }
    return number >= 1;
}

}  // namespace

bool shortcut_text_allowed(std::string_view text) {
    if (text.size() > 40) {
        return false;
    }
    // Empty parts are kept, so "Ctrl++A" splits into "Ctrl", "" and "A" and fails on the empty
    // modifier.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    if (parts.size() < 2 || !valid_key(parts.back())) {
        return false;
    }
    bool ctrl_or_alt = false;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto part = parts[i];
        if (part != "Ctrl" && part != "Alt" && part != "Shift") {
            return false;
        }
        // Shift may accompany the others but does not count alone: "Shift+A" is refused,
        // "Shift+Alt+A" passes.
        ctrl_or_alt = ctrl_or_alt || part != "Shift";
    }
    return ctrl_or_alt;
}

Result<ShortcutList> parse_hotkeys(const shell::Shell& shell, const Hotkeys& hotkeys) {
    ShortcutList list;
    const std::array<const std::string*, 3> texts{&hotkeys.toggle, &hotkeys.edit,
                                                  &hotkeys.augments};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!shortcut_text_allowed(*texts[i])) {
            return fail(std::string(sentence_shortcut_rules));
        }
        auto shortcut = shell.parse_shortcut(*texts[i]);
        if (!shortcut) {
            return fail(std::string(sentence_invalid_shortcut));
        }
        // Compares the parsed values, not the texts, and only with earlier slots, since the later
        // ones are not filled yet.
        for (std::size_t j = 0; j < i; ++j) {
            if (list[j] == *shortcut) {
                return fail(std::string(sentence_duplicate_shortcut));
            }
        }
        list[i] = std::move(*shortcut);
    }
    return list;
}

Status validate_preferences(const shell::Shell& shell, const Preferences& preferences) {
    if (auto parsed = parse_hotkeys(shell, preferences.hotkeys); !parsed) {
        return std::unexpected(parsed.error());
    }
    const auto& close = preferences.closeBehavior;
    if (close != "tray" && close != "quit" && close != "ask") {
        return fail(std::string(sentence_invalid_close));
    }
    // Written as "inside the range" so that NaN fails.
    const bool opacity_ok = preferences.opacity >= 0.65 && preferences.opacity <= 1.0;
    const bool scale_ok = preferences.scale >= 0.8 && preferences.scale <= 1.3;
    const auto queue = preferences.queueId;
    const bool queue_ok = queue == 420 || queue == 450 || queue == 2400;
    bool position_ok = false;
    for (std::string_view allowed :
         {"TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY", "UNKNOWN", "ALL"}) {
        position_ok = position_ok || preferences.position == allowed;
    }
    // These fields share one sentence, so the caller cannot tell which of them failed.
    if (!opacity_ok || !scale_ok || preferences.championId == 0 || !queue_ok || !position_ok) {
        return fail(std::string(sentence_invalid_preferences));
    }
    return {};
}

}  // namespace corvantis::core
