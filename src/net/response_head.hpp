#pragma once

// A response's head, read one line at a time as libcurl hands the lines over (each with its
// line end). Pure functions; any thread.

#include "net/fetch_request.hpp"

#include <string>
#include <string_view>

namespace vey::net {

struct response_head {
    long status = 0;
    std::string status_text; // "" when the status line has none (HTTP/2 and later)
    header_list headers;     // in the order received, names as sent, values trimmed
};

// What a line of the head meant.
enum class head_line {
    more,        // a status line or a header line: the head goes on
    interim_end, // the end of an informational response: the real one follows
    end,         // the end of the final response's head
};

// Adds one line to `head`. A status line ("HTTP/...") starts a head afresh; a line that starts
// with a space or a tab continues the previous header's value; a line without a colon is
// ignored; a blank line ends the head. Informational responses (1xx other than 101) end with
// their headers dropped.
head_line read_head_line(response_head& head, std::string_view line);

// Statuses whose responses never have a body: whatever follows their head is not theirs.
bool is_bodyless_status(long status);

} // namespace vey::net
