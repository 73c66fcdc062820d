#pragma once

// Colour values of the theme, free of any toolkit: a colour is three 0..255
// channels, written as "#" and six hexadecimal digits; a stop list is an ordered
// run of (position, colour) pairs from 0.0 to 1.0. Everything here is constexpr so
// the theme's constants are built at compile time and a malformed colour literal
// fails the build.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace quarvel::shell {

namespace detail {
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hexadecimal digit in a colour");
}
}  // namespace detail

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;

    constexpr Rgb() = default;
    constexpr Rgb(int red, int green, int blue) : r(red), g(green), b(blue) {}
    // Leading '#' characters are skipped; the next six characters are the three
    // two-digit channels. Implicit, so "#1F7BFF" and the COLOR_* constants serve
    // wherever a colour is asked for.
    constexpr Rgb(std::string_view hex) {  // NOLINT(google-explicit-constructor)
        std::size_t i = 0;
        while (i < hex.size() && hex[i] == '#') ++i;
        if (hex.size() - i < 6) throw std::invalid_argument("a colour needs six hexadecimal digits");
        r = detail::hex_digit(hex[i]) * 16 + detail::hex_digit(hex[i + 1]);
        g = detail::hex_digit(hex[i + 2]) * 16 + detail::hex_digit(hex[i + 3]);
        b = detail::hex_digit(hex[i + 4]) * 16 + detail::hex_digit(hex[i + 5]);
    }
    constexpr Rgb(const char* hex) : Rgb(std::string_view(hex)) {}  // NOLINT

    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb hex_to_rgb(std::string_view hex) { return Rgb(hex); }

struct ColorStop {
    double position = 0.0;
    Rgb color;

    friend constexpr bool operator==(const ColorStop&, const ColorStop&) = default;
};

// An immutable-by-convention value of up to CAPACITY stops; no allocation, so the
// shared lists are compile-time constants and a list is a cheap cache key.
class StopList {
public:
    static constexpr std::size_t CAPACITY = 8;

    constexpr StopList() = default;
    constexpr StopList(std::initializer_list<ColorStop> stops) {
        for (const ColorStop& stop : stops) push_back(stop);
    }

    constexpr void push_back(const ColorStop& stop) {
        if (size_ == CAPACITY) throw std::length_error("too many stops in a gradient");
        stops_[size_++] = stop;
    }

    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const ColorStop& operator[](std::size_t i) const { return stops_[i]; }
    constexpr const ColorStop& front() const { return stops_[0]; }
    constexpr const ColorStop& back() const { return stops_[size_ - 1]; }
    constexpr const ColorStop* begin() const { return stops_.data(); }
    constexpr const ColorStop* end() const { return stops_.data() + size_; }

    friend constexpr bool operator==(const StopList& a, const StopList& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i) {
            if (!(a.stops_[i] == b.stops_[i])) return false;
        }
        return true;
    }

private:
    std::array<ColorStop, CAPACITY> stops_{};
    std::size_t size_ = 0;
};

}  // namespace quarvel::shell
