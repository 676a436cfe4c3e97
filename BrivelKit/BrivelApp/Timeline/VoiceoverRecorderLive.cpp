#include "VoiceoverRecorderLive.h"

#include "VoiceoverFileWriter.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/GuiThread.h"
#include "Foundation/FileLog.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace brivel {

// One take: the microphone's capture, the file, and the way back to the GUI thread. Lives on the
// worker.
class VoiceoverRecorderLive::Take : public QObject {
public:
    Take(VoiceoverRecorderLive* owner, std::shared_ptr<AudioCapture> microphone, std::filesystem::path file,
         double maxSeconds, Started started, Finished finished)
        : owner(owner), microphone(std::move(microphone)), file(std::move(file)),
          limit(static_cast<std::int64_t>(maxSeconds * VoiceoverFileWriter::sampleRate)), started(std::move(started)),
          finished(std::move(finished)) {}

    void begin() {
        try {
            writer = std::make_unique<VoiceoverFileWriter>(file);
        } catch (const VoiceoverWriteError& error) {
            FileLog::log(std::string("VoiceoverRecorderLive.record: ") + error.what());
            report(BrivelL10n::tr("voiceover.writeFailed"));
            return;
        }
        AudioCapture::Options options;
        options.sampleRate = VoiceoverFileWriter::sampleRate;
        try {
            // The blocks come on the capture's thread and are handed to this one. The capture is
            // stopped before the take goes, and what it queued before runs only while the take
            // is there (Qt drops the calls queued for an object deleted).
            microphone->start(
                options,
                [this](MediaSample sample) {
                    if (!sample.audio) return;
                    QMetaObject::invokeMethod(
                        this, [this, block = std::move(sample.audio)] { write(*block); }, Qt::QueuedConnection);
                },
                [this](const std::string& reason) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, reason] {
                            FileLog::log("VoiceoverRecorderLive: the microphone went away: " + reason);
                            end();
                        },
                        Qt::QueuedConnection);
                });
        } catch (const AudioCaptureError& error) {
            FileLog::log(std::string("VoiceoverRecorderLive.record: the microphone did not start: ") + error.what());
            writer.reset();
            const bool noMicrophone = error.kind == AudioCaptureError::Kind::notFound ||
                                      error.kind == AudioCaptureError::Kind::accessDenied;
            report(BrivelL10n::tr(noMicrophone ? "voiceover.permission" : "voiceover.failed"));
            return;
        }
        capturing = true;
        report(std::nullopt);
    }

    void end() {
        if (done) return;
        done = true;
        // Nothing arrives once the capture is stopped; what it queued before is dropped with the
        // take, as a take ends where it is stopped.
        if (std::exchange(capturing, false)) microphone->stop();
        double seconds = 0;
        if (writer) {
            seconds = double(writer->samplesWritten()) / VoiceoverFileWriter::sampleRate;
            try {
                writer->finish();
            } catch (const VoiceoverWriteError& error) {
                FileLog::log(std::string("VoiceoverRecorderLive.stop: ") + error.what());
                writeFailed = true;
            }
        }
        writer.reset();
        std::optional<QString> failure;
        if (writeFailed) failure = BrivelL10n::tr("voiceover.writeFailed");
        post([finished = finished, seconds, failure] {
            if (finished) finished(seconds, failure);
        });
    }

private:
    void write(const AudioBlock& block) {
        if (!writer || done || block.channels < 1) return;
        const std::int64_t count = std::min(block.frameCount(), limit - writer->samplesWritten());
        if (count > 0) {
            // Mono: the channels' average.
            samples.assign(static_cast<std::size_t>(count), 0.0f);
            const float share = 1.0f / static_cast<float>(block.channels);
            for (std::int64_t i = 0; i < count; ++i)
                for (int c = 0; c < block.channels; ++c)
                    samples[std::size_t(i)] += share * block.samples[std::size_t(i * block.channels + c)];
            try {
                writer->append(samples);
            } catch (const VoiceoverWriteError& error) {
                FileLog::log(std::string("VoiceoverRecorderLive: ") + error.what());
                writeFailed = true;
                end();
                return;
            }
            owner->recorded.store(double(writer->samplesWritten()) / VoiceoverFileWriter::sampleRate);
        }
        if (writer->samplesWritten() >= limit) end();
    }

    void report(std::optional<QString> failure) {
        if (failure) done = true;
        post([started = started, failure] {
            if (started) started(failure);
        });
    }

    // Runs `action` on the GUI thread, unless the recorder is gone.
    void post(std::function<void()> action) {
        GuiThread::post([target = QPointer<VoiceoverRecorderLive>(owner), action = std::move(action)] {
            if (target) action();
        });
    }

    VoiceoverRecorderLive* owner;
    const std::shared_ptr<AudioCapture> microphone;
    std::filesystem::path file;
    std::int64_t limit;
    Started started;
    Finished finished;
    std::unique_ptr<VoiceoverFileWriter> writer;
    bool capturing = false;  // the microphone was started and not stopped yet
    std::vector<float> samples;
    bool done = false;
    bool writeFailed = false;  // a part of the take did not reach the file
};

VoiceoverRecorderLive::VoiceoverRecorderLive(std::shared_ptr<AudioCapture> input, QObject* parent)
    : QObject(parent), microphone(std::move(input)) {
    worker.setObjectName(QStringLiteral("voiceover.recorder"));
    worker.start();
}

VoiceoverRecorderLive::~VoiceoverRecorderLive() {
    // A take under way is closed before the recorder goes, so its file is complete.
    if (take)
        QMetaObject::invokeMethod(
            take,
            [t = take] {
                t->end();
                delete t;
            },
            Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

// The capture answers as a take starts: without a microphone the start fails with the sentence
// that says so, and asking the sound server here would hold the GUI thread.
bool VoiceoverRecorderLive::inputAvailable() const { return static_cast<bool>(microphone); }

void VoiceoverRecorderLive::record(const std::filesystem::path& file, double maxSeconds, Started started,
                                   Finished finished) {
    stop();
    if (take) take->deleteLater();
    recorded.store(0);
    take = new Take(this, microphone, file, maxSeconds, std::move(started), std::move(finished));
    take->moveToThread(&worker);
    QMetaObject::invokeMethod(take, [t = take] { t->begin(); }, Qt::QueuedConnection);
}

void VoiceoverRecorderLive::stop() {
    if (!take) return;
    QMetaObject::invokeMethod(take, [t = take] { t->end(); }, Qt::QueuedConnection);
}

}  // namespace brivel
