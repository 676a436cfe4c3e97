#include "CaptureMessageText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QRegularExpression>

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

const std::pair<const char*, const char*> stopSentences[] = {
    {"Экран записан целиком.", "recording.stop.screenComplete"},
    {"Камера записана целиком.", "recording.stop.cameraComplete"},
    {"Звук записан целиком.", "recording.stop.soundComplete"},
};

const std::pair<const char*, const char*> trackLabels[] = {
    {"Экран", "recording.stop.screen"},
    {"Камера", "recording.stop.camera"},
    {"Звук", "recording.stop.sound"},
};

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

QString CaptureMessageText::stopWarning(const std::string& engineText) {
    const QString text = QString::fromStdString(engineText);
    if (russianInterface()) return text;
    static const QRegularExpression lost(QStringLiteral("^(.+?): часть записи потеряна или не сохранилась\\. "
                                                        "Проверьте фрагменты перед экспортом\\.\\s*"));
    static const QRegularExpression complete(QStringLiteral("^(.+?) записан(?:а|\\(а\\))? целиком\\.\\s*"));
    QStringList sentences;
    QString rest = text;
    while (!rest.isEmpty()) {
        if (const auto match = lost.match(rest); match.hasMatch()) {
            const QString label = lookup(trackLabels, match.captured(1));
            sentences << BrivelL10n::format(QStringLiteral("recording.stop.partLost"),
                                            {label.isEmpty() ? match.captured(1) : label});
            rest = rest.mid(match.capturedLength());
        } else if (const auto match = complete.match(rest); match.hasMatch()) {
            const QString known = lookup(stopSentences, match.captured(0).trimmed());
            sentences << (known.isEmpty() ? BrivelL10n::format(QStringLiteral("recording.stop.trackComplete"), {match.captured(1)})
                                          : known);
            rest = rest.mid(match.capturedLength());
        } else {
            sentences << rest;  // not one of ours: as it stands
            break;
        }
    }
    return sentences.join(u' ');
}

}  // namespace brivel
