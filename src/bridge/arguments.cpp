/*
 * Implements the argument readers by looking up a key in the call's JSON object and checking its
 * type, failing with the invalid-args text that names the argument, the command and what was
 * expected. resource_id_argument reads its number through json_unsigned, so a negative or
 * fractional value fails like a missing one.
 */
#include "bridge/arguments.hpp"

#include "bridge/call.hpp"

namespace vey::bridge {

std::string invalid_args_text(std::string_view argument, std::string_view command,
                              std::string_view why) {
    // invalid_args_text("rid", "read-text", expected_resource_id) gives "invalid args `rid` for
    // command `read-text`: expected a resource id".
    return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
           "`: " + std::string(why);
}

std::string invalid_resource_text(std::uint64_t rid) {
    return "resource id " + std::to_string(rid) + " is invalid";
}

result<std::string> text_argument(const nlohmann::json& args, std::string_view key,
                                  std::string_view command) {
    // find on a JSON value that is not an object returns end(), so such args read as a missing
    // argument.
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) {
        return error{invalid_args_text(key, command, expected_text)};
    }
    return found->get<std::string>();
}

result<std::vector<std::string>>
text_list_argument(const nlohmann::json& args, std::string_view key, std::string_view command) {
    const auto found = args.find(key);
    if (found == args.end() || !found->is_array()) {
        return error{invalid_args_text(key, command, expected_text_list)};
    }
    std::vector<std::string> texts;
    texts.reserve(found->size());
    for (const auto& item : *found) {
        // One non-text item fails the whole list; nothing read before it is returned.
        if (!item.is_string()) {
            return error{invalid_args_text(key, command, expected_text_list)};
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

result<std::uint32_t> resource_id_argument(const nlohmann::json& args, std::string_view command) {
    const auto found = args.find("rid");
    const auto number = found == args.end() ? std::nullopt : json_unsigned(*found);
    // The range test keeps the narrowing cast below from wrapping: 4294967296 fails instead of
    // becoming 0.
    if (!number || *number > UINT32_MAX) {
        return error{invalid_args_text("rid", command, expected_resource_id)};
    }
    return static_cast<std::uint32_t>(*number);
}

} // namespace vey::bridge
