/*
 * Turns a page's JSON arguments into entries of a map from listener id to event name, and answers
 * whether a name is wanted by scanning its values. Two listens to one name get two ids, so the
 * name stays wanted until both are removed.
 */
#include "shell/event_subscriptions.hpp"

#include <algorithm>

namespace corvantis::shell {

bool is_valid_event_name(std::string_view name) {
    if (name.empty() || name.size() > 128)
        return false;
    // Explicit ASCII ranges keep the answer independent of the locale and refuse the bytes of
    // multi-byte UTF-8 characters.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == ':' || c == '/';
    });
}

Result<std::uint64_t> EventSubscriptions::listen(const nlohmann::json& arguments) {
    auto event = arguments.find("event");
    if (event == arguments.end() || !event->is_string()) {
        return fail("invalid args `event` for command `listen`: a text is required");
    }
    const auto& name = event->get_ref<const std::string&>();
    if (!is_valid_event_name(name)) {
        return fail("invalid args `event` for command `listen`: \"" + name +
                    "\" is not an event name");
    }
    auto id = next_id_++;
    events_.emplace(id, name);
    return id;
}

Status EventSubscriptions::unlisten(const nlohmann::json& arguments) {
    auto id = arguments.find("id");
    // A signed value is accepted if it is not negative; -1 must stop here, or the unsigned read
    // below would turn it into a huge id.
    if (id == arguments.end() || !id->is_number_integer() ||
        (!id->is_number_unsigned() && id->get<std::int64_t>() < 0)) {
        return fail("invalid args `id` for command `unlisten`: a listener id is required");
    }
    events_.erase(id->get<std::uint64_t>());
    return {};
}

bool EventSubscriptions::wants(std::string_view event) const {
    return std::any_of(events_.begin(), events_.end(),
                       [event](const auto& entry) { return entry.second == event; });
}

}  // namespace corvantis::shell
