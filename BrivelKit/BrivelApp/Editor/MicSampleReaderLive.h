#pragma once
// A microphone file as a coarse loudness envelope for the waveform lane and the
// silence detection: one value per 30 ms (100/3 per second of audio), each the
// loudest absolute sample of its bucket, decoded as mono float at the file's own
// rate (a long file in parts side by side). A file is decoded at most once per reader, on a worker, however many ask
// for it at once; results (an empty envelope for a file that cannot be read) are
// kept per file for the reader's life.
//
// samples() is called and answers on the GUI thread. A reader that goes stops its decodes
// and calls no one back.

#include "BrivelApp/AppCore/BackgroundJobs.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace brivel {

class MicSampleReaderLive : public QObject {
    Q_OBJECT

public:
    static constexpr double samplesPerSecond = 100.0 / 3;
    // Files at least twice this long are decoded in parts side by side.
    static constexpr double minimumPartSeconds = 60;
    using Envelope = std::vector<float>;
    using Done = std::function<void(const Envelope&)>;

    explicit MicSampleReaderLive(QObject* parent = nullptr) : QObject(parent) {}

    // `done` gets the envelope: at once when it is known, else when its decode ends.
    void samples(const std::filesystem::path& micURL, Done done);
    // How many decodes have started; for tests.
    int decodesStarted() const { return started; }

    // The envelope of a file, decoded now on the calling thread. Throws std::runtime_error
    // when the file cannot be opened or decoded at all. A stop ends the decode early.
    static Envelope readSamples(const std::filesystem::path& file, std::stop_token stop = {});

private:
    std::map<std::filesystem::path, Envelope> cache;
    std::map<std::filesystem::path, std::vector<Done>> inFlight;  // waiting callers per file
    int started = 0;
    // Last member: dropped first, which stops the decodes.
    std::map<std::filesystem::path, BackgroundJob> decodes;
};

}  // namespace brivel
