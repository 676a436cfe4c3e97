/*
 * Writes and reads UTC time stamps in ISO 8601 form: format always gives whole seconds ending in
 * Z, while parse reads a fixed grammar by hand with two cursor helpers, readDigits and expect,
 * each moving pos only when it succeeds.
 */
#include "IsoDate.h"

#include <cctype>
#include <cstdio>

namespace brivel {

std::string IsoDate::format(SystemTime time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    // Flooring to seconds and then to days keeps the time of day non-negative before the epoch:
    // one second before 1970 gives 1969-12-31T23:59:59Z.
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day ymd{days};
    const hh_mm_ss hms{seconds - days};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buffer;
}

namespace {
bool readDigits(std::string_view text, std::size_t& pos, int count, int& out) {
    // Fails without reading when fewer than count characters remain; pos and out change only on
    // success.
    if (pos + count > text.size()) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}
bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}
}  // namespace

std::optional<SystemTime> IsoDate::parse(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, d) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, s))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ymd.ok() refuses dates such as February 30; seconds up to 60 allow a leap second, which the
    // addition below carries into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    nanoseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        // The first fraction digit is tenths of a second, 10^8 ns; past the ninth digit scale is
        // 0, so further digits count for nothing; ".5" gives 500 ms.
        long long scale = 100000000;
        bool any = false;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            fraction += nanoseconds{(text[pos] - '0') * scale};
            scale /= 10;
            ++pos;
            any = true;
        }
        if (!any) return std::nullopt;
    }
    minutes offset{0};
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!readDigits(text, pos, 2, oh)) return std::nullopt;
        // The colon is optional, so "+0200" reads like "+02:00".
        if (pos < text.size() && text[pos] == ':') ++pos;
        if (!readDigits(text, pos, 2, om)) return std::nullopt;
        offset = minutes{sign * (oh * 60 + om)};
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    const auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
    // The offset is subtracted to reach UTC: 09:30:00+02:00 gives 07:30:00Z.
    return time_point_cast<SystemTime::duration>(local - offset + fraction);
}

}  // namespace brivel
