#pragma once
// The voice-over sheet: records a narration for one span of the recording (source
// seconds) into the package's "voiceovers/" folder, for at most as long as the span
// plays in the edit (a 2x segment's 8 s play 4 s), and on Save puts it over that span
// of the microphone track as one edit at edited speed: the narration plays at its own
// pace while the picture under it runs at the segment's. A take too short to save
// (0.05 s or less) and a take not saved when the sheet goes are deleted, so nothing
// is left behind in the folder.
//
// GUI thread only; the editor model and the recorder must outlive it.

#include "VoiceoverRecorder.h"

#include "BrivelApp/Editor/EditorViewModel.h"
#include "EditModel/TimeRange.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brivel {

class VoiceoverViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor window for one span")
    Q_PROPERTY(bool recording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool starting READ isStarting NOTIFY changed)
    Q_PROPERTY(bool ready READ isReady NOTIFY changed)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(double duration READ duration CONSTANT)
    Q_PROPERTY(QString readout READ readout NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    static constexpr double minimumSeconds = 0.05;
    using IdSource = std::function<std::string()>;

    VoiceoverViewModel(EditorViewModel& editor, VoiceoverRecorder& recorder, TimeRange range, IdSource ids = {},
                       int tickMs = 100, QObject* parent = nullptr);
    ~VoiceoverViewModel() override;

    bool isRecording() const { return recording; }
    bool isStarting() const { return starting; }
    bool isReady() const { return ready; }
    bool isSaved() const { return saved; }
    double elapsed() const { return seconds; }
    // How long the span plays in the edit as the sheet opened: the longest take.
    double duration() const { return length; }
    // "%.1f / %.1f s", without a locale.
    QString readout() const;
    QString error() const { return failure; }
    // The take's file (absolute), while there is one.
    const std::optional<std::filesystem::path>& file() const { return takeFile; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The sheet went away (closed by any means): a take under way stops, an unsaved one is deleted.
    Q_INVOKABLE void dismissed();

signals:
    void changed();
    // The sheet should close (after Save or Cancel).
    void closeRequested();

private:
    void taskStarted(std::optional<QString> failureText, const std::filesystem::path& file,
                     const std::string& relative);
    void taskFinished(double recorded, std::optional<QString> failureText);
    void removeTake();

    EditorViewModel& editor;
    VoiceoverRecorder& recorder;
    const TimeRange range;
    const double length;
    IdSource ids;
    QTimer ticker;

    bool recording = false;
    bool starting = false;
    bool active = true;
    bool ready = false;
    bool saved = false;
    double seconds = 0;
    QString failure;
    std::optional<std::filesystem::path> takeFile;
    std::optional<std::string> relativeFile;
};

}  // namespace brivel
