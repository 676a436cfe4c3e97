/*
 * Turns the recorder's and the drawing tools' state into the pill's properties for QML, and passes
 * each button press on to the host's actions or, for pause, to the recorder. Every property but
 * the elapsed text notifies through changed, which relays the recorder's and the tools' signals. A
 * one-second precise timer re-reads the elapsed time and also emits changed. Recorder and tools
 * are held by QPointer, so each getter checks them and falls back to a default once either is
 * gone.
 */
#include "RecordingPillModel.h"

#include "RecorderViewModel.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"

#include <cmath>

namespace brivel {

RecordingPillModel::RecordingPillModel(RecorderViewModel& viewModel, RecordingToolsController& tools, Actions actions,
                                       QObject* parent)
    : QObject(parent), viewModel(&viewModel), tools(&tools), actions(std::move(actions)) {
    connect(&viewModel, &RecorderViewModel::changed, this, &RecordingPillModel::changed);
    connect(&viewModel, &RecorderViewModel::phaseChanged, this, &RecordingPillModel::changed);
    connect(&tools, &RecordingToolsController::changed, this, &RecordingPillModel::changed);
    ticker.setInterval(1000);
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, &RecordingPillModel::refreshElapsed);
    ticker.start();
    // Read at once, so the pill does not show 00:00 until the first tick a second later.
    refreshElapsed();
}

QString RecordingPillModel::formattedElapsed(double seconds) {
    // The cast truncates: 75.9 becomes 75, read as "01:15"; negative, NaN and infinite times
    // become 0.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingPillModel::toolSymbol(std::optional<RecordingTool> tool) {
    if (!tool) return QStringLiteral("pencil.tip.crop.circle");
    switch (*tool) {
    case RecordingTool::pen: return QStringLiteral("pencil.tip");
    case RecordingTool::marker: return QStringLiteral("highlighter");
    case RecordingTool::arrow: return QStringLiteral("arrow.up.right");
    case RecordingTool::rectangle: return QStringLiteral("rectangle");
    case RecordingTool::laser: return QStringLiteral("cursorarrow.rays");
    case RecordingTool::blurArea: return QStringLiteral("eye.slash");
    }
    // Reached only for a value outside the enumerators listed above.
    return QStringLiteral("pencil.tip.crop.circle");
}

QString RecordingPillModel::backgroundLabelKey(const std::optional<CameraBackgroundEffect>& effect) {
    if (!effect) return BrivelL10n::key("effects.none");
    // Any effect other than a blur is labelled as a colour.
    if (effect->asBlur()) return BrivelL10n::key("effects.blur");
    return BrivelL10n::key("effects.color");
}

bool RecordingPillModel::isPaused() const { return viewModel && viewModel->isPaused(); }

QString RecordingPillModel::pauseHelpKey() const {
    return isPaused() ? BrivelL10n::key("editor.resume") : BrivelL10n::key("editor.pause");
}

bool RecordingPillModel::showsToolsButton() const {
    // Both are needed: an onOpenTools action and a take that records the screen.
    return actions.onOpenTools && viewModel && viewModel->recordingMode() == RecordingMode::screen;
}

QString RecordingPillModel::toolSymbol() const { return toolSymbol(tools ? tools->activeTool() : std::nullopt); }

bool RecordingPillModel::isToolActive() const { return tools && tools->activeTool().has_value(); }

bool RecordingPillModel::showsToolsBadge() const {
    // The badge shows only while no tool is active, and only when something is drawn or hidden: 0
    // permanent marks plus 2 private elements shows it.
    if (!tools || !viewModel || tools->activeTool()) return false;
    return tools->store()->permanentCount() + viewModel->privateElementCount() > 0;
}

QString RecordingPillModel::backgroundLabelKey() const {
    return backgroundLabelKey(viewModel ? viewModel->cameraBackground() : std::nullopt);
}

QString RecordingPillModel::healthMessage() const {
    return viewModel ? viewModel->activeCaptureHealthMessage().value_or(QString()) : QString();
}

void RecordingPillModel::refreshElapsed() {
    // Without a recorder the time falls back to 0 rather than keeping the last reading.
    elapsedSeconds = viewModel ? viewModel->currentElapsed() : 0;
    emit elapsedChanged();
    // Drawn marks are counted by the tools' store, which announces nothing; the badge follows here.
    emit changed();
}

void RecordingPillModel::togglePause() {
    if (!viewModel) return;
    // Decided from the recorder's state now, not from what the pill last showed.
    if (viewModel->isPaused())
        viewModel->resumeRecording();
    else
        viewModel->pauseRecording();
}

}  // namespace brivel
