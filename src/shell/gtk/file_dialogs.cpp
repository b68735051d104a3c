/*
 * Shows GTK's native file chooser for one bridge dialog request and reports the chosen path
 * through a callback once the user answers, while the main loop keeps running. show builds the
 * chooser from the request's kind, suggested name and filters, then gives the dialog reference and
 * the callback to a heap pending_dialog bound to the "response" signal. on_response takes that
 * object back, reads the file name on accept and calls the callback with it, or with an empty
 * optional otherwise.
 */
#include "shell/gtk/file_dialogs.hpp"

#include "shell/gtk/handle.hpp"

#include <cctype>

namespace vey::shell {

namespace {

// "svg" → "*.[sS][vV][gG]": GTK's patterns are case-sensitive, file names on disk are not
// always lower case.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

// open_file breaks out to share the fallback, which also covers any value outside the listed
// kinds.
GtkFileChooserAction action_for(bridge::dialog_request::kind type) {
    switch (type) {
    case bridge::dialog_request::kind::save:
        return GTK_FILE_CHOOSER_ACTION_SAVE;
    case bridge::dialog_request::kind::open_folder:
        return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case bridge::dialog_request::kind::open_file:
        break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// State of one open dialog: it keeps the dialog referenced until its response and holds the
// caller's callback.
struct pending_dialog {
    object<GtkFileChooserNative> dialog;
    std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the object given to g_signal_connect, so it and the dialog reference
    // are released on return; cancel or closing leaves `chosen` empty.
    std::unique_ptr<pending_dialog> pending(static_cast<pending_dialog*>(data));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        const string_handle path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (path) {
            chosen = path.get();
        }
    }
    // Disconnected first so this handler cannot run again with the pending_dialog that is freed on
    // return.
    g_signal_handlers_disconnect_by_data(dialog, data);
    // The callback runs while `pending` still holds the dialog.
    pending->done(std::move(chosen));
}

} // namespace

void file_dialogs::show(const bridge::dialog_request& request,
                        std::function<void(std::optional<std::string>)> done) {
    auto* dialog =
        gtk_file_chooser_native_new(nullptr, m_parent, action_for(request.type), nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The result leaves as a file-system path from gtk_file_chooser_get_filename, so only local
    // files may be picked.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (request.type == bridge::dialog_request::kind::save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.default_path.empty()) {
            // default_path is used only for save dialogs, as the suggested file name.
            gtk_file_chooser_set_current_name(chooser, request.default_path.c_str());
        }
    }
    for (const auto& filter : request.filters) {
        auto* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    // Takes over the reference returned by gtk_file_chooser_native_new; on_response releases it.
    auto* pending = new pending_dialog{object<GtkFileChooserNative>(dialog), std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace vey::shell
