#include "Foundation/IdGenerator.h"
#include "Foundation/Json.h"
#include "Foundation/IsoDate.h"
#include "Foundation/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <regex>
#include <set>
#include <stdexcept>

namespace brivel {
namespace {

// Switches the process (C and C++) to a locale for the length of a scope.
class ScopedGlobalLocale {
public:
    explicit ScopedGlobalLocale(const char* name) : saved(std::locale()) {
        const char* c = std::setlocale(LC_ALL, nullptr);
        savedC = c ? c : "C";
        try {
            std::locale::global(std::locale(name));  // sets the C locale too
            active = true;
        } catch (const std::runtime_error&) {
        }
    }
    ~ScopedGlobalLocale() {
        std::locale::global(saved);
        std::setlocale(LC_ALL, savedC.c_str());
    }
    bool isActive() const { return active; }

private:
    std::locale saved;
    std::string savedC;
    bool active = false;
};

TEST(NumberFormat, IgnoresTheProcessLocale) {
    // A comma-decimal locale must not leak into texts. scripts/setup generates it;
    // without it this test would prove nothing, so it fails instead of passing.
    ScopedGlobalLocale russian("ru_RU.UTF-8");
    ASSERT_TRUE(russian.isActive()) << "the ru_RU.UTF-8 locale is missing: run scripts/setup";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(NumberFormat::fixed(10, 3), "10.000");
    EXPECT_EQ(NumberFormat::fixed(1.23456, 2), "1.23");
    EXPECT_EQ(NumberFormat::fixed(1234567.5, 1), "1234567.5");  // no digit grouping either
    EXPECT_EQ(NumberFormat::fixed(-0.5, 0), "-0");
    EXPECT_EQ(NumberFormat::fixed(std::numeric_limits<double>::quiet_NaN(), 1), "nan");
    EXPECT_EQ(NumberFormat::shortest(12.0), "12");
    EXPECT_EQ(NumberFormat::shortest(0.1), "0.1");
    EXPECT_EQ(NumberFormat::shortest(1234567.25), "1234567.25");

    // Reading back: a point is the only decimal separator, whatever the locale says.
    EXPECT_EQ(NumberFormat::parse("1.5"), 1.5);
    EXPECT_EQ(NumberFormat::parse(" -0.25\n"), -0.25);
    EXPECT_EQ(NumberFormat::parse("+2e3"), 2000.0);
    for (const char* refused : {"1,5", "", "1.5s", "inf", "nan", "1e999", "."})
        EXPECT_EQ(NumberFormat::parse(refused), std::nullopt) << refused;

    // JSON is written and read with a point too.
    const Json read = JsonReader::parse(R"({"speed":1.5,"zoom":[2.25,0.1]})");
    EXPECT_EQ(read["speed"].get<double>(), 1.5);
    EXPECT_EQ(read["zoom"][0].get<double>(), 2.25);
    EXPECT_EQ(JsonWriter::encode(read), R"({"speed":1.5,"zoom":[2.25,0.1]})");
}

TEST(IsoDate, FormatsUtcWholeSecondsAndParses) {
    using namespace std::chrono;
    const SystemTime t = sys_days{2026y / March / 1} + 9h + 30min + 5s + 750ms;
    EXPECT_EQ(IsoDate::format(t), "2026-03-01T09:30:05Z");
    EXPECT_EQ(IsoDate::format(SystemTime{} - 1s + 500ms), "1969-12-31T23:59:59Z");  // floors towards the past
    EXPECT_EQ(IsoDate::parse("2026-03-01T09:30:05Z"), floor<seconds>(t));
    EXPECT_EQ(IsoDate::parse("2026-03-01T10:30:05+01:00"), floor<seconds>(t));
    EXPECT_EQ(IsoDate::parse("2026-03-01T09:30:05.75Z"), t);
    for (const char* bad : {"", "2026-03-01", "2026-02-30T00:00:00Z", "2026-03-01T09:30:05", "2026-03-01T09:30:05Zx"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(IsoDate::parse(bad), std::nullopt);
    }
}

TEST(IdGenerator, MakesDistinctVersion4Uuids) {
    IdGeneratorLive ids;
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = ids.makeUuid();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(IdGenerator::lowercased("AB-CD"), "ab-cd");
}

}  // namespace
}  // namespace brivel
