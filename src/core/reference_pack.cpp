/*
 * Checks the integer members that tie a parsed pack to its format and its champion. Both checks go
 * through integer_member_is, which answers false for a non-object, a missing key or a non-integer
 * value.
 */
#include "core/reference_pack.hpp"

#include <string_view>

namespace corvantis::core {

namespace {

bool integer_member_is(const nlohmann::json& data, std::string_view key, std::uint64_t expected) {
    if (!data.is_object()) {
        return false;
    }
    auto found = data.find(key);
    if (found == data.end() || !found->is_number_integer()) {
        return false;
    }
    // A parsed non-negative integer is unsigned; one built in code may be signed.
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>() == expected;
    }
    // Only a value stored as signed gets here. The sign is tested before the cast, because -1
    // would turn into 18446744073709551615 as an unsigned number.
    const auto value = found->get<std::int64_t>();
    return value >= 0 && static_cast<std::uint64_t>(value) == expected;
}

}  // namespace

bool pack_names_champion(const nlohmann::json& data, std::uint32_t champion_id) {
    return integer_member_is(data, "championId", champion_id);
}

bool pack_is_compatible(const nlohmann::json& data, std::uint32_t champion_id) {
    return data.is_object() && !data.empty() && integer_member_is(data, "schemaVersion", 1) &&
           pack_names_champion(data, champion_id);
}

}  // namespace corvantis::core
