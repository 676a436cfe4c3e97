#include "CaptureMessageText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <utility>

namespace brivel {
namespace {

bool russianInterface() { return BrivelL10n::currentLocale() == u"ru"; }

// The engine's names of its tracks and devices, and their keys.
const std::pair<const char*, const char*> devices[] = {
    {"камера", "recording.device.camera"},
    {"экран", "recording.device.screen"},
    {"микрофон", "recording.device.microphone"},
};

const std::pair<const char*, const char*> deviceReasons[] = {
    {"не удалось открыть устройство", "recording.device.cannotOpen"},
    {"нельзя открыть устройство", "recording.device.cannotOpen"},
    {"устройство не найдено", "recording.device.notFound"},
    {"нет видеокадров", "recording.device.noFrames"},
    {"нет аудиосигнала", "recording.device.noSound"},
    {"нет доступных дисплеев", "recording.device.noDisplays"},
    {"запись остановлена", "recording.device.stopped"},
    {"старт не удался", "recording.device.startFailed"},
};

// The take's track files: the name of each in a warning, and its sentence when it was recorded in full.
struct TrackWords {
    const char* file;
    const char* label;
    const char* complete;
};
const TrackWords trackWords[] = {
    {"screen.mp4", "recording.stop.screen", "recording.stop.screenComplete"},
    {"camera.mp4", "recording.stop.camera", "recording.stop.cameraComplete"},
    {"mic.m4a", "recording.stop.sound", "recording.stop.soundComplete"},
};

const TrackWords* wordsFor(const std::string& file) {
    for (const TrackWords& words : trackWords)
        if (file == words.file) return &words;
    return nullptr;
}

template <std::size_t N>
QString lookup(const std::pair<const char*, const char*> (&table)[N], const QString& text) {
    for (const auto& [engine, key] : table)
        if (text == QString::fromUtf8(engine)) return BrivelL10n::tr(QString::fromLatin1(key));
    return {};
}

}  // namespace

QString CaptureMessageText::deviceFailure(const std::string& engineText) {
    const QString text = QString::fromStdString(engineText);
    if (russianInterface()) return text;
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    const QString device = lookup(devices, colon < 0 ? text : text.left(colon));
    if (device.isEmpty()) return text;
    if (colon < 0) return device;
    const QString detail = text.mid(colon + 2);
    const QString reason = lookup(deviceReasons, detail);
    return device + QStringLiteral(": ") + (reason.isEmpty() ? detail : reason);
}

QString CaptureMessageText::stopWarning(const RecordingStopVerdict& verdict) {
    QStringList sentences;
    for (const std::string& file : verdict.failedTracks) {
        const TrackWords* words = wordsFor(file);
        sentences << BrivelL10n::format(QStringLiteral("recording.stop.partLost"),
                                        {words ? BrivelL10n::tr(QString::fromLatin1(words->label)) : QString::fromStdString(file)});
    }
    for (const std::string& file : verdict.succeededTracks) {
        const TrackWords* words = wordsFor(file);
        sentences << (words ? BrivelL10n::tr(QString::fromLatin1(words->complete))
                            : BrivelL10n::format(QStringLiteral("recording.stop.trackComplete"), {QString::fromStdString(file)}));
    }
    return sentences.join(u' ');
}

}  // namespace brivel
