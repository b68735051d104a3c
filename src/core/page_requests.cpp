/*
 * Turns raw page messages into bridge calls and bridge answers into replies. decode_script_message
 * limits size and nesting, then parses the JSON envelope, retrying once with lone surrogate
 * escapes replaced. It takes the key, service and operation from members "k", "s" and "o", and the
 * arguments from "a". Oversized or too deep messages still yield those names, with a refusal, so
 * the bridge can answer them. script_reply_text wraps an answer as "ok", "bytes" or "err", while
 * serve_asset and origin_of back asset serving and origin checks.
 */
#include "core/page_requests.hpp"

#include "bridge/command_bridge.hpp"

#include <algorithm>
#include <cctype>

namespace vey::core {

std::string origin_of(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        return {};
    }
    const auto host_end = std::min(address.find_first_of("/?#", scheme_end + 3), address.size());
    std::string origin(address.substr(0, host_end));
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

bool is_local_address(std::string_view address) {
    return origin_of(address) == bridge::local_origin;
}

result<served_asset> serve_asset(const embedded_assets& assets, std::string_view path) {
    // An empty path serves the root. A missing row and bytes that fail to decompress give
    // different errors.
    const auto* row = resolve_asset(assets, path.empty() ? "/" : path);
    if (!row) {
        return error{not_in_assets_text};
    }
    auto bytes = decompress_asset(assets, *row);
    if (!bytes) {
        return error{damaged_asset_text};
    }
    return served_asset{std::move(bytes).value(), std::string(row->mime)};
}

// Counts only brackets outside strings. The character after each backslash is skipped, so an
// escaped quote does not end a string, and unmatched closers at depth 0 are ignored. For example,
// {"a":[1,{"b":"]"}]} gives 3.
std::size_t json_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

namespace {

// The value of the four hex digits at `at`, or -1.
int hex4(std::string_view text, std::size_t at) {
    // For example, "00e9" gives 233. Fewer than four characters left, or any non-hex character,
    // gives -1, which is not a surrogate.
    if (at + 4 > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool is_high_surrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash in the last position is copied as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        // Other escapes, an escaped backslash among them, are copied whole, so a
        // backslash-backslash followed by "ud800" is not read as a surrogate escape.
        if (text[i + 1] != 'u') {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        const int unit = hex4(text, i + 2);
        const bool paired = is_high_surrogate(unit) && i + 7 < text.size() && text[i + 6] == '\\' &&
                            text[i + 7] == 'u' && is_low_surrogate(hex4(text, i + 8));
        if (paired) {
            out.append(text.substr(i, 12));
            i += 11;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            out += "\\ufffd";
            i += 5;
        } else {
            // Not a surrogate: copy only the backslash, and the following iterations copy the rest
            // of the escape.
            out += text[i];
        }
    }
    return out;
}

namespace {

std::string text_member(const nlohmann::json& message, const char* name) {
    const auto found = message.find(name);
    // A missing or non-string member reads as "", so a wrong type looks the same as an absent
    // member.
    return found != message.end() && found->is_string() ? found->get<std::string>() : "";
}

nlohmann::json parse_message(std::string_view text, bool too_deep) {
    if (!too_deep) {
        return nlohmann::json::parse(text, nullptr, false);
    }
    // Only the top level is kept: enough for the key, the service and the operation.
    const nlohmann::json::parser_callback_t top_level_only =
        [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            // The callback decides what is kept, not what is checked. The whole text is still
            // parsed, so a syntax error anywhere discards the result.
            return depth <= 1 || event == nlohmann::json::parse_event_t::key;
        };
    return nlohmann::json::parse(text, top_level_only, false);
}

} // namespace

bridge::incoming_call decode_oversized_message(std::string_view head) {
    // Everything before the arguments, closed: a head whose first `,"a":` lies inside a string
    // does not parse, and is dropped.
    const auto arguments = head.find(R"(,"a":)");
    if (arguments == std::string_view::npos) {
        return {};
    }
    // For example, a head of {"k":"x","s":"fs","o":"read","a":[1,2 is cut to
    // {"k":"x","s":"fs","o":"read"}. This only yields the names when "a" comes after them in the
    // text.
    const auto members =
        nlohmann::json::parse(std::string(head.substr(0, arguments)) + "}", nullptr, false);
    if (!members.is_object()) {
        return {};
    }
    bridge::incoming_call call;
    call.key = text_member(members, "k");
    call.service = text_member(members, "s");
    call.operation = text_member(members, "o");
    call.refusal = too_large_text;
    return call;
}

bridge::incoming_call decode_script_message(std::string_view text) {
    // Texts over the limit are never parsed whole; only the first oversized_message_head
    // characters are read.
    if (text.size() > longest_script_message) {
        return decode_oversized_message(text.substr(0, oversized_message_head));
    }
    bridge::incoming_call call;
    // The "+ 1" allows for the envelope object that wraps the arguments.
    const bool too_deep = json_depth(text) > max_argument_depth + 1;
    auto message = parse_message(text, too_deep);
    if (message.is_discarded()) {
        // The replacement is the only difference, so a text that now reads held a lone
        // surrogate.
        message = parse_message(replace_lone_surrogate_escapes(text), too_deep);
        // Set only when the retry parses. A text broken in other ways stays discarded and yields
        // an empty call.
        call.lone_surrogates = !message.is_discarded();
    }
    if (!message.is_object()) {
        return {};
    }
    call.key = text_member(message, "k");
    call.service = text_member(message, "s");
    call.operation = text_member(message, "o");
    // A too deep message keeps its names but carries no body, only the refusal.
    if (too_deep) {
        call.refusal = too_deep_text;
    } else if (const auto args = message.find("a"); args != message.end()) {
        call.body = std::move(*args);
    }
    return call;
}

std::string json_text(const nlohmann::json& value) {
    // Compact output; invalid UTF-8 in strings is replaced instead of raising an exception.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string script_reply_text(bridge::answer answer,
                              const std::function<std::string(bridge::bytes)>& keep_bytes) {
    // Raw bytes go to keep_bytes, and only the text it returns reaches the page. A failure, or any
    // kind not listed, falls through to the "err" reply.
    switch (answer.type) {
    case bridge::answer::kind::value:
        return json_text({{"ok", std::move(answer.value)}});
    case bridge::answer::kind::raw:
        return json_text({{"bytes", keep_bytes(std::move(answer.raw))}});
    case bridge::answer::kind::failure:
        break;
    }
    return json_text({{"err", std::move(answer.error)}});
}

} // namespace vey::core
