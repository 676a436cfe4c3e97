/*
 * Checks the JSON form of StoredTokens: keys come sorted, and the expiry is written as seconds
 * from a reference 978,307,200 s after the Unix epoch, so 1,500 ms past it becomes 1.5. The form
 * round-trips, and a missing email or a string expiry is refused.
 */
#include "CloudUpload/StoredTokens.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

TEST(StoredTokensTest, StoredFormIsTheFourMembersWithASecondsCount) {
    const StoredTokens tokens{"a", "r", QDateTime::fromMSecsSinceEpoch(978'307'200'000 + 1'500, Qt::UTC), "e"};
    EXPECT_EQ(tokens.toJson(), R"({"access":"a","email":"e","expiryDate":1.5,"refresh":"r"})");
    EXPECT_EQ(StoredTokens::fromJson(tokens.toJson()), tokens);
    EXPECT_FALSE(StoredTokens::fromJson(R"({"access":"a","expiryDate":1.5,"refresh":"r"})"));
    EXPECT_FALSE(StoredTokens::fromJson(R"({"access":"a","email":"e","expiryDate":"1.5","refresh":"r"})"));
}

}  // namespace
}  // namespace brivel
