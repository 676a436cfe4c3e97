#include "VoiceoverRecorderLive.h"

#include "VoiceoverFileWriter.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/GuiThread.h"
#include "Foundation/FileLog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>

#include <vector>

namespace brivel {

// One take: the audio source, the file, and the way back to the GUI thread. Lives on the worker.
class VoiceoverRecorderLive::Take : public QObject {
public:
    Take(VoiceoverRecorderLive* owner, std::filesystem::path file, double maxSeconds, Started started,
         Finished finished)
        : owner(owner), file(std::move(file)),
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
        QAudioFormat format;
        format.setSampleRate(VoiceoverFileWriter::sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        source->setBufferSize(VoiceoverFileWriter::sampleRate / 5 * 2);  // 0.2 s
        input = source->start();
        if (!input || source->error() != QAudio::NoError) {
            FileLog::log("VoiceoverRecorderLive.record: the audio input did not start");
            writer.reset();
            report(BrivelL10n::tr("voiceover.failed"));
            return;
        }
        connect(input, &QIODevice::readyRead, this, &Take::read);
        report(std::nullopt);
    }

    void end() {
        if (done) return;
        done = true;
        if (source) {
            read();
            source->stop();
        }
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
        source.reset();
        std::optional<QString> failure;
        if (writeFailed) failure = BrivelL10n::tr("voiceover.writeFailed");
        post([finished = finished, seconds, failure] {
            if (finished) finished(seconds, failure);
        });
    }

private:
    void read() {
        if (!input || !writer || done) return;
        const QByteArray bytes = input->readAll();
        const auto* data = reinterpret_cast<const std::int16_t*>(bytes.constData());
        std::int64_t count = bytes.size() / 2;
        count = std::min(count, limit - writer->samplesWritten());
        if (count > 0) {
            samples.resize(static_cast<std::size_t>(count));
            for (std::int64_t i = 0; i < count; ++i) samples[std::size_t(i)] = data[i] / 32768.0f;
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
    std::filesystem::path file;
    std::int64_t limit;
    Started started;
    Finished finished;
    std::unique_ptr<VoiceoverFileWriter> writer;
    std::unique_ptr<QAudioSource> source;
    QIODevice* input = nullptr;
    std::vector<float> samples;
    bool done = false;
    bool writeFailed = false;  // a part of the take did not reach the file
};

VoiceoverRecorderLive::VoiceoverRecorderLive(QObject* parent) : QObject(parent) {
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

bool VoiceoverRecorderLive::inputAvailable() const { return !QMediaDevices::defaultAudioInput().isNull(); }

void VoiceoverRecorderLive::record(const std::filesystem::path& file, double maxSeconds, Started started,
                                   Finished finished) {
    stop();
    if (take) take->deleteLater();
    recorded.store(0);
    take = new Take(this, file, maxSeconds, std::move(started), std::move(finished));
    take->moveToThread(&worker);
    QMetaObject::invokeMethod(take, [t = take] { t->begin(); }, Qt::QueuedConnection);
}

void VoiceoverRecorderLive::stop() {
    if (!take) return;
    QMetaObject::invokeMethod(take, [t = take] { t->end(); }, Qt::QueuedConnection);
}

}  // namespace brivel
