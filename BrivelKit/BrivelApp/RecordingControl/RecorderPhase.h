#pragma once
// The recorder's phase: idle, preparing a take, recording since a moment, or
// stopped by an error whose text the user sees.

#include <QDateTime>
#include <QString>

namespace brivel {

struct RecorderPhase {
    enum class Kind { idle, preparing, recording, error };

    Kind kind = Kind::idle;
    QDateTime startedAt;  // recording only
    QString message;      // error only

    static RecorderPhase idle() { return {}; }
    static RecorderPhase preparing() { return {Kind::preparing, {}, {}}; }
    static RecorderPhase recording(QDateTime startedAt) { return {Kind::recording, std::move(startedAt), {}}; }
    static RecorderPhase error(QString message) { return {Kind::error, {}, std::move(message)}; }

    bool isRecording() const { return kind == Kind::recording; }
    bool operator==(const RecorderPhase&) const = default;
};

// Why the last start failed: the screen permission (which the launcher can send the user to grant), or anything else.
enum class RecordingErrorKind { permission, other };

// The row of the launcher's settings list that is unfolded.
enum class LauncherSettingsSection { screen, camera, microphone, background };

}  // namespace brivel
