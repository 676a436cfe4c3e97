// Seeded mutations of a small real package (truncations, values of the wrong
// type, huge and negative numbers, special files, links out of the package,
// removed files, chunks of the wrong kind), each run through check, export and
// recover in processes of their own under a time limit, watched by the guard
// that notes every open beside the package. No run may hang or crash, nothing
// beside the package may be opened or changed, and a command that reports
// success must have something to show for it.

#include "BasePackage.h"
#include "ToolRun.h"

#include "Foundation/Json.h"
#include "Project/ProjectStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sys/stat.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using namespace test;
using std::chrono::seconds;

constexpr int mutationsPerBlock = 32;
// What one command may cost on the base package, whatever a mutation claims.
constexpr long peakKilobytesPerRun = 300 * 1024;
constexpr double secondsPerRun = 10;  // of processor time
constexpr int blocks = 8;

const char* const documents[] = {"project.json", "edit.json", "recording.json", "cursor.json", "transcript.json"};
const char* const chunks[] = {"screen.mp4", "screen-chunk-0001.mp4", "mic.m4a", "system-audio.m4a"};

// Values no real project holds, and values of every other type.
nlohmann::json strangeValue(std::mt19937& random) {
    const nlohmann::json values[] = {9.2e18, 2147483647, 2147483648.0, -2147483649.0, 1e308, -1e308, -1, 0, 1e-300,
                                     "", "x", nullptr, true, nlohmann::json::array(), nlohmann::json::object(),
                                     nlohmann::json::array({1, 2, 3})};
    return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
}

// Replaces one value anywhere in the document (a leaf or a whole object or
// array), or repeats an array's first entry `copies` times.
void mutateJson(nlohmann::json& document, int copies, std::mt19937& random) {
    std::vector<nlohmann::json*> nodes;
    const auto collect = [&](auto&& self, nlohmann::json& node) -> void {
        nodes.push_back(&node);
        if (node.is_object() || node.is_array())
            for (nlohmann::json& child : node) self(self, child);
    };
    collect(collect, document);
    if (nodes.size() > 1) nodes.erase(nodes.begin());  // keep the document an object most of the time
    nlohmann::json& target = *nodes[std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(random)];
    if (target.is_array() && !target.empty() && random() % 3 == 0) {
        const nlohmann::json entry = target.front();
        for (int i = 0; i < copies; ++i) target.push_back(entry);
    } else {
        target = strangeValue(random);
    }
}

template <class T, std::size_t N>
const T& pick(const T (&items)[N], std::mt19937& random) {
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

void rewrite(const fs::path& file, const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json document = nlohmann::json::parse(readAll(file));
    change(document);
    fs::remove(file);
    writeAll(file, document.dump());
}

// A claim far past what the package holds: a frame size, a length, a nesting
// depth or a count. Says what it claimed.
std::string claim(const Sandbox& box, std::mt19937& random) {
    const fs::path package = box.package;
    switch (random() % 4) {
        case 0: {
            const std::pair<int, int> sizes[] = {{7680, 4320}, {16000, 16000}, {16384, 2}, {2, 16384}};
            const auto [width, height] = pick(sizes, random);
            rewrite(package / "project.json", [&](nlohmann::json& m) {
                m["width"] = width;
                m["height"] = height;
            });
            return "frame size claimed as " + std::to_string(width) + "x" + std::to_string(height);
        }
        case 1: {
            const double seconds = pick({40000.0, 43000.0, 43199.0}, random);
            switch (random() % 3) {
                case 0:
                    rewrite(package / "project.json", [&](nlohmann::json& m) {
                        nlohmann::json& track = m["mediaTracks"][random() % m["mediaTracks"].size()];
                        track["chunks"][0]["sessionEnd"] = seconds;
                        track["chunks"][0]["mediaDuration"] = seconds;
                    });
                    return "a chunk claimed as " + std::to_string(seconds) + " s";
                case 1:
                    rewrite(package / "edit.json", [&](nlohmann::json& e) { e["segments"][0]["end"] = seconds; });
                    return "a segment to " + std::to_string(seconds) + " s";
                default:
                    rewrite(package / "project.json", [&](nlohmann::json& m) { m["durationSeconds"] = seconds; });
                    return "the take claimed as " + std::to_string(seconds) + " s";
            }
        }
        case 2: {
            const std::string name = pick(documents, random);
            const std::size_t depth = pick({9ul, 1000ul, 100000ul}, random);
            const std::string text = readAll(package / name);
            fs::remove(package / name);
            writeAll(package / name, "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + "," + text.substr(1));
            return name + " nested " + std::to_string(depth) + " deep";
        }
        default: {
            switch (random() % 3) {
                case 0:
                    // Edited hours of a two-second take.
                    rewrite(package / "edit.json", [](nlohmann::json& e) {
                        const nlohmann::json first = e["segments"][0];
                        for (int i = 0; i < 100000; ++i) e["segments"].push_back(first);
                    });
                    return "100,000 segments";
                case 1:
                    rewrite(package / "transcript.json", [](nlohmann::json& t) {
                        nlohmann::json words = nlohmann::json::array();
                        for (int i = 0; i < 50000; ++i)
                            words.push_back({{"start", 0.5 + i * 1e-6}, {"end", 0.5 + (i + 1) * 1e-6}, {"text", "w"}});
                        t["segments"][0]["words"] = words;
                    });
                    rewrite(package / "edit.json", [](nlohmann::json& e) { e["captionsEnabled"] = true; });
                    return "50,000 caption words";
                default:
                    rewrite(package / "cursor.json", [](nlohmann::json& c) {
                        for (int i = 0; i < 50000; ++i) c["events"].push_back({{"t", i * 1e-5}, {"x", 0.5}, {"y", 0.5}, {"type", "move"}});
                    });
                    return "50,000 cursor events";
            }
        }
    }
}

// Applies one seeded mutation to the package; says what it did.
std::string mutate(const Sandbox& box, std::mt19937& random) {
    const fs::path package = box.package;
    switch (random() % 11) {
        case 0: case 1: case 2: {
            const std::string name = pick(documents, random);
            nlohmann::json document = nlohmann::json::parse(readAll(package / name));
            const int edits = 1 + static_cast<int>(random() % 3);
            // Chunk lists of many entries; elsewhere a few, so that the edit stays short to export.
            const int copies = name == "project.json" || name == "recording.json" ? 20000 : 8;
            for (int i = 0; i < edits; ++i) mutateJson(document, copies, random);
            fs::remove(package / name);
            writeAll(package / name, document.dump());
            return "value in " + name;
        }
        case 3: {
            const std::string name = random() % 2 ? std::string(pick(documents, random)) : std::string(pick(chunks, random));
            const std::string bytes = readAll(package / name);
            const std::size_t length = bytes.empty() ? 0 : random() % bytes.size();
            writeAll(package / name, bytes.substr(0, length));
            return "truncated " + name + " to " + std::to_string(length);
        }
        case 4: {
            const std::string name = pick(chunks, random);
            std::string bytes = readAll(package / name);
            for (int i = 0; i < 16 && !bytes.empty(); ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
            writeAll(package / name, bytes);
            return "damaged bytes of " + name;
        }
        case 5: {
            const std::string name = random() % 2 ? std::string(pick(documents, random)) : std::string(pick(chunks, random));
            fs::remove(package / name);
            switch (random() % 3) {
                case 0: ::mkfifo((package / name).c_str(), 0644); return name + " as a FIFO";
                case 1: fs::create_symlink("/dev/zero", package / name); return name + " linked to /dev/zero";
                default: {
                    const char* bait = name.ends_with(".json") ? "bait.json" : name.ends_with(".mp4") ? "bait.mp4" : "bait.m4a";
                    fs::create_symlink(fs::path("..") / "outside" / bait, package / name);
                    return name + " linked out of the package";
                }
            }
        }
        case 6: {
            const std::string name = random() % 2 ? std::string(pick(documents, random)) : std::string(pick(chunks, random));
            fs::remove(package / name);
            return "removed " + name;
        }
        case 7: {
            // A chunk of the other kind under the name (sound as a screen chunk, a picture as sound).
            const std::string name = pick(chunks, random);
            const std::string other = name.ends_with(".mp4") ? "mic.m4a" : "screen.mp4";
            writeAll(package / name, readAll(package / other));
            return name + " holding " + other;
        }
        case 8: {
            fs::create_symlink(box.outside / "derived", package / "derived");
            return "derived linked out of the package";
        }
        default: return claim(box, random);
    }
}

// Every file beside the package with its content, to see that nothing changed there.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        contents[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? readAll(entry.path()) : "";
    return contents;
}

class MutatedPackage : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "brivel-mutated.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = new fs::path(pattern);
        base = new BasePackage(*root / "base");
        ASSERT_TRUE(base->ok) << "ffmpeg could not make the base media";
    }
    static void TearDownTestSuite() {
        delete base;
        std::error_code ignored;
        fs::remove_all(*root, ignored);
        delete root;
    }

    static fs::path* root;
    static BasePackage* base;
};
fs::path* MutatedPackage::root = nullptr;
BasePackage* MutatedPackage::base = nullptr;

TEST_P(MutatedPackage, NoCrashHangOutsideAccessOrSuccessOnNothing) {
    for (int i = 0; i < mutationsPerBlock; ++i) {
        const unsigned seed = static_cast<unsigned>(GetParam() * mutationsPerBlock + i);
        std::mt19937 random(seed);
        const Sandbox box(*root / ("seed-" + std::to_string(GetParam())), *base);
        const std::map<std::string, std::string> outsideBefore = contentsOf(box.outside);
        std::string what;
        const int count = 1 + static_cast<int>(random() % 2);
        for (int m = 0; m < count; ++m) {
            try {
                what += (what.empty() ? "" : ", ") + mutate(box, random);
            } catch (const std::exception&) {
                // The file a mutation wanted is already gone or special: leave it so.
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + what);
        const std::string package = box.package.string();

        const ToolRun check = box.run({"check", package}, seconds(15));
        const ToolRun exported = box.run({"export", package, box.output.string()}, seconds(40));
        const ToolRun recovered = box.run({"recover", box.recordings.string()}, seconds(15));
        for (const auto& [name, run] : {std::pair{"check", &check}, {"export", &exported}, {"recover", &recovered}}) {
            EXPECT_FALSE(run->timedOut) << name << " hung";
            EXPECT_EQ(run->signal, 0) << name << " crashed";
            EXPECT_TRUE(run->exitCode >= 0 && run->exitCode <= 2) << name << " exited " << run->exitCode;
            // Two seconds of 64x48 media cost the same whatever the documents claim.
            EXPECT_LE(run->peakKilobytes, peakKilobytesPerRun * sanitizerCost) << name;
            EXPECT_LT(run->cpuSeconds, secondsPerRun * sanitizerCost) << name;
        }
        EXPECT_EQ(box.outsideOpens(), "");
        EXPECT_EQ(contentsOf(box.outside), outsideBefore) << "something beside the package changed";

        // Success has something to show for it.
        if (check.exitCode == 0) {
            EXPECT_NO_THROW(ProjectStore().loadManifest(box.package)) << check.output;
        }
        if (exported.exitCode == 0) {
            EXPECT_GT(decodedFrames(box.output, "v"), 0) << "export succeeded without a picture";
        } else {
            EXPECT_FALSE(fs::exists(box.output)) << "a failed export left a file";
        }
        // A package recovery says it rebuilt has a manifest that reads (with no journal
        // left there is nothing to rebuild, and saying nothing is no success to check).
        if (recovered.exitCode == 0 && recovered.output.find("recovered " + package) != std::string::npos) {
            EXPECT_NO_THROW(ProjectStore().loadManifest(box.package)) << recovered.output;
        }
        if (HasFailure()) return;  // the first failing seed is the one to look at
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MutatedPackage, ::testing::Range(0, blocks),
                         [](const ::testing::TestParamInfo<int>& info) { return "block" + std::to_string(info.param); });

}  // namespace
}  // namespace brivel
