/*
 * Provides a temp_folder that makes a uniquely named folder with mkdtemp when built and deletes it
 * when destroyed. It also gives read_text and write_text, which read and write whole files in
 * binary mode.
 */
#pragma once

// A fresh folder below the system's temporary folder, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vey::testing_support {

class temp_folder {
public:
    temp_folder() {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer; data() of
        // a non-const string gives one.
        std::string pattern = (std::filesystem::temp_directory_path() / "vey-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~temp_folder() { std::filesystem::remove_all(m_path); }
    // Copying is deleted so that two objects never remove the same folder.
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Joins a name under the folder and returns it as a string, as in folder / "package".
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace vey::testing_support
