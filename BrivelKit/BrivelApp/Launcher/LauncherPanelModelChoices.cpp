// The launcher's choices as the record page shows them: mode, quality,
// canvas, tracks and devices, self view and background, each written through
// the recorder so that its rules and storage apply; and the preview stage.
#include "LauncherPanelModel.h"

#include "LauncherWindowLayout.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <algorithm>

namespace brivel {
namespace {

QString text(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QString presetLabel(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::p720: return QStringLiteral("720p");
    case QualityPreset::p1080: return QStringLiteral("1080p");
    case QualityPreset::p4k: return QStringLiteral("4K");
    case QualityPreset::native: return text("launcher.native");
    }
    return {};
}

QVariantMap option(const QString& value, const QString& label) { return {{"value", value}, {"label", label}}; }

}  // namespace

// MARK: choices

void LauncherPanelModel::setCameraOnly(bool value) {
    // Unchecking camera only always selects screen mode, whatever the mode was before.
    recorder.setRecordingMode(value ? RecordingMode::cameraOnly : RecordingMode::screen);
}

// The preset's raw JSON text, the same text setPreset parses back.
QString LauncherPanelModel::preset() const { return qs(std::string(JsonCoding<QualityPreset>::rawText(recorder.preset()))); }

void LauncherPanelModel::setPreset(const QString& raw) {
    // Text that names no preset is ignored and the recorder keeps its preset.
    if (auto value = JsonCoding<QualityPreset>::fromRawText(raw.toStdString())) recorder.setPreset(*value);
}

// The quick menu offers 720p, 1080p and 4K in that order; camera only drops 4K, leaving two
// entries.
QVariantList LauncherPanelModel::qualityOptions() const {
    QVariantList list;
    for (QualityPreset p : {QualityPreset::p720, QualityPreset::p1080, QualityPreset::p4k}) {
        if (cameraOnly() && p == QualityPreset::p4k) continue;
        list.append(option(qs(std::string(JsonCoding<QualityPreset>::rawText(p))), presetLabel(p)));
    }
    return list;
}

// The advanced menu follows the order of allQualityPresets; camera only drops both 4K and native,
// so neither is offered for a camera take.
QVariantList LauncherPanelModel::advancedQualityOptions() const {
    QVariantList list;
    for (QualityPreset p : allQualityPresets) {
        if (cameraOnly() && (p == QualityPreset::p4k || p == QualityPreset::native)) continue;
        list.append(option(qs(std::string(JsonCoding<QualityPreset>::rawText(p))), presetLabel(p)));
    }
    return list;
}

QString LauncherPanelModel::canvasFormat() const {
    switch (recorder.cameraCanvasFormat()) {
    case CameraCanvasFormat::landscape: return QStringLiteral("landscape");
    case CameraCanvasFormat::portrait: return QStringLiteral("portrait");
    case CameraCanvasFormat::square: return QStringLiteral("square");
    }
    return QStringLiteral("landscape");
}

// At most one comparison matches; any other text leaves the canvas as it is.
void LauncherPanelModel::setCanvasFormat(const QString& raw) {
    if (raw == QLatin1String("landscape")) recorder.setCameraCanvasFormat(CameraCanvasFormat::landscape);
    if (raw == QLatin1String("portrait")) recorder.setCameraCanvasFormat(CameraCanvasFormat::portrait);
    if (raw == QLatin1String("square")) recorder.setCameraCanvasFormat(CameraCanvasFormat::square);
}

// In camera-only mode cameraSwitchOn reads true whatever cameraEnabled holds, so the write is
// refused and changed() makes the bound switch read the value again.
void LauncherPanelModel::setCameraSwitchOn(bool value) {
    if (cameraOnly()) {
        emit changed();  // a camera-only take always uses the camera: the switch springs back
        return;
    }
    recorder.setCameraEnabled(value);
}

// 0 means no effect, 1 a blur of any strength, 2 any other effect.
int LauncherPanelModel::backgroundChoice() const {
    const auto effect = recorder.cameraBackground();
    if (!effect) return 0;
    return effect->asBlur() ? 1 : 2;
}

// Other numbers are ignored. Picking 1 or 2 always writes the fixed blur strength or colour,
// replacing whatever effect was set before.
void LauncherPanelModel::setBackgroundChoice(int choice) {
    if (choice == 0) recorder.setCameraBackground(std::nullopt);
    if (choice == 1) recorder.setCameraBackground(CameraBackgroundEffect::blur(0.7));
    if (choice == 2) recorder.setCameraBackground(CameraBackgroundEffect::color("#1A1A2E"));
}

QString LauncherPanelModel::launcherShape() const {
    return qs(std::string(JsonCoding<LauncherSelfViewShape>::rawText(recorder.launcherShape())));
}

void LauncherPanelModel::setLauncherShape(const QString& raw) {
    if (auto value = JsonCoding<LauncherSelfViewShape>::fromRawText(raw.toStdString())) recorder.setLauncherShape(*value);
}

QString LauncherPanelModel::launcherSize() const {
    return qs(std::string(JsonCoding<LauncherSelfViewSize>::rawText(recorder.launcherSize())));
}

void LauncherPanelModel::setLauncherSize(const QString& raw) {
    if (auto value = JsonCoding<LauncherSelfViewSize>::fromRawText(raw.toStdString())) recorder.setLauncherSize(*value);
}

// A display prefers its localized title from the catalogue, then the stored name, then a generic
// label; a window falls back to its owner's identifier, an application to its own, and any other
// target is the area.
QString LauncherPanelModel::screenChipTitle() const {
    const auto target = recorder.captureTarget();
    if (!target) return text("launcher.offLower");
    return std::visit(
        [this](const auto& t) -> QString {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, CaptureDisplayTarget>) {
                if (const QString title = displayTitle(t.displayID); !title.isEmpty()) return title;
                return t.displayName ? qs(*t.displayName) : text("launcher.captureDisplay");
            }
            else if constexpr (std::is_same_v<T, CaptureWindowTarget>)
                return t.title ? qs(*t.title) : qs(t.owningApplicationBundleIdentifier);
            else if constexpr (std::is_same_v<T, CaptureApplicationTarget>)
                return t.applicationName ? qs(*t.applicationName) : qs(t.bundleIdentifier);
            else
                return text("launcher.captureArea");
        },
        target->value);
}

// What a track row says of its device when the take could not open it: the chosen device that
// went away (by the name it was listed under), or that there is none at all; else nothing.
QString LauncherPanelModel::missingDeviceTitle(const std::vector<CaptureDevice>& connected,
                                               const std::optional<std::string>& chosen, const char* noneKey) const {
    // Before the first listing nothing counts as missing, so a chip does not call a device gone
    // while the list is still loading.
    if (!listedDevices) return {};
    // Dereferences chosen, so it is only called after the check below has ruled out no choice.
    const auto has = [&](const std::vector<CaptureDevice>& list) {
        return std::find_if(list.begin(), list.end(), [&](const CaptureDevice& d) { return d.id == *chosen; });
    };
    // With nothing chosen, the row warns only when no device is connected at all; otherwise the
    // caller falls back to a connected device.
    if (!chosen) return connected.empty() ? text(noneKey) : QString();
    if (has(connected) != connected.end()) return {};
    // A device that left is named as it was last listed, else by its raw ID: a chosen microphone
    // once listed as Desk Mic and now unplugged gives launcher.deviceMissing with Desk Mic.
    const auto seen = has(seenDevices);
    return BrivelL10n::format(QStringLiteral("launcher.deviceMissing"), {seen != seenDevices.end() ? qs(seen->name) : qs(*chosen)});
}

// Order: off, then a gone or absent device, then the chosen device's name, then the first
// connected one; empty when none is listed.
QString LauncherPanelModel::microphoneChipTitle() const {
    if (!recorder.micEnabled()) return text("launcher.offLower");
    const auto chosen = recorder.selectedMicID();
    if (QString missing = missingDeviceTitle(microphones, chosen, "launcher.noMicrophone"); !missing.isEmpty()) return missing;
    for (const CaptureDevice& d : microphones)
        if (chosen && d.id == *chosen) return qs(d.name);
    // Reached with no choice, or with a chosen ID before the first listing, when it cannot be
    // flagged as gone yet.
    return microphones.empty() ? QString() : qs(microphones.front().name);
}

// Camera only counts as camera on even when cameraEnabled is false. With the camera off, the chip
// says no camera only once a listing has found none.
QString LauncherPanelModel::cameraChipTitle() const {
    if (!cameraOnly() && !recorder.cameraEnabled()) {
        return listedDevices && cameras.empty() ? text("launcher.noCamera") : text("launcher.cameraOffShort");
    }
    const auto chosen = recorder.selectedCameraID();
    if (QString missing = missingDeviceTitle(cameras, chosen, "launcher.noCamera"); !missing.isEmpty()) return missing;
    for (const CaptureDevice& d : cameras)
        if (chosen && d.id == *chosen) return qs(d.name);
    // Only before the first listing can the list be empty here, so a generic camera label stands
    // in.
    return cameras.empty() ? text("launcher.hdCamera") : qs(cameras.front().name);
}

QVariantList LauncherPanelModel::cameraRows() const {
    QVariantList rows;
    for (const CaptureDevice& d : cameras)
        rows.append(QVariantMap{{"id", qs(d.id)}, {"title", qs(d.name)}, {"selected", recorder.selectedCameraID() == d.id}});
    return rows;
}

QVariantList LauncherPanelModel::microphoneRows() const {
    QVariantList rows;
    for (const CaptureDevice& d : microphones)
        rows.append(QVariantMap{{"id", qs(d.id)}, {"title", qs(d.name)}, {"selected", recorder.selectedMicID() == d.id}});
    return rows;
}

void LauncherPanelModel::selectCamera(const QString& id) {
    recorder.setSelectedCameraID(id.toStdString());
    closeBottomMenu();
}

void LauncherPanelModel::selectMicrophone(const QString& id) {
    recorder.setSelectedMicID(id.toStdString());
    closeBottomMenu();
}

// MARK: preview stage

QString LauncherPanelModel::previewContent() const {
    // The checks run in this order: a switched-off camera wins over a hidden preview, and denied
    // access is shown before any frame.
    if (!cameraSwitchOn()) return QStringLiteral("cameraOff");
    if (!recorder.cameraPreviewEnabled()) return QStringLiteral("enablePreview");
    if (selfPreview.authorization() == SelfPreviewAuthorization::denied) return QStringLiteral("noAccess");
    if (selfPreview.hasFrame()) return QStringLiteral("frame");
    return QStringLiteral("waiting");
}

// Camera only uses fixed stage sizes per canvas: landscape 360 by 202, portrait 220 by 391, square
// 300 by 300; otherwise the layout's self-view size for the chosen shape and size.
double LauncherPanelModel::previewWidth() const {
    if (cameraOnly()) {
        switch (recorder.cameraCanvasFormat()) {
        case CameraCanvasFormat::landscape: return 360;
        case CameraCanvasFormat::portrait: return 220;
        case CameraCanvasFormat::square: return 300;
        }
    }
    return LauncherWindowLayout::previewSize(recorder.launcherShape(), recorder.launcherSize()).width();
}

double LauncherPanelModel::previewHeight() const {
    if (cameraOnly()) {
        switch (recorder.cameraCanvasFormat()) {
        case CameraCanvasFormat::landscape: return 202;
        case CameraCanvasFormat::portrait: return 391;
        case CameraCanvasFormat::square: return 300;
        }
    }
    return LauncherWindowLayout::previewSize(recorder.launcherShape(), recorder.launcherSize()).height();
}

// A circle's radius is half its width, so a width of 200 gives 100; camera-only stages and squares
// use 18, rectangles and any other value 14.
double LauncherPanelModel::previewRadius() const {
    if (cameraOnly()) return 18;
    switch (recorder.launcherShape()) {
    case LauncherSelfViewShape::circle: return previewWidth() / 2;
    case LauncherSelfViewShape::square: return 18;
    case LauncherSelfViewShape::rectangle: return 14;
    }
    return 14;
}

QString LauncherPanelModel::previewTitle() const {
    return cameraOnly() ? text("launcher.modeCameraOnly") : text("launcher.captureTarget");
}

// Outside camera only the subtitle is the screen chip's title; in camera only it names the canvas.
QString LauncherPanelModel::previewSubtitle() const {
    if (!cameraOnly()) return screenChipTitle();
    switch (recorder.cameraCanvasFormat()) {
    case CameraCanvasFormat::landscape: return text("launcher.canvasLandscape");
    case CameraCanvasFormat::portrait: return text("launcher.canvasPortrait");
    case CameraCanvasFormat::square: return text("launcher.canvasSquare");
    }
    return {};
}

}  // namespace brivel
