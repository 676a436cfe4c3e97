/*
 * Turns the capture engine's English messages into interface-language text through fixed lookup
 * tables. `deviceFailure` splits an engine text such as "camera: no video frames" at its first ":
 * " and looks up the device and the reason separately, falling back to generic failure texts.
 * `stopWarning` builds one sentence per track from a stop verdict, naming known track files by
 * their translated label and others by their raw file name. Every match is an exact comparison, so
 * any engine wording not in the tables goes to the fallbacks.
 */
#include "CaptureMessageText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FailureMessage.h"

#include <utility>

namespace brivel {
namespace {

// The engine's names of its tracks and devices, and their keys.
const std::pair<const char*, const char*> devices[] = {
    {"camera", "recording.device.camera"},
    {"screen", "recording.device.screen"},
    {"microphone", "recording.device.microphone"},
};

// The reasons the engine puts after "device: ", each paired with its translation key; a reason
// matches only as the whole remaining text.
const std::pair<const char*, const char*> deviceReasons[] = {
    {"cannot open the device", "recording.device.cannotOpen"},
    {"device not found", "recording.device.notFound"},
    {"no video frames", "recording.device.noFrames"},
    {"no audio signal", "recording.device.noSound"},
    {"no displays available", "recording.device.noDisplays"},
    {"recording stopped", "recording.device.stopped"},
    {"start failed", "recording.device.startFailed"},
};

// The take's track files: the name of each in a warning, and its sentence when it was recorded in full.
struct TrackWords {
    // The file name exactly as the verdict lists it.
    const char* file;
    // Key of the track's name, filled into the lost-track sentence.
    const char* label;
    // Key of the whole sentence shown when this track was recorded in full.
    const char* complete;
};
const TrackWords trackWords[] = {
    {"screen.mp4", "recording.stop.screen", "recording.stop.screenComplete"},
    {"camera.mp4", "recording.stop.camera", "recording.stop.cameraComplete"},
    {"mic.m4a", "recording.stop.sound", "recording.stop.soundComplete"},
};

// A linear search by exact file name; it returns null for an unlisted file, and callers then show
// the raw file name instead.
const TrackWords* wordsFor(const std::string& file) {
    for (const TrackWords& words : trackWords)
        if (file == words.file) return &words;
    return nullptr;
}

// Compares `text` with each engine string (read as UTF-8) and translates the key of the first
// match; an empty QString means no entry matched.
template <std::size_t N>
QString lookup(const std::pair<const char*, const char*> (&table)[N], const QString& text) {
    for (const auto& [engine, key] : table)
        if (text == QString::fromUtf8(engine)) return BrivelL10n::tr(QString::fromLatin1(key));
    return {};
}

}  // namespace

// Traces: "camera: no video frames" gives colon 6, device "camera" and reason "no video frames",
// both translated. A bare "camera" (no colon) yields just the device name. "camera: some library
// detail" keeps the device and uses the generic failed text for the reason. "usb: x" has no known
// device, so the whole result is the generic device failure.
QString CaptureMessageText::deviceFailure(const std::string& engineText) {
    const QString text = QString::fromStdString(engineText);
    // indexOf finds the first ": ", so a reason that itself contains ": " stays whole and will not
    // match any table entry.
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    const QString device = lookup(devices, colon < 0 ? text : text.left(colon));
    if (device.isEmpty()) return FailureMessage::reason(FailureKind::deviceFailed);
    if (colon < 0) return device;
    // The + 2 skips the colon and the space after it.
    const QString reason = lookup(deviceReasons, text.mid(colon + 2));
    return device + QStringLiteral(": ") + (reason.isEmpty() ? BrivelL10n::tr(QStringLiteral("recording.device.failed")) : reason);
}

QString CaptureMessageText::stopWarning(const RecordingStopVerdict& verdict) {
    QStringList sentences;
    // Lost tracks come first, in verdict order, before any complete ones.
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
    // Sentences are joined with single spaces; a verdict with no tracks gives an empty string.
    return sentences.join(u' ');
}

}  // namespace brivel
