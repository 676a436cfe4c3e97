#pragma once
// Voice-overs from the default audio input through Qt Multimedia's QAudioSource,
// 48 kHz mono, captured, encoded and written on a worker thread of its own.

#include "VoiceoverRecorder.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace brivel {

class VoiceoverRecorderLive final : public QObject, public VoiceoverRecorder {
    Q_OBJECT

public:
    explicit VoiceoverRecorderLive(QObject* parent = nullptr);
    ~VoiceoverRecorderLive() override;

    bool inputAvailable() const override;
    void record(const std::filesystem::path& file, double maxSeconds, Started started, Finished finished) override;
    double currentTime() const override { return recorded.load(); }
    void stop() override;

private:
    class Take;
    QThread worker;
    Take* take = nullptr;  // lives on the worker thread
    std::atomic<double> recorded = 0;
};

}  // namespace brivel
