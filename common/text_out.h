#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace obsgrid {

// The integers a message may hold, written in decimal: not the character
// types, which a stream writes as characters, nor bool.
template <typename T>
concept DecimalInteger =
    std::integral<T> && !std::same_as<T, char> && !std::same_as<T, signed char> &&
    !std::same_as<T, unsigned char> && !std::same_as<T, bool>;

// Where text and bytes go: an output file, standard output or standard
// error, or a string. Every output format and message writes to one, and
// what lies behind it keeps the reason for a failure. The program has no
// C++ streams: building their locale cost every run about 55 µs at
// start-up.
class TextOut {
public:
    virtual void write(const char* data, std::size_t size) = 0;
    // Whether a write has failed, so that a long writer can stop early.
    virtual bool failed() const { return false; }

    TextOut& operator<<(std::string_view text) {
        write(text.data(), text.size());
        return *this;
    }
    TextOut& operator<<(const char* text) { return *this << std::string_view(text); }
    TextOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
    TextOut& operator<<(char c) {
        write(&c, 1);
        return *this;
    }
    template <DecimalInteger Integer>
    TextOut& operator<<(Integer n) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, n);
        write(digits, static_cast<std::size_t>(result.ptr - digits));
        return *this;
    }

protected:
    TextOut() = default;
    TextOut(const TextOut&) = default;
    TextOut& operator=(const TextOut&) = default;
    ~TextOut() = default;
};

// Text gathered in a string.
class StringOut final : public TextOut {
public:
    void write(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

}  // namespace obsgrid
