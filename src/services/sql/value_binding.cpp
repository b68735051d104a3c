/*
 * Binds the JSON values list to a statement's placeholders and reads result columns back as JSON.
 * bind_values walks every parameter index, maps its name to a value through placeholder_number and
 * binds it through bind_value. column_names is read once per statement, then row_object converts
 * each stepped row through column_value.
 */
#include "services/sql/value_binding.hpp"

#include "base/utf8.hpp"
#include "services/sql/sqlite_handle.hpp"

#include <limits>

namespace vey::services {

namespace {

// The value index that a placeholder names: N for "$N", or the refusal's text.
result<std::size_t> placeholder_number(const char* name) {
    // SQLite gives a bare "?" parameter no name, so the null name is reported as "?".
    if (!name) {
        return error{std::string(unsupported_parameter_text) + "?"};
    }
    const std::string_view text(name);
    if (text.front() != '$') {
        return error{std::string(unsupported_parameter_text) + name};
    }
    const auto digits = text.substr(1);
    // A lone "$" or a name such as "$1a" has no all-digit tail and fails here.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return error{std::string(non_integer_name_text) + name};
    }
    std::size_t number = 0;
    for (const char digit : digits) {
        // Checked before multiplying: up to this bound number * 10 + 9 still fits, so the loop
        // never wraps. A larger number comes back as the maximum, which bind_values then reports
        // as a missing value.
        if (number > (std::numeric_limits<std::size_t>::max() - 9) / 10) {
            return std::numeric_limits<std::size_t>::max(); // beyond any list: no value
        }
        number = number * 10 + static_cast<std::size_t>(digit - '0');
    }
    return number;
}

int bind_value(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
    if (value.is_null()) {
        return sqlite3_bind_null(statement, index);
    }
    if (value.is_string()) {
        // The values outlive the statement's run, and the bindings are cleared after it.
        const auto& text = value.get_ref<const std::string&>();
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
    }
    if (value.is_number()) {
        return sqlite3_bind_double(statement, index, value.get<double>());
    }
    // Booleans, lists and objects. The replace handler turns malformed UTF-8 inside them into
    // U+FFFD instead of throwing. The text is a local that ends on return, hence SQLITE_TRANSIENT,
    // which makes SQLite copy it.
    const auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

nlohmann::json column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        // A null pointer is read as an empty text. The text is fetched before its byte count, so
        // the count is that of the text form.
        return to_valid_utf8(std::string_view(text ? text : "", text ? size : 0));
    }
    case SQLITE_BLOB: {
        const auto* bytes =
            static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        auto list = nlohmann::json::array();
        // With zero bytes the pointer is never read, so a null blob pointer gives an empty list.
        for (std::size_t i = 0; i < size; ++i) {
            list.push_back(bytes[i]);
        }
        return list;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::string missing_value_text(std::string_view placeholder, std::size_t given) {
    return "parameter " + std::string(placeholder) + " has no value: " + std::to_string(given) +
           (given == 1 ? " value given" : " values given");
}

result<void> bind_values(sqlite3_stmt* statement, const nlohmann::json& values) {
    const int count = sqlite3_bind_parameter_count(statement);
    // SQLite numbers the distinct parameters from 1, and a name that occurs several times has one
    // index, so a "$1" used twice is bound once.
    for (int index = 1; index <= count; ++index) {
        const char* name = sqlite3_bind_parameter_name(statement, index);
        auto number = placeholder_number(name);
        if (!number) {
            return std::move(number).take_error();
        }
        // "$0" and any number past the list's end have no value; after this check values[*number -
        // 1] is in range.
        if (*number == 0 || *number > values.size()) {
            return error{missing_value_text(name, values.size())};
        }
        if (bind_value(statement, index, values[*number - 1]) != SQLITE_OK) {
            return error{database_error_text(sqlite3_db_handle(statement))};
        }
    }
    return {};
}

std::vector<std::string> column_names(sqlite3_stmt* statement) {
    std::vector<std::string> names;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        names.push_back(to_valid_utf8(name ? name : ""));
    }
    return names;
}

nlohmann::json row_object(sqlite3_stmt* statement, const std::vector<std::string>& names) {
    auto row = nlohmann::json::object();
    for (std::size_t column = 0; column < names.size(); ++column) {
        // Columns with the same name share one key, so the later column's value replaces the
        // earlier one's.
        row[names[column]] = column_value(statement, static_cast<int>(column));
    }
    return row;
}

} // namespace vey::services
