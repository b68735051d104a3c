/*
 * Turns a dialog call's options into a dialog request and shows it through the host. Malformed
 * options are refused before anything appears on screen. When a path comes back, it is admitted to
 * the file scope shared with the file service, and only then is it sent as the answer. A cancelled
 * dialog answers null and admits nothing.
 */
#include "services/dialog/dialog_service.hpp"

#include "bridge/arguments.hpp"

namespace vey::services {

namespace {

result<std::vector<bridge::file_filter>> read_filters(const nlohmann::json& options) {
    std::vector<bridge::file_filter> filters;
    const auto list = options.find("filters");
    // Absent or null filters mean no filters; an empty request list is returned.
    if (list == options.end() || list->is_null()) {
        return filters;
    }
    // One bad item refuses the whole list, so no partial filter set is shown. For example, {name:
    // "Images", extensions: ["png", 3]} fails at 3.
    const error invalid{bridge::invalid_args_text("options", "dialog",
                                                  "filters must be a list of {name, extensions}")};
    if (!list->is_array()) {
        return invalid;
    }
    for (const auto& item : *list) {
        if (!item.is_object() || !item.value("name", nlohmann::json()).is_string() ||
            !item.value("extensions", nlohmann::json()).is_array()) {
            return invalid;
        }
        bridge::file_filter filter{item["name"].get<std::string>(), {}};
        for (const auto& extension : item["extensions"]) {
            if (!extension.is_string()) {
                return invalid;
            }
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// A yes-or-no option: absent or null is no; anything but a boolean is refused rather than read
// as one.
result<bool> flag_option(const nlohmann::json& options, const char* name) {
    const auto found = options.find(name);
    if (found == options.end() || found->is_null()) {
        return false;
    }
    if (!found->is_boolean()) {
        return error{bridge::invalid_args_text("options", "dialog",
                                               std::string(name) + " must be true or false")};
    }
    return found->get<bool>();
}

} // namespace

result<bridge::dialog_request> dialog_request_for(std::string_view operation,
                                                  const nlohmann::json& args) {
    const auto found = args.find("options");
    // Missing or non-object options are read as empty options, not refused.
    const auto options =
        found != args.end() && found->is_object() ? *found : nlohmann::json::object();
    const auto multiple = flag_option(options, "multiple");
    const auto directory = flag_option(options, "directory");
    // multiple is checked first, so when both flags are malformed the error is the one for
    // multiple.
    for (const auto* flag : {&multiple, &directory}) {
        if (!*flag) {
            return error{flag->error_text()};
        }
    }
    if (*multiple) {
        // One path per answer is all the interface needs; a list would be a different answer.
        return error{bridge::invalid_args_text("options", "dialog", "multiple is not supported")};
    }
    auto filters = read_filters(options);
    if (!filters) {
        return std::move(filters).take_error();
    }
    bridge::dialog_request request;
    request.filters = std::move(filters).value();
    // Any operation other than "save" shows an open dialog. defaultPath is read only for save, and
    // a non-string value is silently ignored. directory is ignored for save.
    if (operation == "save") {
        request.type = bridge::dialog_request::kind::save;
        const auto preset = options.find("defaultPath");
        if (preset != options.end() && preset->is_string()) {
            request.default_path = preset->get<std::string>();
        }
    } else {
        request.type = *directory ? bridge::dialog_request::kind::open_folder
                                  : bridge::dialog_request::kind::open_file;
    }
    return request;
}

void dialog_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    // The operation names are string literals with static storage, so capturing the pointer in
    // each handler stays valid.
    for (const char* operation : {"save", "open"}) {
        operations.add("dialog", operation,
                       [this, operation](bridge::call call, bridge::reply reply) {
                           show(operation, std::move(call), std::move(reply));
                       });
    }
}

void dialog_service::show(std::string_view operation, bridge::call call, bridge::reply reply) {
    auto request = dialog_request_for(operation, call.args());
    if (!request) {
        return reply.fail(request.error_text());
    }
    // The type is copied out because the callback needs it to choose how to admit the path.
    const auto type = request->type;
    // Copying the shared pointer keeps the scope alive for as long as the dialog stays open.
    m_host->dialogs().show(*request, [scope = m_scope, type, reply = std::move(reply)](
                                         std::optional<std::string> chosen) mutable {
        if (!chosen) {
            return reply.ok(nullptr);
        }
        // A folder admits itself and its direct children. Save and open-file admit only the single
        // chosen path.
        if (type == bridge::dialog_request::kind::open_folder) {
            scope->admit_folder(*chosen);
        } else {
            scope->admit_file(*chosen);
        }
        // The answer goes out after admission, so a file call made right after it already finds
        // the path allowed.
        reply.ok(*chosen);
    });
}

} // namespace vey::services
