// The one UTF-8 table the host checks and repairs text by: which byte sequences are well-formed,
// and what a malformed one becomes.

#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vey {
namespace {

// One row of the table: the bytes fed in, whether is_valid_utf8 must accept them, and what
// to_valid_utf8 must turn them into; `what` is streamed on a failure so the failing row can be
// found.
struct utf8_case {
    const char* what;
    std::string text;
    bool valid;
    std::string repaired; // to_valid_utf8's answer
};

class Utf8Text : public testing::TestWithParam<utf8_case> {};

// Both functions read the same row, so the table ties them together: every row marked valid must
// also come back from the repair byte for byte unchanged.
TEST_P(Utf8Text, IsValidExactlyWhenNothingNeedsReplacing) {
    const auto& c = GetParam();
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.what;
    EXPECT_EQ(to_valid_utf8(c.text), c.repaired) << c.what;
}

constexpr const char* replaced = "\xEF\xBF\xBD";

// The repair counts by bytes: each byte that cannot start or finish a sequence becomes one
// `replaced`, so the overlong three-byte form gives three and the five-byte lead gives five, a
// cut-off lead before ASCII gives one per byte while the ASCII stays, and good text after a bad
// byte is kept; cases are named by index because `what` holds spaces.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Text,
    testing::Values(
        utf8_case{"empty", "", true, ""},
        utf8_case{"ASCII with a NUL", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        utf8_case{"two bytes, the smallest", "\xC2\x80", true, "\xC2\x80"},
        utf8_case{"three bytes, the smallest", "\xE0\xA0\x80", true, "\xE0\xA0\x80"},
        utf8_case{"the last before the surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
        utf8_case{"four bytes, the largest code point", "\xF4\x8F\xBF\xBF", true,
                  "\xF4\x8F\xBF\xBF"},
        utf8_case{"a lone continuation byte", "a\x80z", false, std::string("a") + replaced + "z"},
        utf8_case{"a lead byte cut off by the end", "a\xC3", false, std::string("a") + replaced},
        utf8_case{"a lead byte followed by ASCII", "\xE2\x82z", false,
                  std::string(replaced) + replaced + "z"},
        utf8_case{"an overlong slash", "\xC0\xAF", false, std::string(replaced) + replaced},
        utf8_case{"an overlong three-byte form", "\xE0\x80\xAF", false,
                  std::string(replaced) + replaced + replaced},
        utf8_case{"a surrogate", "\xED\xA0\x80", false,
                  std::string(replaced) + replaced + replaced},
        utf8_case{"beyond U+10FFFF", "\xF4\x90\x80\x80", false,
                  std::string(replaced) + replaced + replaced + replaced},
        utf8_case{"a five-byte lead", "\xF8\x88\x80\x80\x80", false,
                  std::string(replaced) + replaced + replaced + replaced + replaced},
        utf8_case{"good text after a bad byte", "\xFF\xC3\xA9", false,
                  std::string(replaced) + "\xC3\xA9"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The text holds a one-, two-, three- and four-byte sequence back to back at offsets 0, 1, 3 and
// 6, then a stray continuation byte at 10; offset 2 falls inside the two-byte sequence, so like 10
// it answers 0.
TEST(Utf8SequenceLength, CountsTheSequenceAtTheGivenByte) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80";
    EXPECT_EQ(utf8_sequence_length(text, 0), 1u);
    EXPECT_EQ(utf8_sequence_length(text, 1), 2u);
    EXPECT_EQ(utf8_sequence_length(text, 3), 3u);
    EXPECT_EQ(utf8_sequence_length(text, 6), 4u);
    EXPECT_EQ(utf8_sequence_length(text, 10), 0u) << "a continuation byte starts nothing";
    EXPECT_EQ(utf8_sequence_length(text, 2), 0u);
}

} // namespace
} // namespace vey
