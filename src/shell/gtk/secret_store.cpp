#include "shell/gtk/secret_store.hpp"

#include "shell/gtk/handle.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace vey::shell {

namespace {

using secret_text = handle<gchar, secret_password_free>;

// A keyring is there but gave no answer: the bus's timeout ran out, or cancel_calls ended the
// call. Whatever was asked may or may not have happened.
bool unanswered(const GError* failure) {
    return g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// No bus, or nobody owns (or can be started for) the Secret Service's name: there is no
// keyring to talk to, which is not the keyring refusing.
bool no_service(const GError* failure) {
    if (failure->domain == G_IO_ERROR) {
        return !unanswered(failure);
    }
    if (failure->domain != G_DBUS_ERROR) {
        return false;
    }
    switch (failure->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        return true;
    default:
        return false;
    }
}

error refused(const GError* failure) {
    return error{std::string(unanswered(failure) ? keyring_unanswered_text : keyring_refused_text) +
                 failure->message};
}

} // namespace

struct secret_store::schema {
    SecretSchema value{};
};

secret_store::secret_store(std::string schema_name, std::string label)
    : m_schema_name(std::move(schema_name)), m_label(std::move(label)),
      m_schema(std::make_unique<schema>()), m_cancel(g_cancellable_new()) {
    // Lookups match the schema's name too (the flags do not say otherwise), which is what keeps
    // other programs' items out.
    m_schema->value.name = m_schema_name.c_str();
    m_schema->value.flags = SECRET_SCHEMA_NONE;
    m_schema->value.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    m_schema->value.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

secret_store::~secret_store() {
    g_object_unref(m_cancel);
}

void secret_store::cancel_calls() {
    g_cancellable_cancel(m_cancel);
}

result<std::optional<std::string>> secret_store::get(const std::string& key) {
    std::lock_guard guard(m_lock);
    GError* raw = nullptr;
    const secret_text found(
        secret_password_lookup_sync(&m_schema->value, m_cancel, &raw, "key", key.c_str(), nullptr));
    const error_handle failure(raw);
    if (failure) {
        if (no_service(failure.get())) {
            return std::optional<std::string>();
        }
        return refused(failure.get());
    }
    return found ? std::optional<std::string>(found.get()) : std::nullopt;
}

result<void> secret_store::set(const std::string& key, const std::string& secret) {
    std::lock_guard guard(m_lock);
    GError* raw = nullptr;
    secret_password_store_sync(&m_schema->value, SECRET_COLLECTION_DEFAULT, m_label.c_str(),
                               secret.c_str(), m_cancel, &raw, "key", key.c_str(), nullptr);
    const error_handle failure(raw);
    if (failure) {
        return no_service(failure.get()) ? error{std::string(no_secret_service_text)}
                                         : refused(failure.get());
    }
    return {};
}

result<void> secret_store::remove(const std::string& key) {
    std::lock_guard guard(m_lock);
    GError* raw = nullptr;
    secret_password_clear_sync(&m_schema->value, m_cancel, &raw, "key", key.c_str(), nullptr);
    const error_handle failure(raw);
    if (failure && !no_service(failure.get())) {
        return refused(failure.get());
    }
    return {};
}

} // namespace vey::shell
