#include "LauncherPanelModel.h"

#include "LauncherWindowLayout.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/CaptureTargetErrorMessage.h"
#include "BrivelApp/AppCore/PermissionsServiceLive.h"

#include "Recorder/CaptureTargetResolver.h"
#include "Foundation/FileLog.h"
#include "Platform/ScreenCapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

namespace brivel {
namespace {

QString text(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

const char* const sectionNames[] = {"screen", "camera", "microphone", "background"};
const char* const pickerModeNames[] = {"display", "window", "application", "area"};

std::optional<LauncherSettingsSection> sectionNamed(const QString& name) {
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(sectionNames[i])) return LauncherSettingsSection(i);
    return std::nullopt;
}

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

LauncherPanelModel::LoadedSources loadLiveSources() {
    ScreenContentSourceLive source;
    ScreenContent content;
    try {
        content = source.content();
    } catch (const ScreenCaptureError& error) {
        throw CaptureTargetError::catalogUnavailable(error.message);
    }
    LauncherPanelModel::LoadedSources loaded;
    loaded.catalog = CaptureSourceCatalog::fromContent(content, CaptureSourceCatalog::defaultDisplayName,
                                                       static_cast<std::int64_t>(getpid()),
                                                       std::string(FileLog::applicationId));
    for (const ScreenDisplayInfo& display : content.displays)
        if (display.isPrimary) loaded.mainDisplayID = display.id;
    if (!loaded.mainDisplayID && !content.displays.empty()) loaded.mainDisplayID = content.displays.front().id;
    return loaded;
}

// Best effort: the desktop's notification settings, where do-not-disturb lives.
void openNotificationSettings() {
    if (QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")})) return;
    QProcess::startDetached(QStringLiteral("xfce4-notifyd-config"), {});
}

}  // namespace

LauncherPanelModel::LauncherPanelModel(RecorderViewModel& recorder, SelfPreviewController& selfPreview,
                                       AppSettings& settings, Dependencies dependencies, QObject* parent)
    : QObject(parent), recorder(recorder), selfPreview(selfPreview), settings(settings), deps(std::move(dependencies)) {
    if (!deps.loadSources) deps.loadSources = loadLiveSources;
    if (!deps.listDevices) deps.listDevices = [] { return Devices{DeviceCatalog::cameras(), DeviceCatalog::microphones()}; };
    if (!deps.permissions) deps.permissions = std::make_shared<PermissionsServiceLive>();
    if (!deps.availableBytes) deps.availableBytes = CaptureDiskSafety::availableImportantUsageBytes;
    if (!deps.runProbe) {
        deps.runProbe = [](const RecordingConfiguration& configuration, const std::optional<std::string>& camera,
                           const std::optional<std::string>& mic, const std::filesystem::path& destination, double timeout,
                           ActiveRecordingPreflightLive::Done done) {
            auto probe = ActiveRecordingPreflightLive::run(configuration, camera, mic, destination, timeout, std::move(done));
            return std::function<void()>([weak = std::weak_ptr(probe)] {
                if (auto p = weak.lock()) p->cancel();
            });
        };
    }
    if (!deps.now) deps.now = [] { return QDateTime::currentDateTime(); };
    if (!deps.quit) deps.quit = [] { QCoreApplication::quit(); };
    if (!deps.openFocusSettings) deps.openFocusSettings = openNotificationSettings;

    seenTarget = recorder.captureTarget();
    seenMode = recorder.recordingMode();
    seenBackground = recorder.cameraBackground();
    seenCamera = recorder.cameraEnabled();
    seenPreview = recorder.cameraPreviewEnabled();
    seenCameraID = recorder.selectedCameraID();
    connect(&recorder, &RecorderViewModel::changed, this, &LauncherPanelModel::recorderChanged);
    connect(&recorder, &RecorderViewModel::phaseChanged, this, &LauncherPanelModel::phaseChanged);
    connect(&selfPreview, &SelfPreviewController::changed, this, &LauncherPanelModel::changed);
    connect(&selfPreview, &SelfPreviewController::frameChanged, this, [this] {
        // Only the first picture and its loss change what the stage shows.
        if (std::exchange(lastHadFrame, this->selfPreview.hasFrame()) != this->selfPreview.hasFrame()) emit changed();
    });
    countdownTimer.setInterval(deps.tickMs);
    connect(&countdownTimer, &QTimer::timeout, this, &LauncherPanelModel::tick);
}

LauncherPanelModel::~LauncherPanelModel() {
    alive.reset();
    if (cancelProbe) cancelProbe();
}

// MARK: host

QString LauncherPanelModel::phaseName() const {
    switch (recorder.phase().kind) {
    case RecorderPhase::Kind::idle: return QStringLiteral("idle");
    case RecorderPhase::Kind::preparing: return QStringLiteral("preparing");
    case RecorderPhase::Kind::recording: return QStringLiteral("recording");
    case RecorderPhase::Kind::error: return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

QString LauncherPanelModel::statusText() const {
    switch (recorder.phase().kind) {
    case RecorderPhase::Kind::recording: return text("launcher.recording");
    case RecorderPhase::Kind::error: return text("launcher.error");
    case RecorderPhase::Kind::preparing: return text("launcher.preparing");
    case RecorderPhase::Kind::idle: break;
    }
    if (recorder.replaceTakePreparation()) return text("launcher.readyToReplaceTake");
    if (recorder.appendTargetProjectURL()) return text("launcher.readyToAddClip");
    return text("launcher.ready");
}

bool LauncherPanelModel::showsOnboarding(bool onboardingCompletedOnce) const {
    return !onboardingCompletedOnce && !cameraOnly();
}

void LauncherPanelModel::appear() {
    shown = true;
    loadDevices();
    syncPickerModeWithCurrentTarget();
    selfPreview.setEffect(recorder.cameraBackground());
    if (!cameraOnly()) loadCaptureSources();
    std::weak_ptr<bool> guard = alive;
    recorder.preRecordingHandoff = [this, guard](RecorderViewModel::Done done) {
        if (guard.lock()) selfPreview.releaseForRecording();  // the camera stays on for the take
        done();
    };
    recorder.preRecordingRollback = [this, guard](RecorderViewModel::Done done) {
        if (guard.lock())
            selfPreview.stop(done);
        else
            done();
    };
    updateSelfPreview();
    emit changed();
}

void LauncherPanelModel::disappear() {
    if (!shown) return;
    shown = false;
    cancelCountdown();
    recorder.setCameraPreviewEnabled(false);
    selfPreview.stop();
}

void LauncherPanelModel::retryStart() { startTake(); }

QUrl LauncherPanelModel::closeRecorder() {
    const auto project = recorder.preparedEditorProjectURL();
    if (!project) return {};
    recorder.cancelAppendPreparation();
    return QUrl::fromLocalFile(QString::fromStdString(project->string()));
}

void LauncherPanelModel::openScreenSettings() {
    if (deps.openScreenSettings)
        deps.openScreenSettings();
    else
        deps.permissions->openSettings(PermissionKind::screen);
}

void LauncherPanelModel::updateSelfPreview() {
    if (!shown) return;
    switch (recorder.phase().kind) {
    case RecorderPhase::Kind::idle:
        if (recorder.cameraEnabled() && recorder.cameraPreviewEnabled())
            selfPreview.start(recorder.selectedCameraID(), recorder.phase());
        else
            selfPreview.stop();
        break;
    case RecorderPhase::Kind::error: selfPreview.stop(); break;
    case RecorderPhase::Kind::preparing:
    case RecorderPhase::Kind::recording: selfPreview.releaseForRecording(); break;
    }
}

void LauncherPanelModel::recorderChanged() {
    if (recorder.captureTarget() != seenTarget) {
        seenTarget = recorder.captureTarget();
        syncPickerModeWithCurrentTarget();
        clearReports();
    }
    if (recorder.recordingMode() != seenMode) {
        seenMode = recorder.recordingMode();
        clearReports();
        if (seenMode == RecordingMode::screen) loadCaptureSources();
    }
    if (recorder.cameraBackground() != seenBackground) {
        seenBackground = recorder.cameraBackground();
        selfPreview.setEffect(seenBackground);
    }
    if (recorder.cameraEnabled() != seenCamera || recorder.cameraPreviewEnabled() != seenPreview ||
        recorder.selectedCameraID() != seenCameraID) {
        seenCamera = recorder.cameraEnabled();
        seenPreview = recorder.cameraPreviewEnabled();
        seenCameraID = recorder.selectedCameraID();
        updateSelfPreview();
    }
    emit changed();
}

void LauncherPanelModel::phaseChanged() {
    cancelCountdown();
    if (!recorder.isIdle()) {
        // The launcher is not shown while a take prepares or records: its menus go with it.
        bottomMenu.reset();
        advancedMenu = false;
    }
    updateSelfPreview();
    emit changed();
}

void LauncherPanelModel::loadDevices() {
    std::weak_ptr<bool> guard = alive;
    QtConcurrent::run(deps.listDevices).then(this, [this, guard](Devices devices) {
        if (!guard.lock()) return;
        cameras = std::move(devices.cameras);
        microphones = std::move(devices.microphones);
        emit changed();
    });
}

void LauncherPanelModel::loadCaptureSources() {
    std::weak_ptr<bool> guard = alive;
    auto load = deps.loadSources;
    QtConcurrent::run([load]() -> std::optional<LoadedSources> {
        try {
            return load();
        } catch (...) {
            return std::nullopt;  // the record flow's own load and the preflight report it
        }
    }).then(this, [this, guard](std::optional<LoadedSources> loaded) {
        if (!guard.lock() || !loaded) return;
        catalog = std::move(loaded->catalog);
        // The main display is the default; a target already set (even a vanished one) stays.
        if (!recorder.captureTarget() && loaded->mainDisplayID) {
            try {
                const CaptureTarget fallback = CaptureTargetResolver::legacyDefault(catalog, loaded->mainDisplayID);
                if (const auto* display = std::get_if<CaptureDisplayTarget>(&fallback.value)) {
                    for (const CaptureDisplaySource& source : catalog.displays) {
                        if (source.displayID == display->displayID) {
                            recorder.setCaptureTarget(CaptureTarget{CaptureDisplayTarget{source.displayID, source.displayName}});
                            break;
                        }
                    }
                }
            } catch (const CaptureTargetError&) {
            }
        }
        syncPickerModeWithCurrentTarget();
        emit changed();
    });
}

// MARK: choices

void LauncherPanelModel::setCameraOnly(bool value) {
    recorder.setRecordingMode(value ? RecordingMode::cameraOnly : RecordingMode::screen);
}

QString LauncherPanelModel::preset() const { return qs(std::string(JsonCoding<QualityPreset>::rawText(recorder.preset()))); }

void LauncherPanelModel::setPreset(const QString& raw) {
    if (auto value = JsonCoding<QualityPreset>::fromRawText(raw.toStdString())) recorder.setPreset(*value);
}

QVariantList LauncherPanelModel::qualityOptions() const {
    QVariantList list;
    for (QualityPreset p : {QualityPreset::p720, QualityPreset::p1080, QualityPreset::p4k}) {
        if (cameraOnly() && p == QualityPreset::p4k) continue;
        list.append(option(qs(std::string(JsonCoding<QualityPreset>::rawText(p))), presetLabel(p)));
    }
    return list;
}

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

void LauncherPanelModel::setCanvasFormat(const QString& raw) {
    if (raw == QLatin1String("landscape")) recorder.setCameraCanvasFormat(CameraCanvasFormat::landscape);
    if (raw == QLatin1String("portrait")) recorder.setCameraCanvasFormat(CameraCanvasFormat::portrait);
    if (raw == QLatin1String("square")) recorder.setCameraCanvasFormat(CameraCanvasFormat::square);
}

void LauncherPanelModel::setCameraSwitchOn(bool value) {
    if (cameraOnly()) {
        emit changed();  // a camera-only take always uses the camera: the switch springs back
        return;
    }
    recorder.setCameraEnabled(value);
}

int LauncherPanelModel::backgroundChoice() const {
    const auto effect = recorder.cameraBackground();
    if (!effect) return 0;
    return effect->asBlur() ? 1 : 2;
}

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

QString LauncherPanelModel::screenChipTitle() const {
    const auto target = recorder.captureTarget();
    if (!target) return text("launcher.offLower");
    return std::visit(
        [](const auto& t) -> QString {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, CaptureDisplayTarget>)
                return t.displayName ? qs(*t.displayName) : text("launcher.captureDisplay");
            else if constexpr (std::is_same_v<T, CaptureWindowTarget>)
                return t.title ? qs(*t.title) : qs(t.owningApplicationBundleIdentifier);
            else if constexpr (std::is_same_v<T, CaptureApplicationTarget>)
                return t.applicationName ? qs(*t.applicationName) : qs(t.bundleIdentifier);
            else
                return text("launcher.captureArea");
        },
        target->value);
}

QString LauncherPanelModel::microphoneChipTitle() const {
    if (!recorder.micEnabled()) return text("launcher.offLower");
    const auto chosen = recorder.selectedMicID();
    for (const CaptureDevice& d : microphones)
        if (chosen && d.id == *chosen) return qs(d.name);
    return microphones.empty() ? QString() : qs(microphones.front().name);
}

QString LauncherPanelModel::cameraChipTitle() const {
    if (!cameraOnly() && !recorder.cameraEnabled()) return text("launcher.cameraOffShort");
    const auto chosen = recorder.selectedCameraID();
    for (const CaptureDevice& d : cameras)
        if (chosen && d.id == *chosen) return qs(d.name);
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
    if (!cameraSwitchOn()) return QStringLiteral("cameraOff");
    if (!recorder.cameraPreviewEnabled()) return QStringLiteral("enablePreview");
    if (selfPreview.authorization() == SelfPreviewAuthorization::denied) return QStringLiteral("noAccess");
    if (selfPreview.hasFrame()) return QStringLiteral("frame");
    return QStringLiteral("waiting");
}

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

QString LauncherPanelModel::previewSubtitle() const {
    if (!cameraOnly()) return screenChipTitle();
    switch (recorder.cameraCanvasFormat()) {
    case CameraCanvasFormat::landscape: return text("launcher.canvasLandscape");
    case CameraCanvasFormat::portrait: return text("launcher.canvasPortrait");
    case CameraCanvasFormat::square: return text("launcher.canvasSquare");
    }
    return {};
}

// MARK: menus and sources

QString LauncherPanelModel::openBottomMenuName() const {
    return bottomMenu ? QString::fromLatin1(sectionNames[int(*bottomMenu)]) : QString();
}

void LauncherPanelModel::presentMenu(const QString& name) {
    const auto section = sectionNamed(name);
    if (!section || *section == LauncherSettingsSection::background) return;
    advancedMenu = false;
    bottomMenu = bottomMenu == section ? std::nullopt : section;
    emit changed();
}

void LauncherPanelModel::toggleAdvancedMenu() {
    bottomMenu.reset();
    advancedMenu = !advancedMenu;
    emit changed();
}

void LauncherPanelModel::closeBottomMenu() {
    bottomMenu.reset();
    emit changed();
}

void LauncherPanelModel::closeAdvancedMenu() {
    advancedMenu = false;
    emit changed();
}

QString LauncherPanelModel::capturePickerModeName() const { return QString::fromLatin1(pickerModeNames[int(pickerMode)]); }

void LauncherPanelModel::setCapturePickerModeName(const QString& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(pickerModeNames[i])) {
            pickerMode = CapturePickerMode(i);
            emit changed();
        }
    }
}

void LauncherPanelModel::syncPickerModeWithCurrentTarget() {
    const auto target = recorder.captureTarget();
    if (!target) return;
    pickerMode = CapturePickerMode(int(target->kind()));
    if (const auto* area = std::get_if<CaptureAreaTarget>(&target->value)) {
        for (CaptureAreaPreset p : allCaptureAreaPresets) {
            if (CaptureAreaPresets::normalizedRect(p) == area->normalizedRect) {
                chosenAreaPreset = p;
                break;
            }
        }
    }
}

void LauncherPanelModel::chooseAreaPreset(int index) {
    if (index < 0 || index >= int(allCaptureAreaPresets.size())) return;
    chosenAreaPreset = CaptureAreaPreset(index);
    const auto target = recorder.captureTarget();
    if (target) {
        if (const auto* area = std::get_if<CaptureAreaTarget>(&target->value))
            recorder.setCaptureTarget(CaptureTarget::area(area->displayID, chosenAreaPreset));
    }
    emit changed();
}

namespace {

// The windows the picker offers: none that the policy excludes, none of this application.
std::vector<const CaptureWindowSource*> listedWindows(const CaptureSourceCatalog& catalog, const CapturePrivacyPolicy& policy,
                                                      const std::optional<std::string>& own) {
    std::vector<const CaptureWindowSource*> list;
    for (const CaptureWindowSource& w : catalog.windows) {
        if (policy.excludes(w) || (own && w.owningApplicationBundleIdentifier == *own)) continue;
        list.push_back(&w);
    }
    return list;
}

std::vector<const CaptureApplicationSource*> listedApplications(const CaptureSourceCatalog& catalog,
                                                                const CapturePrivacyPolicy& policy,
                                                                const std::optional<std::string>& own) {
    std::vector<const CaptureApplicationSource*> list;
    for (const CaptureApplicationSource& a : catalog.applications) {
        if (policy.excludes(a.bundleIdentifier) || (own && a.bundleIdentifier == *own) || !a.captureDisplayID) continue;
        list.push_back(&a);
    }
    return list;
}

}  // namespace

QVariantList LauncherPanelModel::sourceRows() const {
    QVariantList rows;
    const auto target = recorder.captureTarget();
    auto row = [&](const QString& title, bool selected) { rows.append(QVariantMap{{"title", title}, {"selected", selected}}); };
    switch (pickerMode) {
    case CapturePickerMode::display:
    case CapturePickerMode::area:
        for (const CaptureDisplaySource& d : catalog.displays) {
            bool selected = false;
            if (target && pickerMode == CapturePickerMode::display)
                if (const auto* t = std::get_if<CaptureDisplayTarget>(&target->value)) selected = t->displayID == d.displayID;
            if (target && pickerMode == CapturePickerMode::area)
                if (const auto* t = std::get_if<CaptureAreaTarget>(&target->value)) selected = t->displayID == d.displayID;
            row(qs(d.displayName), selected);
        }
        break;
    case CapturePickerMode::window:
        for (const CaptureWindowSource* w :
             listedWindows(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier)) {
            bool selected = false;
            if (target)
                if (const auto* t = std::get_if<CaptureWindowTarget>(&target->value))
                    selected = t->windowID == w->windowID &&
                               t->owningApplicationBundleIdentifier == w->owningApplicationBundleIdentifier;
            row(w->title ? qs(*w->title) : qs(w->owningApplicationBundleIdentifier), selected);
        }
        break;
    case CapturePickerMode::application:
        for (const CaptureApplicationSource* a :
             listedApplications(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier)) {
            bool selected = false;
            if (target)
                if (const auto* t = std::get_if<CaptureApplicationTarget>(&target->value))
                    selected = t->bundleIdentifier == a->bundleIdentifier;
            row(qs(a->applicationName), selected);
        }
        break;
    }
    return rows;
}

void LauncherPanelModel::chooseSource(int index) {
    if (index < 0) return;
    const auto n = std::size_t(index);
    switch (pickerMode) {
    case CapturePickerMode::display:
        if (n >= catalog.displays.size()) return;
        recorder.setCaptureTarget(
            CaptureTarget{CaptureDisplayTarget{catalog.displays[n].displayID, catalog.displays[n].displayName}});
        break;
    case CapturePickerMode::area:
        if (n >= catalog.displays.size()) return;
        recorder.setCaptureTarget(CaptureTarget::area(catalog.displays[n].displayID, chosenAreaPreset));
        break;
    case CapturePickerMode::window: {
        const auto list = listedWindows(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier);
        if (n >= list.size()) return;
        recorder.setCaptureTarget(
            CaptureTarget{CaptureWindowTarget{list[n]->windowID, list[n]->owningApplicationBundleIdentifier, list[n]->title}});
        break;
    }
    case CapturePickerMode::application: {
        const auto list = listedApplications(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier);
        if (n >= list.size()) return;
        recorder.setCaptureTarget(CaptureTarget{CaptureApplicationTarget{list[n]->bundleIdentifier, list[n]->applicationName}});
        break;
    }
    }
    closeBottomMenu();
}

void LauncherPanelModel::handleExitCommand() {
    if (countdown) return cancelCountdown();
    if (preflightReport) return closePreflight();
    if (bottomMenu) return closeBottomMenu();
    if (advancedMenu) return closeAdvancedMenu();
    emit closeRequested();
}

void LauncherPanelModel::quit() { deps.quit(); }

QVariantMap LauncherPanelModel::arrangement(double width, double height) const {
    const LauncherWindowLayout::Arrangement a = LauncherWindowLayout::arrange(width, height);
    return {{"compact", a.compact},
            {"horizontalInset", a.horizontalInset},
            {"verticalInset", a.verticalInset},
            {"settingsWidth", a.settingsWidth},
            {"previewWidth", a.previewWidth},
            {"compactStageHeight", a.compactStageHeight}};
}

double LauncherPanelModel::recordPagePadding(double pageWidth) const {
    return LauncherWindowLayout::recordPagePadding(pageWidth);
}

// MARK: record flow

void LauncherPanelModel::clearReports() {
    preflightReport.reset();
    activePreflightReport.reset();
}

void LauncherPanelModel::refreshPreflight() {
    // One press at a time: the whole preflight and the countdown count as busy.
    if (flowBusy || probeRunning || countdown) return;
    flowBusy = true;
    emit changed();

    struct Inputs {
        RecordingConfiguration configuration;
        std::filesystem::path destination;
        CaptureSourceCatalog catalog;
        bool focusReminder = true;
    };
    Inputs inputs{recorder.currentRecordingConfiguration(), recorder.projectsDirectory(), catalog,
                  settings.focusReminderEnabled()};
    auto permissions = deps.permissions;
    auto load = deps.loadSources;
    auto bytes = deps.availableBytes;
    auto own = deps.ownApplicationBundleIdentifier;
    struct Outcome {
        RecordingPreflightReport report;
        std::optional<CaptureSourceCatalog> catalog;
    };
    std::weak_ptr<bool> guard = alive;
    QtConcurrent::run([inputs, permissions, load, bytes, own]() {
        Outcome outcome;
        const bool screenMode = inputs.configuration.mode == RecordingMode::screen;
        const PermissionState screen = permissions->state(PermissionKind::screen);
        CaptureSourceCatalog catalog = inputs.catalog;
        if (screenMode && screen == PermissionState::granted) {
            try {
                catalog = load().catalog;
                outcome.catalog = catalog;
            } catch (...) {
                // the catalogue already held is evaluated
            }
        }
        auto state = [&](PermissionKind kind) {
            return kind == PermissionKind::screen ? screen : permissions->state(kind);
        };
        outcome.report = RecordingPreflightEvaluator::evaluate(inputs.configuration, inputs.destination, catalog, state,
                                                               own, inputs.focusReminder, bytes);
        return outcome;
    }).then(this, [this, guard](Outcome outcome) {
        if (!guard.lock()) return;
        if (outcome.catalog) catalog = std::move(*outcome.catalog);
        clearReports();
        if (outcome.report.isBlocking()) {
            preflightReport = std::move(outcome.report);
            flowBusy = false;
            emit changed();
            return;
        }
        if (recorder.hasFreshActivePreflightApproval(deps.now())) {
            flowBusy = false;
            beginRecordingWithCountdown();
            return;
        }
        probe(std::move(outcome.report));
    });
}

void LauncherPanelModel::probe(RecordingPreflightReport staticReport) {
    probeRunning = true;
    const bool released = recorder.cameraPreviewEnabled() && recorder.cameraEnabled();
    if (released) selfPreview.releaseForRecording();
    emit changed();
    std::weak_ptr<bool> guard = alive;
    cancelProbe = deps.runProbe(
        recorder.currentRecordingConfiguration(), recorder.selectedCameraID(), recorder.selectedMicID(),
        recorder.projectsDirectory(), 4.0,
        [this, guard, released, staticReport = std::move(staticReport)](ActivePreflightReport live) {
            if (!guard.lock()) return;
            cancelProbe = nullptr;
            if (released) selfPreview.start(recorder.selectedCameraID(), recorder.phase());
            probeRunning = false;
            flowBusy = false;
            if (live.canRecord()) {
                recorder.rememberActivePreflightApproval(deps.now());
                beginRecordingWithCountdown();
            } else {
                activePreflightReport = std::move(live);
                preflightReport = staticReport;
            }
            emit changed();
        });
}

void LauncherPanelModel::beginRecordingWithCountdown() {
    cancelCountdown();  // a new countdown replaces any running one
    const int seconds = settings.countdownSeconds();
    if (seconds <= 0) return startTake();
    countdown = seconds;
    countdownTimer.start();
    emit changed();
}

void LauncherPanelModel::tick() {
    if (!countdown) return countdownTimer.stop();
    if (*countdown > 1) {
        --*countdown;
        emit changed();
        return;
    }
    // The last second is over: hand over to the recorder. From here nothing cancels the start.
    countdownTimer.stop();
    countdown.reset();
    emit changed();
    startTake();
}

void LauncherPanelModel::startTake() {
    emit recordingRequested();
    recorder.startRecording();
}

void LauncherPanelModel::cancelCountdown() {
    countdownTimer.stop();
    if (!countdown) return;
    countdown.reset();
    emit changed();
}

void LauncherPanelModel::closePreflight() {
    preflightReport.reset();
    emit changed();
}

void LauncherPanelModel::recordFromOverlay() {
    if (!overlayCanRecord()) return;
    preflightReport.reset();
    beginRecordingWithCountdown();
    emit changed();
}

bool LauncherPanelModel::overlayCanRecord() const {
    if (!preflightReport || preflightReport->isBlocking() || probeRunning) return false;
    return activePreflightReport && activePreflightReport->canRecord();
}

void LauncherPanelModel::allowPermission(const QString& check) {
    const auto which = recordingPreflightCheckFromRawValue(check);
    if (!which || !preflightReport) return;
    for (const RecordingPreflightItem& item : preflightReport->items) {
        if (item.check != *which || !item.permission) continue;
        std::weak_ptr<bool> guard = alive;
        deps.permissions->request(*item.permission, [this, guard](PermissionStatus) {
            if (guard.lock()) refreshPreflight();
        });
        return;
    }
}

void LauncherPanelModel::openFocusSettings() { deps.openFocusSettings(); }

void LauncherPanelModel::disableFocusReminder() {
    settings.setFocusReminderEnabled(false);
    refreshPreflight();
}

QString LauncherPanelModel::preflightTitle(RecordingPreflightCheck check) {
    switch (check) {
    case RecordingPreflightCheck::screenPermission: return text("preflight.screen");
    case RecordingPreflightCheck::cameraPermission: return text("launcher.camera");
    case RecordingPreflightCheck::microphonePermission: return text("launcher.microphone");
    case RecordingPreflightCheck::captureSource: return text("preflight.source");
    case RecordingPreflightCheck::diskSpace: return text("preflight.disk");
    case RecordingPreflightCheck::focusMode: return text("preflight.focus");
    }
    return {};
}

QString LauncherPanelModel::preflightDetail(const RecordingPreflightItem& item) {
    if (item.sourceError) return CaptureTargetErrorMessage::text(*item.sourceError);
    if (item.check == RecordingPreflightCheck::diskSpace) {
        if (!item.disk || !item.disk->freeBytes) return text("preflight.diskUnknown");
        const QString size = BrivelL10n::formattingLocale().formattedDataSize(*item.disk->freeBytes);
        return item.status == RecordingPreflightStatus::blocked ? BrivelL10n::format(QStringLiteral("preflight.diskLow"), {size})
                                                                : BrivelL10n::format(QStringLiteral("preflight.diskFree"), {size});
    }
    if (item.check == RecordingPreflightCheck::focusMode) return text("preflight.focusHint");
    switch (item.status) {
    case RecordingPreflightStatus::ready: return text("preflight.ready");
    case RecordingPreflightStatus::warning: return text("preflight.warning");
    case RecordingPreflightStatus::blocked: return text("preflight.permissionMissing");
    }
    return {};
}

namespace {

QVariantMap staticRow(const RecordingPreflightItem& item) {
    QString action;
    if (item.status == RecordingPreflightStatus::blocked && item.permission) action = QStringLiteral("allow");
    if (item.check == RecordingPreflightCheck::focusMode) action = QStringLiteral("focus");
    return {{"check", rawValue(item.check)},
            {"status", QString::fromLatin1(statusName(item.status))},
            {"title", LauncherPanelModel::preflightTitle(item.check)},
            {"detail", LauncherPanelModel::preflightDetail(item)},
            {"action", action},
            {"live", false}};
}

}  // namespace

QVariantList LauncherPanelModel::preflightRows() const {
    QVariantList rows;
    if (!preflightReport) return rows;
    for (const RecordingPreflightItem& item : preflightReport->items)
        if (item.status != RecordingPreflightStatus::ready) rows.append(staticRow(item));
    return rows;
}

QVariantList LauncherPanelModel::liveRows() const {
    QVariantList rows;
    if (probeRunning) {
        rows.append(QVariantMap{{"status", QStringLiteral("running")},
                                {"title", text("preflight.liveTitle")},
                                {"detail", text("preflight.liveRunning")},
                                {"action", QString()},
                                {"live", true}});
        return rows;
    }
    if (!activePreflightReport) return rows;
    if (const auto& failure = activePreflightReport->startupFailure) {
        if (const CaptureDiskEstimate* disk = failure->diskEstimate()) {
            rows.append(staticRow({RecordingPreflightCheck::diskSpace, RecordingPreflightStatus::blocked, {}, {}, *disk}));
        } else if (const CaptureTargetError* error = failure->captureTargetError()) {
            rows.append(staticRow({RecordingPreflightCheck::captureSource, RecordingPreflightStatus::blocked, {}, *error, {}}));
        } else {
            rows.append(QVariantMap{{"status", QStringLiteral("failed")},
                                    {"title", text("preflight.startFailed")},
                                    {"detail", QString()},
                                    {"action", QString()},
                                    {"live", true}});
        }
    }
    for (const ActivePreflightItem& item : activePreflightReport->items) {
        if (item.status == ActivePreflightStatus::ready) continue;
        QString title;
        switch (item.track) {
        case CaptureTrack::screen: title = text("preflight.liveScreen"); break;
        case CaptureTrack::camera: title = text("preflight.liveCamera"); break;
        case CaptureTrack::microphone: title = text("preflight.liveMicrophone"); break;
        case CaptureTrack::systemAudio: title = text("preflight.liveSystemAudio"); break;
        }
        const QString detail = item.status == ActivePreflightStatus::warning ? text("preflight.liveSilentSystemAudio")
                                                                             : text("preflight.liveNoData");
        rows.append(QVariantMap{{"status", QString::fromLatin1(statusName(item.status))},
                                {"title", title},
                                {"detail", detail},
                                {"action", QString()},
                                {"live", true}});
    }
    return rows;
}

}  // namespace brivel
