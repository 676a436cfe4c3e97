#pragma once
// Sound and command helpers of the export tests: tone files made by the ffmpeg
// command, levels of decoded samples, ffprobe's JSON, and a GUI application for
// text layout.

#include "Foundation/NumberFormat.h"
#include "Foundation/Json.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brivel::test {

// Output of a shell command (stderr dropped).
inline std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    return text;
}

inline Json probe(const std::filesystem::path& file, const std::string& entries) {
    return Json::parse(commandOutput("ffprobe -v error " + entries + " -of json '" + file.string() + "'"), nullptr,
                       false);
}

// An AAC M4A of a sine tone: `seconds` long, starting `phaseSeconds` into the tone, so
// consecutive pieces of one tone continue its phase. Mono 48 kHz as the recorder writes.
inline void writeTone(const std::filesystem::path& file, double frequency, double seconds, double phaseSeconds = 0,
                      double amplitude = 0.5) {
    std::filesystem::create_directories(file.parent_path());
    const std::string command = "ffmpeg -v error -y -f lavfi -i 'aevalsrc=" + NumberFormat::shortest(amplitude) +
                                "*sin(2*PI*" + NumberFormat::shortest(frequency) + "*(t+" +
                                NumberFormat::shortest(phaseSeconds) + ")):s=48000:c=mono' -t " +
                                NumberFormat::shortest(seconds) + " -c:a aac -b:a 128k '" +
                                file.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not write " + file.string());
}

// Root mean square of interleaved stereo samples over frames [from, to).
inline double rms(const std::vector<float>& samples, std::int64_t from, std::int64_t to) {
    double sum = 0;
    std::int64_t count = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0) * 2;
         i < std::min<std::int64_t>(to * 2, static_cast<std::int64_t>(samples.size())); ++i, ++count)
        sum += double(samples[static_cast<std::size_t>(i)]) * samples[static_cast<std::size_t>(i)];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// Text layout needs a GUI application; tests share one on the offscreen platform.
inline void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "RenderEngineTests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(argc, argv);
}

}  // namespace brivel::test
