#pragma once
// The microphone envelopes of the waveform lane and the silence detection
// (the playback engine's), for the GUI thread: a file is decoded at most once per reader, on a
// worker, however many ask for it at once; results (an empty envelope for a file that
// cannot be read) are kept per file for the reader's life.
//
// samples() is called and answers on the GUI thread. A reader that goes stops its decodes
// and calls no one back.

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "Playback/MicSampleReader.h"
#include "Playback/Playback.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace brivel {

class MicSampleReaderLive : public QObject {
    Q_OBJECT

public:
    static constexpr double samplesPerSecond = MicSampleReader::samplesPerSecond;
    using Envelope = MicSampleReader::Envelope;
    using Done = std::function<void(const Envelope&)>;

    // `playback`: what decodes the files.
    explicit MicSampleReaderLive(std::shared_ptr<Playback> playback, QObject* parent = nullptr)
        : QObject(parent), playback(std::move(playback)) {}

    // `done` gets the envelope: at once when it is known, else when its decode ends.
    void samples(const std::filesystem::path& micURL, Done done);
    // How many decodes have started; for tests.
    int decodesStarted() const { return started; }

private:
    const std::shared_ptr<Playback> playback;
    std::map<std::filesystem::path, Envelope> cache;
    std::map<std::filesystem::path, std::vector<Done>> inFlight;  // waiting callers per file
    int started = 0;
    // Last member: dropped first, which stops the decodes.
    std::map<std::filesystem::path, BackgroundJob> decodes;
};

}  // namespace brivel
