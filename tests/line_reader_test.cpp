#include "input/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace obsgrid {
namespace {

// Hands out its text `chunk` characters at a time, as a pipe or a short read
// does.
class ChunkedInput final : public TextIn {
public:
    ChunkedInput(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    bool refill() override {
        if (at_ >= text_.size()) return false;
        const std::size_t n = std::min(chunk_, text_.size() - at_);
        hold(text_.data() + at_, text_.data() + at_ + n);
        at_ += n;
        return true;
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

// What reading a text line by line gives: each line, "too long" with the
// count of the rest, and the end.
std::vector<std::string> readAll(TextIn& in) {
    std::vector<std::string> results;
    LineBuffer line;
    for (int guard = 0; guard < 5000; ++guard) {
        switch (readLine(in, line)) {
            case LineResult::line:
                results.push_back("line " + std::string(line.view()));
                break;
            case LineResult::tooLong: {
                const std::size_t rest = skipRestOfLine(in, 1000);
                results.push_back("too long " + std::string(line.view()) + " +" +
                                  std::to_string(rest));
                break;
            }
            case LineResult::endOfInput:
                // and the end stays the end
                results.push_back(readLine(in, line) == LineResult::endOfInput ? "end"
                                                                               : "end, then more");
                return results;
        }
    }
    return results;
}

// The same worked out from the text by the rules the reader documents.
std::vector<std::string> expectedLines(const std::string& text) {
    std::vector<std::string> results;
    std::size_t at = 0;
    for (;;) {
        const std::size_t stop = std::min(text.find_first_of("\n\x1a", at), text.size());
        std::string content = text.substr(at, stop - at);
        const bool feed = stop < text.size() && text[stop] == '\n';
        std::string kept = content;
        if (feed && !kept.empty() && kept.back() == '\r') kept.pop_back();
        if (kept.size() > 255) {
            std::string rest = content.substr(256);
            const std::size_t count = rest.size() - (!rest.empty() && rest.back() == '\r' ? 1 : 0);
            results.push_back("too long " + content.substr(0, 256) + " +" + std::to_string(count));
            if (stop == text.size()) {
                results.push_back("end");
                return results;
            }
            at = stop + 1;  // the rest is read up to and with its end
            continue;
        }
        if (!feed && content.empty()) {
            results.push_back("end");
            return results;
        }
        results.push_back("line " + kept);
        at = feed ? stop + 1 : stop;
    }
}

TEST(LineReader, ReadsTheSameLinesHoweverTheBufferHandsThemOut) {
    const std::string x255(255, 'x');
    const std::vector<std::string> texts = {
        "",
        "a",
        "a\nb\n",
        "a\r\nb\r\n\r\n\n",
        "a\rb\r\n\r",  // a carriage return alone stays
        "day 1\nday 2\x1a"
        "after the end\n",
        "\x1a\nmore",
        "a\n\x1a",
        x255 + "\n" + x255 + "\r\n" + x255,
        x255 + "y\nnext\n",  // 256 characters: too long
        x255 + "y\r\nnext\n",
        x255 + "\r\r\nnext",  // 256 with the carriage return kept
        x255 + "yz",          // too long at the end of the input
        x255 +
            "y\x1a"
            "next",
        std::string(600, 'z') + "\r\n" + "last\r\n",
        std::string(300, 'z') +
            "\r\x1a"
            "hidden\n",
        std::string(1000, '\n'),
    };
    for (const std::string& text : texts) {
        const std::vector<std::string> expected = expectedLines(text);
        for (const std::size_t chunk : {1, 2, 3, 7, 64, 255, 256, 257, 8192}) {
            ChunkedInput in(text, chunk);
            EXPECT_EQ(readAll(in), expected) << "chunk " << chunk << ": " << text.substr(0, 40);
        }
        StringIn whole(text);
        EXPECT_EQ(readAll(whole), expected) << text.substr(0, 40);
    }
}

}  // namespace
}  // namespace obsgrid
