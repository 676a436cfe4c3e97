/*
 * Formats doubles with std::to_chars and reads them with std::from_chars, which do not depend on
 * the process locale; non-finite values get fixed names on output and are refused on input.
 */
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

std::optional<double> NumberFormat::parse(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars accepts no leading plus sign, so one is removed here: "+1.5" reads as 1.5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Partial reads are refused: "1,5" stops at the comma. from_chars does read "inf" and "nan",
    // which the finiteness test then refuses.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace brivel
