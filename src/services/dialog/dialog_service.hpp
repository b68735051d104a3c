#pragma once

// The dialog service: the system's save, open-file and open-folder dialogs. Each chosen path is
// admitted to the file scope before the answer goes out: a file as one file, a folder with its
// direct children.
//
// dialog.save {options: {defaultPath, filters: [{name, extensions}]}} → the path, or null
// dialog.open {options: {filters}} → one existing file, or null
// dialog.open {options: {directory: true}} → one folder, or null
//
// Runs on the main thread; the dialog does not block the main loop while it is open.

#include "bridge/service.hpp"
#include "scope/file_scope.hpp"

#include <memory>

namespace vey::services {

// The dialog to show for a call's arguments, or an error text.
result<bridge::dialog_request> dialog_request_for(std::string_view operation,
                                                  const nlohmann::json& args);

class dialog_service : public bridge::service {
public:
    explicit dialog_service(std::shared_ptr<file_scope> scope) : m_scope(std::move(scope)) {}

    std::string_view name() const override { return "dialog"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    void show(std::string_view operation, bridge::call call, bridge::reply reply);

    std::shared_ptr<file_scope> m_scope;
    bridge::service_host* m_host = nullptr;
};

} // namespace vey::services
