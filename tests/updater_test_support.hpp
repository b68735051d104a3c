#pragma once

// What the updater's suites share: minisign key pairs and signatures made by the real minisign
// tool at test time (nothing secret is committed), their base64 forms as the manifest and the
// settings carry them, and files of given bytes.

#include "temp_folder.hpp"

#include <sodium.h>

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

} // namespace vey::testing_support
