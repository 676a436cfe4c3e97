#include "NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace brivel {

namespace {
std::string nonFinite(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}
}  // namespace

std::string NumberFormat::fixed(double value, int digits) {
    if (!std::isfinite(value)) return nonFinite(value);
    std::array<char, 400> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                   digits < 0 ? 0 : digits);
    if (ec != std::errc{}) return nonFinite(value);
    return std::string(buffer.data(), end);
}

std::string NumberFormat::shortest(double value) {
    if (!std::isfinite(value)) return nonFinite(value);
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec;
    return std::string(buffer.data(), end);
}

}  // namespace brivel
