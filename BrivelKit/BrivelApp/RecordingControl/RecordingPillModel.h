#pragma once
// The state of one recording control pill, the small dark capsule that controls a running take
// while the main window is hidden: elapsed time, pause or resume, the drawing tools, stop,
// restart, delete, the camera background and the health warning. The pill only shows state and
// calls back; what stop, delete, restart, the tools menu and the background picker do belongs to
// its host (CameraPreviewWindowController). Pause and resume go straight to the recorder.
//
// Texts are given as keys; the QML looks them up so that they follow the interface language.
//
// Main thread. The elapsed time is read from the recorder when the pill is made and once a second
// (refreshElapsed()); everything else follows the recorder's and the tools' change signals.

#include "EditModel/CameraBackgroundEffect.h"

#include "RecorderViewModel.h"

#include "BrivelApp/PrivacyDrawing/RecordingTool.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace brivel {

class RecordingPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The camera bubble makes its pills.")
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY changed)
    Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY changed)
    Q_PROPERTY(QString pauseHelpKey READ pauseHelpKey NOTIFY changed)
    Q_PROPERTY(bool showsToolsButton READ showsToolsButton NOTIFY changed)
    Q_PROPERTY(QString toolSymbol READ toolSymbol NOTIFY changed)
    Q_PROPERTY(bool isToolActive READ isToolActive NOTIFY changed)
    Q_PROPERTY(bool showsToolsBadge READ showsToolsBadge NOTIFY changed)
    Q_PROPERTY(bool showsBackgroundButton READ showsBackgroundButton CONSTANT)
    Q_PROPERTY(QString backgroundLabelKey READ backgroundLabelKey NOTIFY changed)
    Q_PROPERTY(QString healthMessage READ healthMessage NOTIFY changed)

public:
    using Action = std::function<void()>;
    struct Actions {
        Action onStop;
        Action onCancel;
        Action onRestart;
        Action onOpenTools;             // none: no tools button
        Action onOpenBackgroundPicker;  // none: no camera-background button
    };

    RecordingPillModel(RecorderViewModel& viewModel, RecordingToolsController& tools, Actions actions,
                       QObject* parent = nullptr);

    // "%02d:%02d" of whole minutes and seconds; minutes are not wrapped at 60 (75:03), and a
    // negative or non-number time reads 00:00.
    static QString formattedElapsed(double seconds);
    // The symbol shown for the active drawing tool; none: the closed-tools symbol.
    static QString toolSymbol(std::optional<RecordingTool> tool);
    // "effects.none", "effects.blur" or "effects.color".
    static QString backgroundLabelKey(const std::optional<CameraBackgroundEffect>& effect);

    double elapsed() const { return elapsedSeconds; }
    QString elapsedText() const { return formattedElapsed(elapsedSeconds); }
    bool isPaused() const;
    QString pauseSymbol() const { return isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"); }
    QString pauseHelpKey() const;
    bool showsToolsButton() const;
    QString toolSymbol() const;
    bool isToolActive() const;
    bool showsToolsBadge() const;
    bool showsBackgroundButton() const { return bool(actions.onOpenBackgroundPicker); }
    QString backgroundLabelKey() const;
    QString healthMessage() const;

    // Reads the take's recorded time from the recorder (0 without a take).
    Q_INVOKABLE void refreshElapsed();
    // Pauses a running take, or resumes a paused one, as the recorder reports it now.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop() { call(actions.onStop); }
    Q_INVOKABLE void cancel() { call(actions.onCancel); }
    Q_INVOKABLE void restart() { call(actions.onRestart); }
    Q_INVOKABLE void openTools() { call(actions.onOpenTools); }
    Q_INVOKABLE void openBackgroundPicker() { call(actions.onOpenBackgroundPicker); }

signals:
    void changed();
    void elapsedChanged();

private:
    static void call(const Action& action) {
        if (action) action();
    }

    QPointer<RecorderViewModel> viewModel;
    QPointer<RecordingToolsController> tools;
    const Actions actions;
    double elapsedSeconds = 0;
    QTimer ticker;  // once a second, also while a menu is open
};

}  // namespace brivel
