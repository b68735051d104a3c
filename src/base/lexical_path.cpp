/*
 * Splits paths on "/" and rebuilds them from their pieces: path_pieces feeds normalize_lexically,
 * which join_paths calls last, while parent_of works on the text directly.
 */
#include "base/lexical_path.hpp"

namespace vey {

std::vector<std::string_view> path_pieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The <= lets the text after the last separator count; for "a/" it yields a, then an empty
    // piece at the end that is dropped.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const auto piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = end + 1;
    }
    return pieces;
}

std::string normalize_lexically(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> pieces;
    for (const auto piece : path_pieces(path)) {
        if (piece != "..") {
            pieces.push_back(piece);
        } else if (!pieces.empty() && pieces.back() != "..") {
            pieces.pop_back();
        } else if (!absolute) {
            pieces.push_back(piece);
        }
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += pieces[i];
    }
    // "/" stays "/" because out starts with it; only a relative path with no pieces left becomes
    // ".".
    return out.empty() ? "." : out;
}

std::string join_paths(const std::vector<std::string>& pieces) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The joined.empty() test keeps an empty first piece from adding a leading "/": {"", "a"}
        // gives "a".
        if (i > 0 && !joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        joined += pieces[i];
    }
    return normalize_lexically(joined);
}

std::string_view parent_of(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") {
        return {};
    }
    // A slash at 0 means the parent is the root, kept as "/"; a path without any slash has no
    // parent.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

} // namespace vey
