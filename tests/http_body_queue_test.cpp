// The page's read protocol for a body, without a network: what each http.read-body answers.

#include "services/http/body_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vey::services {
namespace {

// The resource id passed to every read. It is the 7 in the invalid-id error text below.
constexpr std::uint32_t rid = 7;

// "a:<text>" appends, "e" ends the body, "f:<text>" ends it with that failure, "c" closes, "r"
// reads. Each read is written down as "wait", "<bytes>|<end byte>" or "error:<text>", with
// " final" when the read used the id up.
std::vector<std::string> play(const std::vector<std::string>& steps) {
    // A fresh queue per play, so each case starts with no bytes and no end.
    body_queue queue;
    std::vector<std::string> reads;
    for (const auto& step : steps) {
        // A step of two characters or fewer carries no text, so "e", "c" and "r" get the empty
        // string.
        const auto text = step.size() > 2 ? step.substr(2) : std::string();
        if (step[0] == 'a') {
            queue.append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        } else if (step[0] == 'e' || step[0] == 'f') {
            // "f" passes its text as the failure, while "e" passes nullopt for a clean end.
            queue.end(step[0] == 'f' ? std::optional(text) : std::nullopt);
        } else if (step[0] == 'c') {
            queue.close();
        } else {
            bool final = false;
            // No answer means the read has to wait. final is set when this answer used up the id.
            const auto answer = queue.next_answer(rid, final);
            std::string read = "wait";
            if (answer && answer->type == bridge::answer::kind::failure) {
                read = "error:" + answer->error;
            } else if (answer) {
                // A raw answer is the body bytes plus one trailing end byte, 1 at the end and 0
                // otherwise. So "abc|1" is abc followed by the end.
                read = std::string(answer->raw.begin(), answer->raw.end() - 1) + "|" +
                       std::to_string(answer->raw.back());
            }
            reads.push_back(read + (final ? " final" : ""));
        }
    }
    return reads;
}

struct read_case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> reads;
};

class BodyQueue : public testing::TestWithParam<read_case> {};

TEST_P(BodyQueue, AnswersEachReadAsThePageExpects) {
    EXPECT_EQ(play(GetParam().steps), GetParam().reads) << GetParam().what;
}

// The cases show that a failure after an end is ignored, that a failure is answered only after the
// bytes before it, and that after a final answer or a close the id is invalid.
INSTANTIATE_TEST_SUITE_P(
    Reads, BodyQueue,
    testing::Values(
        read_case{"a read before any bytes waits", {"r", "a:x", "r"}, {"wait", "x|0"}},
        read_case{
            "the bytes since the last read", {"a:ab", "a:cd", "r", "a:e", "r"}, {"abcd|0", "e|0"}},
        read_case{"the end comes with the last bytes", {"a:abc", "e", "r"}, {"abc|1 final"}},
        read_case{"the end alone", {"a:abc", "r", "e", "r"}, {"abc|0", "|1 final"}},
        read_case{"after the end the id is invalid",
                  {"e", "r", "r"},
                  {"|1 final", "error:resource id 7 is invalid"}},
        read_case{"a failure after the bytes before it",
                  {"a:ab", "f:broke off", "r", "r", "r"},
                  {"ab|0", "error:broke off final", "error:resource id 7 is invalid"}},
        read_case{"the first end holds", {"e", "f:late", "r"}, {"|1 final"}},
        read_case{"closed", {"a:x", "c", "r"}, {"error:resource id 7 is invalid"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// One byte short of body_buffer_limit is not full, and one more byte makes it full. A single read
// then drains everything: limit bytes plus the end byte, which is limit + 1 raw bytes. After that
// the queue is no longer full.
TEST(BodyQueueLimit, IsFullAtFourMebibytes) {
    body_queue queue;
    const std::vector<std::uint8_t> almost(body_buffer_limit - 1, 'x');
    queue.append(almost);
    EXPECT_FALSE(queue.full());
    queue.append(std::vector<std::uint8_t>{'y'});
    EXPECT_TRUE(queue.full());
    bool final = false;
    EXPECT_EQ(queue.next_answer(rid, final)->raw.size(), body_buffer_limit + 1);
    EXPECT_FALSE(queue.full());
}

} // namespace
} // namespace vey::services
