// The main of the test programs that bring no main of their own: it takes the locale of the
// environment (LANG, LC_ALL, LC_NUMERIC) as a desktop application does (Qt's start-up calls
// setlocale(LC_ALL, "") too), so that a run under a comma-decimal locale shows every number
// that is written or read through the C library's locale-dependent functions.

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
