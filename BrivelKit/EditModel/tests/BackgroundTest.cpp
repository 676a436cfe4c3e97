/*
 * Checks BackgroundState's JSON form and BackgroundImageReference::resolve. The JSON cases pin the
 * exact encoded text, the handling of nulls and unknown keys, and the documents that throw
 * JsonDecodingError. The resolve cases run against a real package folder in a temporary directory,
 * with a symlink and a file outside the package. They check which references resolve to a local
 * path and which give nothing.
 */
#include "EditModel/BackgroundImageReference.h"
#include "EditModel/BackgroundState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace brivel {
namespace {

namespace fs = std::filesystem;

TEST(BackgroundState, GoldenJsonAndRoundTrip) {
    // Keys come out in alphabetical order, and only fields that are set are written. The initial
    // state has just its kind and a colour.
    EXPECT_EQ(JsonWriter::encode(BackgroundState::initial().toJson()), R"({"color":"#0f172a","type":"solid"})");

    const BackgroundState full{BackgroundType::image, "#000000", "#112233", "#445566", 135, 0.5,
                               "assets/backgrounds/sky.png"};
    const char* fullJson =
        R"({"blurAmount":0.5,"color":"#000000","gradientAngle":135,"gradientFrom":"#112233","gradientTo":"#445566",)"
        R"("imageUrl":"assets\/backgrounds\/sky.png","type":"image"})";
    EXPECT_EQ(JsonWriter::encode(full.toJson()), fullJson);
    EXPECT_EQ(BackgroundState::fromJson(JsonReader::parse(fullJson)), full);

    // Only the kind: every other field absent, and it writes back as the kind alone.
    // Nulls read as absent and unknown keys are dropped.
    const BackgroundState bare =
        BackgroundState::fromJson(JsonReader::parse(R"({"type":"gradient","color":null,"tint":"#fff"})"));
    // Every field but the kind is left as an empty optional.
    EXPECT_EQ(bare, (BackgroundState{BackgroundType::gradient, {}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(JsonWriter::encode(bare.toJson()), R"({"type":"gradient"})");
}

TEST(BackgroundState, DecodingRefusals) {
    struct Case { const char* name; const char* document; };
    // Only the type is required. A present field of the wrong JSON kind throws, while null reads
    // as absent.
    const Case cases[] = {
        {"no type", R"({"color":"#0f172a"})"},
        {"null type", R"({"type":null})"},
        {"unknown type", R"({"type":"video"})"},
        {"type not text", R"({"type":1})"},
        {"colour as number", R"({"type":"solid","color":255})"},
        {"angle as text", R"({"type":"gradient","gradientAngle":"90"})"},
        {"blur amount as bool", R"({"type":"blur","blurAmount":true})"},
        {"not an object", R"("solid")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(BackgroundState::fromJson(JsonReader::parse(c.document)), JsonDecodingError);
    }
}

// A package "P.brivelproj" in a temporary folder, with a file beside it.
class BackgroundImageReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix makes it unlikely that two runs share a folder.
        base = fs::temp_directory_path() / ("brivel-background-" + std::to_string(std::random_device{}()));
        fs::create_directories(base / "P.brivelproj" / "assets" / "backgrounds");
        // private.png lies beside the package, outside it; the symlink case tries to reach it.
        std::ofstream(base / "private.png") << "p";
        // canonical resolves any symlink in the temporary path. Expected paths built from base
        // then match resolved paths without a differing prefix.
        base = fs::canonical(base);
        package = base / "P.brivelproj";
    }
    // remove_all takes the package, the file and the symlink with it.
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    fs::path package;
};

TEST_F(BackgroundImageReferenceTest, ResolvesLocalFilesOnly) {
    // The link points back at base. assets/out/private.png therefore looks inside the package by
    // its text but is outside once the link is followed.
    fs::create_directory_symlink(base, package / "assets" / "out");
    // sky.png is never created, so a path inside the package resolves without the file existing.
    const fs::path sky = package / "assets" / "backgrounds" / "sky.png";
    struct Case { const char* name; std::optional<std::string> reference; std::optional<fs::path> expected; };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"blanks and line breaks", " \n\t \r\n", std::nullopt},
        {"inside the package", "assets/backgrounds/sky.png", sky},
        {"inside, with blanks around", "  assets/backgrounds/sky.png\n", sky},
        {"climbing out", "../other.png", std::nullopt},
        {"climbing out through a folder", "assets/../../other.png", std::nullopt},
        {"the package itself", ".", std::nullopt},
        {"out through a symlink", "assets/out/private.png", std::nullopt},
        {"absolute path, normalized", "/Users/u/x/../bg.png", fs::path("/Users/u/bg.png")},
        {"file URL", "file:///Users/u/my%20bg.png", fs::path("/Users/u/my bg.png")},
        {"file URL for localhost", "file://localhost/Users/u/./bg.png", fs::path("/Users/u/bg.png")},
        {"file URL, upper-case scheme", "FILE:///tmp/bg.png", fs::path("/tmp/bg.png")},
        {"file URL of another host", "file://fileserver/share/bg.png", std::nullopt},
        {"file URL with bad escape", "file:///tmp/%zz.png", std::nullopt},
        {"file URL with an escaped NUL", "file:///tmp/a%00.png", std::nullopt},
        {"web address", "https://example.com/bg.png", std::nullopt},
        {"plain web address", "http://127.0.0.1/bg.png", std::nullopt},
        {"data URL", "data:image/png;base64,iVBORw0KGgo=", std::nullopt},
        {"other scheme", "ftp://host/bg.png", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A relative path, trimmed of surrounding blanks, resolves only if it stays inside the
        // package and is not the package itself. Absolute paths and file URLs with an empty or
        // localhost host are normalized, and file URLs are also percent-decoded. Everything else
        // gives nothing, including escapes that fail or decode to NUL.
        EXPECT_EQ(BackgroundImageReference::resolve(c.reference, package), c.expected);
    }
}

TEST_F(BackgroundImageReferenceTest, ProjectDirectoryWithOrWithoutTrailingSlash) {
    const auto plain = BackgroundImageReference::resolve("assets/backgrounds/sky.png", package);
    // The package is passed as text here, once with a trailing slash.
    const auto slashed = BackgroundImageReference::resolve("assets/backgrounds/sky.png", package.string() + "/");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain, slashed);
}

}  // namespace
}  // namespace brivel
