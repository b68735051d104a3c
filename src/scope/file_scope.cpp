#include "scope/file_scope.hpp"

#include "base/lexical_path.hpp"

namespace vey {

namespace {

// A normalised absolute path other than "/" split into its folder and last piece.
scoped_entry split_entry(const std::string& normal) {
    const auto folder = parent_of(normal);
    const auto skip = folder == "/" ? 1 : folder.size() + 1;
    return {std::string(folder), normal.substr(skip)};
}

} // namespace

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

std::optional<scoped_entry> file_scope::locate(std::string_view path) const {
    // The system would read a path only up to a NUL byte, which the text comparison would not.
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto normal = normalize_lexically(path);
    if (normal.empty() || normal.front() != '/') {
        return std::nullopt;
    }
    std::lock_guard guard(m_lock);
    const bool chosen_file = m_files.count(normal) > 0;
    const bool chosen_folder = m_folders.count(normal) > 0;
    if (normal == "/") {
        // The root has no folder above it to be opened from; it can only be a folder itself.
        return chosen_file || chosen_folder ? std::optional(scoped_entry{normal, ""})
                                            : std::nullopt;
    }
    if (chosen_file || m_folders.count(parent_of(normal)) > 0) {
        return split_entry(normal);
    }
    return chosen_folder ? std::optional(scoped_entry{normal, ""}) : std::nullopt;
}

} // namespace vey
