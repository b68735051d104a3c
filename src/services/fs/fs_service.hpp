#pragma once

// The file service: whole-file write from raw bytes and whole-file read, both limited to the
// file scope that the dialogs fill.
//
// fs.write: body = the file's bytes (raw, or a JSON list of byte numbers); header `path` = the
//   target path, percent-encoded; header `options` = JSON text of {append, create, createNew,
//   mode}. A missing or unreadable `options` means: create the file when missing, replace an
//   existing file's content. (`baseDir` is not honoured: a relative path is never in the scope.)
//   Answers null.
// fs.read-text {path}: answers the file's bytes, unchanged.
//
// The checks run on the main thread; the disk work on a worker thread. Errors are the texts
// below, with the system's message (for instance "No such file or directory (os error 2)").

#include "bridge/service.hpp"
#include "services/fs/file_scope.hpp"

#include <memory>
#include <optional>

namespace vey::services {

inline constexpr const char* missing_file_path_text = "missing file path";
inline constexpr const char* path_not_utf8_text = "path is not a valid UTF-8";
inline constexpr const char* unexpected_body_text = "unexpected invoke body";

struct write_options {
    bool append = false;
    bool create = true;
    bool create_new = false;
    std::optional<unsigned> mode;
};

struct write_request {
    std::string path;
    write_options options;
};

// Reads the write's header values; the error is one of the texts above.
result<write_request> decode_write_headers(const std::map<std::string, std::string>& headers);

// The write's bytes from the call body, as a stream; fails with unexpected_body_text.
result<std::shared_ptr<bridge::byte_stream>> write_body(bridge::call_body& body);

bool is_valid_utf8(std::string_view text);

class fs_service : public bridge::service {
public:
    explicit fs_service(std::shared_ptr<file_scope> scope) : m_scope(std::move(scope)) {}

    std::string_view name() const override { return "fs"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    void write(bridge::call call, bridge::reply reply);
    void read_text(bridge::call call, bridge::reply reply);

    std::shared_ptr<file_scope> m_scope;
    bridge::service_host* m_host = nullptr;
};

// The blocking halves, exposed for tests: they touch the disk and check nothing. The write goes
// through one buffer of a fixed size, whatever the size of the file.
result<void> write_file(const write_request& request, bridge::byte_stream& bytes);
result<bridge::bytes> read_file(const std::string& path);

} // namespace vey::services
