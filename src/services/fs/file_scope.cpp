#include "services/fs/file_scope.hpp"

#include "services/path/lexical_path.hpp"

namespace vey::services {

std::string forbidden_path_text(std::string_view path) {
    return "forbidden path: " + std::string(path);
}

void file_scope::admit_file(std::string_view path) {
    std::lock_guard guard(m_lock);
    m_files.insert(normalize_lexically(path));
}

void file_scope::admit_folder(std::string_view path) {
    std::lock_guard guard(m_lock);
    m_folders.insert(normalize_lexically(path));
}

bool file_scope::allows(std::string_view path) const {
    // The system would read a path only up to a NUL byte, which the text comparison would not.
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    const auto normal = normalize_lexically(path);
    if (normal.empty() || normal.front() != '/') {
        return false;
    }
    std::lock_guard guard(m_lock);
    return m_files.count(normal) > 0 || m_folders.count(normal) > 0 ||
           (normal != "/" && m_folders.count(parent_of(normal)) > 0);
}

} // namespace vey::services
