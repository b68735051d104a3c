#pragma once

// The platform-neutral halves of the page's requests, as pure functions: whose origin an
// address has, which file of the embedded interface a path serves, how a script message becomes
// a call and how an answer goes back. The back end's transport does the engine's part.

#include "base/result.hpp"
#include "bridge/call.hpp"
#include "config/asset_table.hpp"
#include "core/platform.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace vey::core {

// "scheme://host[:port]" of an address, lower-cased; empty when it has none.
std::string origin_of(std::string_view address);

// Whether the address belongs to the program's own page (bridge::local_origin).
bool is_local_address(std::string_view address);

inline constexpr const char* unknown_host_text = "unknown host";
inline constexpr const char* not_in_assets_text = "not in the asset table";
inline constexpr const char* damaged_asset_text = "damaged asset";

// The embedded file for `path`, decompressed, or one of the texts above.
result<served_asset> serve_asset(const embedded_assets& assets, std::string_view path);

// A script message {"k": key, "s": service, "o": operation, "a": args}, read without trusting
// its shape: members of the wrong type count as missing (a call without the key is dropped by
// the bridge); "a" defaults to an empty object. An escaped lone UTF-16 surrogate (which the
// page's JSON.stringify writes for a broken string) reads as U+FFFD, and the call says so
// (incoming_call::lone_surrogates). Arguments nested deeper
// than max_argument_depth are not read: the call carries too_deep_text as its refusal. Never
// throws, and never recurses with the depth of the message.
bridge::incoming_call decode_script_message(std::string_view text);

inline constexpr std::size_t max_argument_depth = 64;
inline constexpr const char* too_deep_text = "the call's arguments are nested too deeply";

// A script message of more bytes (UTF-8) than this is not parsed: reading one costs the host
// several times its size. The page's JSON calls are far smaller (a secret is at most 64 KiB; a
// library item with a large logo image a few MiB); file and HTTP bodies travel raw, not here.
// decode_script_message reads such a message with decode_oversized_message on its first
// `oversized_message_head` bytes.
inline constexpr std::size_t longest_script_message = 64 * 1024 * 1024;
inline constexpr std::size_t oversized_message_head = 4096;
inline constexpr const char* too_large_text =
    "the call is too large to be read (more than 64 MiB of arguments)";

// The call of a message too large to read, from its head only: the key, the service and the
// operation when the head begins as the page's own messages do ({"k":…,"s":…,"o":…,"a":), with
// too_large_text as its refusal, so that the bridge answers it after checking its key; else a
// call without a key, which the bridge drops as it drops any message it cannot read.
bridge::incoming_call decode_oversized_message(std::string_view head);

// `text` with every \u escape of a lone surrogate replaced by \ufffd.
std::string replace_lone_surrogate_escapes(std::string_view text);

// The deepest nesting of arrays and objects in a JSON text (brackets inside strings ignored).
std::size_t json_depth(std::string_view text);

// The reply text of a script message: {"ok": value}, {"err": text} or {"bytes": ticket}, where
// `keep_bytes` stores a raw answer and names its ticket. Invalid UTF-8 is replaced.
std::string script_reply_text(bridge::answer answer,
                              const std::function<std::string(bridge::bytes)>& keep_bytes);

// A JSON value as text, invalid UTF-8 replaced rather than thrown on.
std::string json_text(const nlohmann::json& value);

} // namespace vey::core
