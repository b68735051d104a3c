#pragma once

// How the values of select and execute reach SQLite, and how result rows come back as JSON.
//
// Placeholders: "$N" (N a decimal number from 1) takes the N-th element of the values list,
// wherever it stands and however often it occurs. Every other placeholder form fails the call
// with one of the texts below followed by the placeholder as SQLite names it ("$id", ":id",
// "@id", "?2"; a bare "?" is named "?").
//
// Values: null binds as NULL, a string as text, a number as a 64-bit float (an integral number
// stored into an INTEGER column becomes an integer by the column's affinity), anything else
// (true, false, a list, an object) as the text of its JSON form.
//
// Columns convert by the storage class of each value, not by the declared type: NULL to null,
// INTEGER and REAL to numbers, TEXT to a string (malformed UTF-8 becomes U+FFFD so that the
// answer is always valid JSON), BLOB to a list of byte numbers.

#include "base/result.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace vey::services {

inline constexpr const char* non_integer_name_text =
    "parameters with non-integer names are not currently supported: ";
inline constexpr const char* unsupported_parameter_text = "unsupported SQL parameter format: ";

// "parameter $3 has no value: 2 values given" (also for "$0", which no value can match).
std::string missing_value_text(std::string_view placeholder, std::size_t given);

// Binds `values` (a JSON list) to every placeholder of the statement.
result<void> bind_values(sqlite3_stmt* statement, const nlohmann::json& values);

// The statement's result column names, made valid UTF-8.
std::vector<std::string> column_names(sqlite3_stmt* statement);

// The statement's current row as an object keyed by the column names.
nlohmann::json row_object(sqlite3_stmt* statement, const std::vector<std::string>& names);

} // namespace vey::services
