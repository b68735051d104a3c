#pragma once

// What the updater's suites share: minisign key pairs and signatures made by the real minisign
// tool at test time (nothing secret is committed), their base64 forms as the manifest and the
// settings carry them, ZIP archives, small ELF headers, and files of given bytes.

#include "temp_folder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <elf.h>
#include <sodium.h>

#include <cstring>
#include <vector>

#include <cstdlib>
#include <memory>
#include <string>

namespace vey::testing_support {

inline std::string base64_of(std::string_view text) {
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    ::sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                        text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

inline std::string base64_decode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    ::sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}

inline bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A minisign key pair in a folder of its own, without a password.
class minisign_keys {
public:
    minisign_keys() {
        m_made =
            run_quietly("minisign -G -W -p '" + public_file() + "' -s '" + secret_file() + "'");
    }

    bool made() const { return m_made; }
    std::string public_file() const { return m_folder / "key.pub"; }
    std::string secret_file() const { return m_folder / "key.sec"; }
    // The updater's setting: base64 of the public-key file's text.
    std::string public_base64() const { return base64_of(read_text(public_file())); }

    // The signature file's text for `file`; legacy signs the file itself ("Ed"), else its hash.
    std::string sign(const std::string& file, bool legacy = false) const {
        const auto signature = m_folder / "signature";
        std::remove(signature.c_str());
        run_quietly(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + secret_file() +
                    "' -x '" + signature + "' -m '" + file + "' -t 'vey test package'");
        return read_text(signature);
    }

private:
    temp_folder m_folder;
    bool m_made = false;
};

struct zip_entry {
    std::string name;
    std::string content;
    std::string link_target; // a symbolic link when set
};

// Writes a ZIP archive with libarchive.
inline void write_zip(const std::string& path, const std::vector<zip_entry>& entries) {
    archive* writer = ::archive_write_new();
    ::archive_write_set_format_zip(writer);
    ::archive_write_open_filename(writer, path.c_str());
    for (const auto& item : entries) {
        archive_entry* entry = ::archive_entry_new();
        ::archive_entry_set_pathname(entry, item.name.c_str());
        if (!item.link_target.empty()) {
            ::archive_entry_set_filetype(entry, AE_IFLNK);
            ::archive_entry_set_symlink(entry, item.link_target.c_str());
            ::archive_entry_set_perm(entry, 0777);
        } else {
            ::archive_entry_set_filetype(entry, AE_IFREG);
            ::archive_entry_set_perm(entry, 0644);
            ::archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        }
        ::archive_write_header(writer, entry);
        ::archive_write_data(writer, item.content.data(), item.content.size());
        ::archive_entry_free(entry);
    }
    ::archive_write_close(writer);
    ::archive_write_free(writer);
}

// The first bytes of an ELF executable: a 64-bit header of `machine` and `type` in this
// machine's byte order, then one program header, a PT_INTERP naming `interpreter` when it is not
// empty. Enough for a loader to judge, not to run.
inline std::string elf_program(std::uint16_t machine, const std::string& interpreter = "",
                               std::uint16_t type = ET_DYN, unsigned char elf_class = ELFCLASS64) {
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elf_class;
    header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = type;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof header;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = interpreter.empty() ? 0 : 1;
    Elf64_Phdr interp{};
    interp.p_type = PT_INTERP;
    interp.p_offset = sizeof header + sizeof interp;
    interp.p_filesz = interpreter.size() + 1;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    if (!interpreter.empty()) {
        bytes.append(reinterpret_cast<const char*>(&interp), sizeof interp);
        bytes.append(interpreter.c_str(), interpreter.size() + 1);
    }
    return bytes;
}

// This machine's ELF machine number, and one of another processor.
#if defined(__x86_64__)
inline constexpr std::uint16_t own_machine = EM_X86_64;
inline constexpr std::uint16_t other_machine = EM_AARCH64;
#elif defined(__aarch64__)
inline constexpr std::uint16_t own_machine = EM_AARCH64;
inline constexpr std::uint16_t other_machine = EM_X86_64;
#endif

} // namespace vey::testing_support
