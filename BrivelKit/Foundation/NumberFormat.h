#pragma once
// Numbers in logs and texts, independent of the process locale
// (printf's "%.3f" under a Russian locale would write "10,000").

#include <string>

namespace brivel {

struct NumberFormat {
    // Like "%.<digits>f" in the C locale: fixed(1.23456, 3) == "1.235"; non-finite gives "nan", "inf", "-inf".
    static std::string fixed(double value, int digits);
    // The shortest text that reads back to the same double ("12", "0.1").
    static std::string shortest(double value);
};

}  // namespace brivel
