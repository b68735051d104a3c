/*
 * Serves the fs.write and fs.read-text calls. attach registers both handlers and stores the host,
 * so it must run before any call arrives. Each handler checks its arguments and asks the scope to
 * locate the path on the calling thread, then hands the blocking work to a worker thread through
 * the host. Every failure becomes the reply's failure text. A write turns the body into a byte
 * stream and the headers into a write_request before write_file runs. A read goes through look_up,
 * open_regular and a bounded read.
 */
#include "services/fs/fs_service.hpp"

#include "bridge/arguments.hpp"

#include "base/fd_io.hpp"
#include "base/os_error.hpp"
#include "base/percent_decode.hpp"
#include "base/utf8.hpp"
#include "services/fs/scoped_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace vey::services {

namespace {

// Lenient by design: parsing throws no exception, and text that is not a JSON object keeps every
// default. A key that is missing or holds no boolean also keeps its default, so {"append":"yes"}
// leaves append false.
write_options parse_options(const std::string& text) {
    write_options options;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return options;
    }
    const auto flag = [&json](const char* key, bool fallback) {
        const auto found = json.find(key);
        return found != json.end() && found->is_boolean() ? found->get<bool>() : fallback;
    };
    options.append = flag("append", options.append);
    options.create = flag("create", options.create);
    options.create_new = flag("createNew", options.create_new);
    // For example {"mode": 2541} (octal 4755) gives mode 0755; a mode that json_unsigned does not
    // accept leaves mode unset.
    if (const auto mode = json.find("mode"); mode != json.end()) {
        if (const auto bits = bridge::json_unsigned(*mode)) {
            // Never set-uid, set-gid or sticky: the page chooses who may read and write, no more.
            options.mode = static_cast<unsigned>(*bits & 0777u);
        }
    }
    return options;
}

} // namespace

// Only `path` is required. The UTF-8 check runs on the decoded text, so an encoded byte sequence
// that is not UTF-8 is refused. Without `options`, the defaults of write_options hold.
result<write_request> decode_write_headers(const std::map<std::string, std::string>& headers) {
    const auto path = headers.find("path");
    if (path == headers.end()) {
        return error{missing_file_path_text};
    }
    write_request request;
    request.path = percent_decode(path->second);
    if (!is_valid_utf8(request.path)) {
        return error{path_not_utf8_text};
    }
    if (const auto options = headers.find("options"); options != headers.end()) {
        request.options = parse_options(options->second);
    }
    return request;
}

// Accepts three body forms. A stream passes through as it is. Raw bytes are moved out of the body
// into a memory stream. A JSON array must hold only integers from 0 to 255: [104, 105] gives the
// bytes "hi", an empty array gives an empty stream, and 256 or "a" is refused.
result<std::shared_ptr<bridge::byte_stream>> write_body(bridge::call_body& body) {
    if (auto* streamed = std::get_if<bridge::streamed_bytes>(&body)) {
        return streamed->stream();
    }
    if (auto* raw = std::get_if<bridge::bytes>(&body)) {
        return std::shared_ptr<bridge::byte_stream>(
            std::make_shared<bridge::memory_stream>(std::move(*raw)));
    }
    const auto& json = std::get<nlohmann::json>(body);
    if (!json.is_array()) {
        return error{unexpected_body_text};
    }
    bridge::bytes out;
    // One byte per array item, so the loop never reallocates.
    out.reserve(json.size());
    for (const auto& item : json) {
        const auto byte = bridge::json_unsigned(item);
        if (!byte || *byte > 255) {
            return error{unexpected_body_text};
        }
        out.push_back(static_cast<std::uint8_t>(*byte));
    }
    return std::shared_ptr<bridge::byte_stream>(
        std::make_shared<bridge::memory_stream>(std::move(out)));
}

std::string open_failure_text(std::string_view path, std::string_view why) {
    return "failed to open file at path: " + std::string(path) + " with error: " + std::string(why);
}

std::string write_failure_text(std::string_view path, std::string_view why) {
    return "failed to write bytes to file at path: " + std::string(path) +
           " with error: " + std::string(why);
}

std::string read_failure_text(std::string_view path, std::string_view why) {
    return "failed to read file as text at path: " + std::string(path) +
           " with error: " + std::string(why);
}

namespace {

// The whole content of a regular file of at most max_text_file_bytes; the error is the reason.
result<bridge::bytes> read_bounded(int file) {
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        return error{os_error_text(errno)};
    }
    // Refuses before allocating anything: a file one byte over 64 MiB fails here, without reading.
    if (static_cast<std::uint64_t>(info.st_size) > max_text_file_bytes) {
        return error{file_too_large_text};
    }
    bridge::bytes out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    // The size said at the start is not a promise: the file may grow while it is read.
    const int why = read_to_end(file, out, max_text_file_bytes);
    // more_than_limit is how read_to_end reports a file that grew past the limit during the read;
    // any other nonzero value is an errno.
    if (why == more_than_limit) {
        return error{file_too_large_text};
    }
    if (why != 0) {
        return error{os_error_text(why)};
    }
    return out;
}

// look_up's error is already the whole answer and passes through unchanged. Later failures are
// wrapped with read_failure_text. The file is opened relative to the folder that look_up opened,
// not by its full path again.
result<bridge::bytes> read_entry(const std::string& path, const scoped_entry& entry) {
    auto target = look_up(path, entry, read_failure_text);
    if (!target) {
        return std::move(target).take_error();
    }
    auto file = open_regular(target->folder.get(), entry.name, O_RDONLY);
    if (!file) {
        return error{read_failure_text(path, file.error_text())};
    }
    auto bytes = read_bounded(file->get());
    if (!bytes) {
        return error{read_failure_text(path, bytes.error_text())};
    }
    return bytes;
}

} // namespace

// Allocation failures from reserving or filling the buffer are turned into an ENOMEM text here, so
// none escapes into the worker thread.
result<bridge::bytes> read_file(const std::string& path, const scoped_entry& entry) {
    try {
        return read_entry(path, entry);
    } catch (const std::bad_alloc&) {
        return error{read_failure_text(path, os_error_text(ENOMEM))};
    }
}

// The handlers capture `this`, so the service must outlive the operation table's use of them.
void fs_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    operations.add("fs", "write", [this](bridge::call call, bridge::reply reply) {
        write(std::move(call), std::move(reply));
    });
    operations.add("fs", "read-text", [this](bridge::call call, bridge::reply reply) {
        read_text(std::move(call), std::move(reply));
    });
}

// The body is checked before the headers, so a bad body is reported even when the path header is
// also missing.
void fs_service::write(bridge::call call, bridge::reply reply) {
    auto body = write_body(call.body);
    if (!body) {
        return reply.fail(body.error_text());
    }
    auto request = decode_write_headers(call.headers);
    if (!request) {
        return reply.fail(request.error_text());
    }
    auto entry = m_scope->locate(request->path);
    if (!entry) {
        return reply.fail(forbidden_path_text(request->path));
    }
    m_host->run_on_worker([request = std::move(request).value(), entry = std::move(*entry),
                           bytes = std::move(body).value(), reply]() mutable {
        // Success answers with no value; a failure answers with write_file's text.
        const auto written = write_file(request, entry, *bytes);
        written ? reply.ok() : reply.fail(written.error_text());
    });
}

// Unlike write, the path comes from the call's arguments, not from a header.
void fs_service::read_text(bridge::call call, bridge::reply reply) {
    auto path = bridge::text_argument(call.args(), "path", "read-text");
    if (!path) {
        return reply.fail(path.error_text());
    }
    auto text = std::move(path).value();
    auto entry = m_scope->locate(text);
    if (!entry) {
        return reply.fail(forbidden_path_text(text));
    }
    m_host->run_on_worker(
        [path = std::move(text), entry = std::move(*entry), reply = std::move(reply)]() mutable {
            auto bytes = read_file(path, entry);
            bytes ? reply.send(bridge::answer::of_bytes(std::move(bytes).value()))
                  : reply.fail(bytes.error_text());
        });
}

} // namespace vey::services
