#pragma once

#include <cstddef>
#include <string_view>

namespace obsgrid {

// Where the report's bytes come from: a file read a piece at a time, or a
// string. The bytes ready to be read are held in view, so that a reader can
// search them at once.
class TextIn {
public:
    static constexpr int endOfInput = -1;

    // The next byte, not taken; endOfInput at the end of the input.
    int peek() {
        if (next_ == end_ && !refill()) return endOfInput;
        return static_cast<unsigned char>(*next_);
    }
    // The bytes ready to be read: at least one unless the input has ended.
    std::string_view ready() {
        if (next_ == end_) refill();
        return {next_, static_cast<std::size_t>(end_ - next_)};
    }
    // Takes `n` of the bytes ready.
    void take(std::size_t n) { next_ += n; }

protected:
    TextIn() = default;
    TextIn(const TextIn&) = delete;
    TextIn& operator=(const TextIn&) = delete;
    ~TextIn() = default;

    // Makes more bytes ready with hold(); returns false at the end of the input.
    virtual bool refill() = 0;
    void hold(const char* begin, const char* end) {
        next_ = begin;
        end_ = end;
    }

private:
    const char* next_ = nullptr;
    const char* end_ = nullptr;
};

// A string's bytes, all ready at once; the string must outlive it.
class StringIn final : public TextIn {
public:
    explicit StringIn(std::string_view text) { hold(text.data(), text.data() + text.size()); }

protected:
    bool refill() override { return false; }
};

}  // namespace obsgrid
