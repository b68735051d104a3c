#pragma once

// Path arithmetic on the text alone, without consulting the disk. The separator is "/".

#include <string>
#include <string_view>
#include <vector>

namespace vey {

// The pieces between separators, without empty and "." pieces: "/a//./b/.." → a, b, "..".
std::vector<std::string_view> path_pieces(std::string_view path);

// Collapses repeated separators, drops "." pieces and lets a ".." piece remove the piece before
// it ("/.." stays "/"; a leading ".." of a relative path stays). A trailing separator is dropped;
// an empty result is ".".
std::string normalize_lexically(std::string_view path);

// The pieces joined with "/", a separator added only where a piece does not already end with
// one, then normalised.
std::string join_paths(const std::vector<std::string>& pieces);

// "/a/b" → "/a"; "/a" → "/"; "/" → "". Expects a normalised absolute path.
std::string_view parent_of(std::string_view path);

} // namespace vey
