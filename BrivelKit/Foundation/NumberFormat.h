#pragma once
// Numbers written for machines (FFmpeg arguments, JSON, file names, log fields) and read back
// from them, independent of the process locale: printf's "%.3f" under a Russian or German locale
// writes "10,000", and strtod stops at the point of "1.5". The application's Qt start-up adopts
// the desktop's locale, so every such text goes through here, never through printf,
// std::to_string(double), strtod or a stream.

#include <optional>
#include <string>
#include <string_view>

namespace brivel {

struct NumberFormat {
    // Like "%.<digits>f" in the C locale: fixed(1.23456, 3) == "1.235"; non-finite gives "nan", "inf", "-inf".
    static std::string fixed(double value, int digits);
    // The shortest text that reads back to the same double ("12", "0.1").
    static std::string shortest(double value);
    // A decimal number with a point, as written above ("1.5", "-2", "1e3", surrounding blanks
    // allowed); no value for anything else, including "1,5", "inf" and trailing text.
    static std::optional<double> parse(std::string_view text);
};

}  // namespace brivel
