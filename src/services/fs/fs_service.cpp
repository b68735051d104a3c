#include "services/fs/fs_service.hpp"

#include "base/fd_guard.hpp"
#include "base/os_error.hpp"

#include "base/percent_decode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vey::services {

namespace {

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
    if (const auto mode = json.find("mode"); mode != json.end()) {
        if (const auto bits = bridge::json_unsigned(*mode)) {
            options.mode = static_cast<unsigned>(*bits & 07777u);
        }
    }
    return options;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xe  ? 3
                             : (lead >> 3) == 0x1e ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3f);
        }
        static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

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

result<void> write_file(const write_request& request, bridge::byte_stream& bytes) {
    const auto& options = request.options;
    int flags = O_WRONLY | O_CLOEXEC;
    flags |= options.append ? O_APPEND : O_TRUNC;
    if (options.create_new) {
        flags |= O_CREAT | O_EXCL;
    } else if (options.create) {
        flags |= O_CREAT;
    }
    const fd_guard file{::open(request.path.c_str(), flags, options.mode.value_or(0666))};
    if (file.get() < 0) {
        return error{"failed to open file at path: " + request.path +
                     " with error: " + os_error_text(errno)};
    }
    const auto failure = [&request](const std::string& why) {
        return error{"failed to write bytes to file at path: " + request.path +
                     " with error: " + why};
    };
    // Reused for every piece: fresh memory for a whole large file costs more than the disk.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const auto got = bytes.read(buffer.data(), buffer.size());
        if (got < 0) {
            return failure("the call's body could not be read");
        }
        if (got == 0) {
            return {};
        }
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(got)) {
            const auto n = ::write(file.get(), buffer.data() + written,
                                   static_cast<std::size_t>(got) - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return failure(os_error_text(errno));
            }
            written += static_cast<std::size_t>(n);
        }
    }
}

result<bridge::bytes> read_file(const std::string& path) {
    const auto failure = [&path](int code) {
        return error{"failed to read file as text at path: " + path +
                     " with error: " + os_error_text(code)};
    };
    const fd_guard file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        return failure(errno);
    }
    bridge::bytes out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const auto n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failure(errno);
        }
        if (n == 0) {
            return out;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
}

void fs_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    operations.add("fs", "write", [this](bridge::call call, bridge::reply reply) {
        write(std::move(call), std::move(reply));
    });
    operations.add("fs", "read-text", [this](bridge::call call, bridge::reply reply) {
        read_text(std::move(call), std::move(reply));
    });
}

void fs_service::write(bridge::call call, bridge::reply reply) {
    auto body = write_body(call.body);
    if (!body) {
        return reply.fail(body.error_text());
    }
    auto request = decode_write_headers(call.headers);
    if (!request) {
        return reply.fail(request.error_text());
    }
    if (!m_scope->allows(request->path)) {
        return reply.fail(forbidden_path_text(request->path));
    }
    m_host->run_on_worker(
        [request = std::move(request).value(), bytes = std::move(body).value(), reply]() mutable {
            const auto written = write_file(request, *bytes);
            written ? reply.ok() : reply.fail(written.error_text());
        });
}

void fs_service::read_text(bridge::call call, bridge::reply reply) {
    const auto path = call.args().find("path");
    if (path == call.args().end() || !path->is_string()) {
        return reply.fail("invalid args `path` for command `read-text`: expected a text");
    }
    auto text = path->get<std::string>();
    if (!m_scope->allows(text)) {
        return reply.fail(forbidden_path_text(text));
    }
    m_host->run_on_worker([path = std::move(text), reply = std::move(reply)]() mutable {
        auto bytes = read_file(path);
        bytes ? reply.send(bridge::answer::of_bytes(std::move(bytes).value()))
              : reply.fail(bytes.error_text());
    });
}

} // namespace vey::services
