#pragma once

// Typed readers of a call's JSON arguments and the texts that a missing or malformed argument
// fails with. `command` is the name these texts give the operation (usually the operation name
// without its service: "send", "read-text"). Pure; any thread.

#include "base/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vey::bridge {

inline constexpr std::string_view expected_text = "expected a text";
inline constexpr std::string_view expected_list = "expected a list";
inline constexpr std::string_view expected_text_list = "expected a list of texts";
inline constexpr std::string_view expected_resource_id = "expected a resource id";

// "invalid args `<argument>` for command `<command>`: <why>"
std::string invalid_args_text(std::string_view argument, std::string_view command,
                              std::string_view why);

// "resource id <rid> is invalid": the id names no object, or one of another kind.
std::string invalid_resource_text(std::uint64_t rid);

// A text argument.
result<std::string> text_argument(const nlohmann::json& args, std::string_view key,
                                  std::string_view command);

// A list of texts.
result<std::vector<std::string>> text_list_argument(const nlohmann::json& args,
                                                    std::string_view key, std::string_view command);

// The "rid" argument: any whole number that fits 32 bits. Whether it names an object is the
// resource table's answer (0 never does).
result<std::uint32_t> resource_id_argument(const nlohmann::json& args, std::string_view command);

} // namespace vey::bridge
