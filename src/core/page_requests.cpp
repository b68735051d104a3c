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

namespace {

std::string text_member(const nlohmann::json& message, const char* name) {
    const auto found = message.find(name);
    return found != message.end() && found->is_string() ? found->get<std::string>() : "";
}

} // namespace

bridge::incoming_call decode_script_message(std::string_view text) {
    bridge::incoming_call call;
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) {
        return call;
    }
    call.key = text_member(message, "k");
    call.service = text_member(message, "s");
    call.operation = text_member(message, "o");
    if (const auto args = message.find("a"); args != message.end()) {
        call.body = std::move(*args);
    }
    return call;
}

std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string script_reply_text(bridge::answer answer,
                              const std::function<std::string(bridge::bytes)>& keep_bytes) {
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
