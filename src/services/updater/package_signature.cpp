#include "services/updater/package_signature.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vey::services {

namespace {

constexpr std::size_t key_id_size = 8;
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (::sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                            nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The file's lines, without their line ends.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The lines of a file given as base64 of its text; empty when it does not decode.
std::vector<std::string> decoded_lines(std::string_view base64) {
    const auto bytes = from_base64(base64);
    if (!bytes) {
        return {};
    }
    return lines_of({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

} // namespace

result<package_signature> package_signature::decode(std::string_view public_key_base64,
                                                    std::string_view signature_base64) {
    if (::sodium_init() < 0) {
        return error{invalid_public_key_text};
    }
    const auto key_lines = decoded_lines(public_key_base64);
    const auto key = key_lines.size() >= 2 ? from_base64(key_lines[1]) : std::nullopt;
    if (!key || key->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES ||
        std::memcmp(key->data(), "Ed", 2) != 0) {
        return error{invalid_public_key_text};
    }
    const auto lines = decoded_lines(signature_base64);
    const auto signature = lines.size() >= 4 ? from_base64(lines[1]) : std::nullopt;
    const auto global = lines.size() >= 4 ? from_base64(lines[3]) : std::nullopt;
    if (!signature || !global || signature->size() != 2 + key_id_size + crypto_sign_BYTES ||
        global->size() != crypto_sign_BYTES || !lines[2].starts_with(trusted_prefix) ||
        (std::memcmp(signature->data(), "Ed", 2) != 0 &&
         std::memcmp(signature->data(), "ED", 2) != 0)) {
        return error{invalid_signature_text};
    }
    if (std::memcmp(signature->data() + 2, key->data() + 2, key_id_size) != 0) {
        return error{other_key_text};
    }
    package_signature out;
    std::memcpy(out.m_key.data(), key->data() + 2 + key_id_size, out.m_key.size());
    std::memcpy(out.m_signature.data(), signature->data() + 2 + key_id_size,
                out.m_signature.size());
    std::memcpy(out.m_global.data(), global->data(), out.m_global.size());
    out.m_trusted_comment = lines[2].substr(trusted_prefix.size());
    out.m_prehashed = (*signature)[1] == 'D';
    ::crypto_generichash_init(&out.m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    return out;
}

void package_signature::update(std::span<const std::uint8_t> piece) {
    if (m_prehashed) {
        ::crypto_generichash_update(&m_hash, piece.data(), piece.size());
    }
}

result<void> package_signature::finish(const std::filesystem::path& written) {
    int verified = -1;
    if (m_prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        ::crypto_generichash_final(&m_hash, digest.data(), digest.size());
        verified = ::crypto_sign_verify_detached(m_signature.data(), digest.data(), digest.size(),
                                                 m_key.data());
    } else {
        std::ifstream in(written, std::ios::binary);
        const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            return error{unreadable_package_text};
        }
        verified = ::crypto_sign_verify_detached(m_signature.data(), whole.data(), whole.size(),
                                                 m_key.data());
    }
    if (verified != 0) {
        return error{signature_mismatch_text};
    }
    return verify_global();
}

result<void> package_signature::verify_global() const {
    std::vector<std::uint8_t> covered(m_signature.begin(), m_signature.end());
    covered.insert(covered.end(), m_trusted_comment.begin(), m_trusted_comment.end());
    if (::crypto_sign_verify_detached(m_global.data(), covered.data(), covered.size(),
                                      m_key.data()) != 0) {
        return error{trusted_comment_mismatch_text};
    }
    return {};
}

} // namespace vey::services
