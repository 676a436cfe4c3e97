#pragma once
// The recording launcher's model: everything the record page shows while the
// recorder is idle, and the road from the record button to a take.
//
//  - the launcher's own state: the devices and capture sources it loaded
//    (the sources again every second while the screen menu is open),
//    which menu or overlay is open, the source picker's mode and area preset,
//    the countdown and the preflight results;
//  - the recorder's choices as properties for the page (mode, quality, canvas,
//    tracks, self view, background, capture target), written through the
//    recorder view model so that its rules and storage apply;
//  - the record flow: static preflight, the probe recording unless an
//    approval for the same setup is fresh, then a countdown of 0, 3 or 5 ticks
//    and the start. One press at a time: presses are ignored while a preflight
//    runs or a countdown counts, and once the last tick has handed over to the
//    recorder nothing cancels that start;
//  - the self preview's policy: run while idle with the camera and its preview
//    on, hand the camera to the take when it prepares, stop otherwise.
//
// Threads. A QObject of the GUI thread. Listing devices and capture sources,
// probing permissions and free space run on workers and post back; the probe
// recording reports back on the GUI thread.

#include "ActivePreflight.h"
#include "RecordingPreflightEvaluator.h"
#include "SelfPreviewController.h"

#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include "Recorder/CaptureSourceCatalog.h"
#include "Recorder/DeviceCatalog.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brivel {

class AppSettings;
class PermissionsChecking;

enum class CapturePickerMode { display, window, application, area };

class LauncherPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the launcher.")
    // Phase and host.
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // How the take stops: by the user, or, for a replacement, also by itself after the part's length.
    Q_PROPERTY(QString stopHintText READ stopHintText NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool errorIsPermission READ errorIsPermission NOTIFY changed)
    // Where "Open settings" found no settings application of the desktop: what to do instead.
    Q_PROPERTY(QString screenSettingsHelp READ screenSettingsHelp NOTIFY changed)
    // The record page's gate: whether the permissions onboarding has been completed once (the
    // page keeps it bound to the onboarding model), and whether the page shows the onboarding
    // instead of the launcher.
    Q_PROPERTY(bool onboardingCompletedOnce READ onboardingCompletedOnce WRITE setOnboardingCompletedOnce NOTIFY changed)
    Q_PROPERTY(bool showsOnboarding READ showsOnboarding NOTIFY changed)
    // Choices.
    Q_PROPERTY(bool cameraOnly READ cameraOnly WRITE setCameraOnly NOTIFY changed)
    Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY changed)
    Q_PROPERTY(QVariantList qualityOptions READ qualityOptions NOTIFY changed)
    Q_PROPERTY(QVariantList advancedQualityOptions READ advancedQualityOptions NOTIFY changed)
    Q_PROPERTY(QString canvasFormat READ canvasFormat WRITE setCanvasFormat NOTIFY changed)
    Q_PROPERTY(bool micEnabled READ micEnabled WRITE setMicEnabled NOTIFY changed)
    Q_PROPERTY(bool cameraSwitchOn READ cameraSwitchOn WRITE setCameraSwitchOn NOTIFY changed)
    Q_PROPERTY(bool cameraEnabled READ cameraEnabled WRITE setCameraEnabled NOTIFY changed)
    Q_PROPERTY(bool cameraPreviewEnabled READ cameraPreviewEnabled WRITE setCameraPreviewEnabled NOTIFY changed)
    Q_PROPERTY(int backgroundChoice READ backgroundChoice WRITE setBackgroundChoice NOTIFY changed)
    Q_PROPERTY(QString launcherShape READ launcherShape WRITE setLauncherShape NOTIFY changed)
    Q_PROPERTY(QString launcherSize READ launcherSize WRITE setLauncherSize NOTIFY changed)
    Q_PROPERTY(QString screenChipTitle READ screenChipTitle NOTIFY changed)
    Q_PROPERTY(QString microphoneChipTitle READ microphoneChipTitle NOTIFY changed)
    Q_PROPERTY(QString cameraChipTitle READ cameraChipTitle NOTIFY changed)
    Q_PROPERTY(QVariantList cameras READ cameraRows NOTIFY changed)
    Q_PROPERTY(QVariantList microphones READ microphoneRows NOTIFY changed)
    // Preview stage.
    Q_PROPERTY(QString previewContent READ previewContent NOTIFY changed)
    Q_PROPERTY(double previewWidth READ previewWidth NOTIFY changed)
    Q_PROPERTY(double previewHeight READ previewHeight NOTIFY changed)
    Q_PROPERTY(double previewRadius READ previewRadius NOTIFY changed)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY changed)
    Q_PROPERTY(QString previewSubtitle READ previewSubtitle NOTIFY changed)
    // Menus and the source picker.
    Q_PROPERTY(QString openBottomMenu READ openBottomMenuName NOTIFY changed)
    Q_PROPERTY(bool showAdvancedMenu READ showAdvancedMenu NOTIFY changed)
    Q_PROPERTY(QString capturePickerMode READ capturePickerModeName WRITE setCapturePickerModeName NOTIFY changed)
    Q_PROPERTY(int areaPreset READ areaPresetIndex NOTIFY changed)
    Q_PROPERTY(bool hasDisplays READ hasDisplays NOTIFY changed)
    Q_PROPERTY(QVariantList sourceRows READ sourceRows NOTIFY changed)
    // Record flow.
    Q_PROPERTY(int countdownRemaining READ countdownValue NOTIFY changed)
    Q_PROPERTY(bool preflightShown READ preflightShown NOTIFY changed)
    Q_PROPERTY(QVariantList preflightRows READ preflightRows NOTIFY changed)
    Q_PROPERTY(QVariantList liveRows READ liveRows NOTIFY changed)
    Q_PROPERTY(bool isActivePreflightRunning READ isActivePreflightRunning NOTIFY changed)
    Q_PROPERTY(bool overlayCanRecord READ overlayCanRecord NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Between Record and the take: the flow's checks, the probe, or the recorder preparing.
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(brivel::SelfPreviewController* selfPreview READ selfPreviewObject CONSTANT)
    Q_PROPERTY(brivel::RecorderViewModel* recorder READ recorderObject CONSTANT)

public:
    struct LoadedSources {
        CaptureSourceCatalog catalog;
        std::optional<std::uint32_t> mainDisplayID;
    };
    struct Devices {
        std::vector<CaptureDevice> cameras;
        std::vector<CaptureDevice> microphones;
    };
    // Starts a probe recording; gives back what cancels it.
    using ProbeRunner = std::function<std::function<void()>(
        const RecordingConfiguration&, const std::optional<std::string>& cameraID, const std::optional<std::string>& micID,
        const std::filesystem::path& destination, double timeout, ActiveRecordingPreflightLive::Done done)>;

    // Every function is required (the composition root's makeLiveLauncherPanelDependencies).
    // Loaders run on a worker thread.
    struct Dependencies {
        std::function<LoadedSources()> loadSources;  // X11 displays, windows, applications; throws when unavailable
        std::function<Devices()> listDevices;        // V4L2 cameras and the sound server's inputs
        std::shared_ptr<PermissionsChecking> permissions;
        CaptureDiskSafety::AvailableBytes availableBytes;
        ProbeRunner runProbe;
        std::function<QDateTime()> now;
        std::function<void()> quit;
        std::function<void()> openFocusSettings;   // the desktop's do-not-disturb settings
        std::function<bool()> openScreenSettings;  // false: the desktop has no settings application
        // Whether the desktop has a do-not-disturb mode: where it has none, the checks at Record leave
        // its reminder out.
        bool desktopHasFocusMode = true;
        int tickMs = 1000;  // one countdown second
        int sourceRefreshMs = 1000;  // how often the open screen menu lists the sources again
        int deviceRefreshMs = 2000;  // how often the shown launcher lists the devices again
        std::optional<std::string> ownApplicationBundleIdentifier = std::string("app.brivel.Brivel");
        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    LauncherPanelModel(RecorderViewModel& recorder, SelfPreviewController& selfPreview, AppSettings& settings,
                       Dependencies dependencies, QObject* parent = nullptr);
    ~LauncherPanelModel() override;
    const Dependencies& dependencies() const { return deps; }

    // MARK: host
    SelfPreviewController* selfPreviewObject() const { return &selfPreview; }
    RecorderViewModel* recorderObject() const { return &recorder; }
    QString phaseName() const;
    QString statusText() const;
    QString stopHintText() const;
    QString errorMessage() const { return recorder.errorMessage(); }
    bool errorIsPermission() const { return recorder.lastErrorKind() == RecordingErrorKind::permission; }
    // The page was shown (devices and sources loaded) or left (preview off).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The error column's retry: straight to the recorder, no preflight and no countdown.
    Q_INVOKABLE void retryStart();
    Q_INVOKABLE void openScreenSettings();
    QString screenSettingsHelp() const { return settingsHelp; }
    bool onboardingCompletedOnce() const { return onboardingCompleted; }
    void setOnboardingCompletedOnce(bool value);
    // Until screen recording has been allowed once, unless the user chose camera only.
    bool showsOnboarding() const { return !onboardingCompleted && !cameraOnly(); }
    Q_INVOKABLE void chooseCameraOnlyInstead() { setCameraOnly(true); }
    // Leaving the launcher: a pending clip or take preparation is dropped and its project comes
    // back (to reopen its editor); else an empty URL (show the library).
    Q_INVOKABLE QUrl closeRecorder();

    // MARK: choices
    bool cameraOnly() const { return recorder.recordingMode() == RecordingMode::cameraOnly; }
    void setCameraOnly(bool value);
    QString preset() const;
    void setPreset(const QString& raw);
    QVariantList qualityOptions() const;
    QVariantList advancedQualityOptions() const;
    QString canvasFormat() const;
    void setCanvasFormat(const QString& raw);
    bool micEnabled() const { return recorder.micEnabled(); }
    void setMicEnabled(bool value) { recorder.setMicEnabled(value); }
    bool cameraSwitchOn() const { return cameraOnly() || recorder.cameraEnabled(); }
    void setCameraSwitchOn(bool value);
    bool cameraEnabled() const { return recorder.cameraEnabled(); }
    void setCameraEnabled(bool value) { recorder.setCameraEnabled(value); }
    bool cameraPreviewEnabled() const { return recorder.cameraPreviewEnabled(); }
    void setCameraPreviewEnabled(bool value) { recorder.setCameraPreviewEnabled(value); }
    int backgroundChoice() const;
    void setBackgroundChoice(int choice);
    QString launcherShape() const;
    void setLauncherShape(const QString& raw);
    QString launcherSize() const;
    void setLauncherSize(const QString& raw);
    QString screenChipTitle() const;
    QString microphoneChipTitle() const;
    QString cameraChipTitle() const;
    QVariantList cameraRows() const;
    QVariantList microphoneRows() const;
    // Whether the devices have been listed once since the page was first shown.
    bool devicesListed() const { return listedDevices; }
    Q_INVOKABLE void selectCamera(const QString& id);
    Q_INVOKABLE void selectMicrophone(const QString& id);

    // MARK: preview stage
    // "cameraOff", "enablePreview", "noAccess", "frame" or "waiting".
    QString previewContent() const;
    double previewWidth() const;
    double previewHeight() const;
    double previewRadius() const;  // half the width for a circle
    QString previewTitle() const;
    QString previewSubtitle() const;

    // MARK: menus and sources
    std::optional<LauncherSettingsSection> openBottomMenu() const { return bottomMenu; }
    QString openBottomMenuName() const;
    bool showAdvancedMenu() const { return advancedMenu; }
    Q_INVOKABLE void presentMenu(const QString& section);
    Q_INVOKABLE void toggleAdvancedMenu();
    Q_INVOKABLE void closeBottomMenu();
    Q_INVOKABLE void closeAdvancedMenu();
    CapturePickerMode capturePickerMode() const { return pickerMode; }
    QString capturePickerModeName() const;
    void setCapturePickerModeName(const QString& name);
    CaptureAreaPreset areaPreset() const { return chosenAreaPreset; }
    int areaPresetIndex() const { return int(chosenAreaPreset); }
    Q_INVOKABLE void chooseAreaPreset(int index);
    bool hasDisplays() const { return !catalog.displays.empty(); }
    // The rows of the picker's current mode: {title, selected}.
    QVariantList sourceRows() const;
    Q_INVOKABLE void chooseSource(int row);
    const CaptureSourceCatalog& sourceCatalog() const { return catalog; }
    void syncPickerModeWithCurrentTarget();
    Q_INVOKABLE void handleExitCommand();
    // The launcher's split of an offered size: {compact, horizontalInset, verticalInset,
    // settingsWidth, previewWidth, compactStageHeight}; and the record page's padding.
    Q_INVOKABLE QVariantMap arrangement(double width, double height) const;
    Q_INVOKABLE double recordPagePadding(double pageWidth) const;
    // The height of a device or source list of `rows` rows.
    Q_INVOKABLE double deviceListHeight(int rows) const;
    Q_INVOKABLE void quit();

    // MARK: record flow
    Q_INVOKABLE void record() { refreshPreflight(); }
    void refreshPreflight();
    void beginRecordingWithCountdown();
    Q_INVOKABLE void cancelCountdown();
    std::optional<int> countdownRemaining() const { return countdown; }
    int countdownValue() const { return countdown.value_or(0); }
    bool preflightShown() const { return preflightReport.has_value(); }
    const std::optional<RecordingPreflightReport>& staticReport() const { return preflightReport; }
    const std::optional<ActivePreflightReport>& liveReport() const { return activePreflightReport; }
    QVariantList preflightRows() const;
    QVariantList liveRows() const;
    bool isActivePreflightRunning() const { return probeRunning; }
    bool overlayCanRecord() const;
    bool busy() const { return flowBusy; }
    bool preparing() const {
        return flowBusy || probeRunning || recorder.phase().kind == RecorderPhase::Kind::preparing;
    }
    Q_INVOKABLE void closePreflight();
    Q_INVOKABLE void retryPreflight() { refreshPreflight(); }
    Q_INVOKABLE void recordFromOverlay();
    Q_INVOKABLE void allowPermission(const QString& check);
    Q_INVOKABLE void openFocusSettings();
    Q_INVOKABLE void disableFocusReminder();

    // Texts of the overlay rows.
    static QString preflightTitle(RecordingPreflightCheck check);
    static QString preflightDetail(const RecordingPreflightItem& item);

signals:
    void changed();
    // A take was asked for (after the countdown, or at once).
    void recordingRequested();
    // Esc with nothing open, or the close button: leave the launcher.
    void closeRequested();

private:
    // The length of the part a prepared replacement takes the place of (the take's length); 0 without one.
    double replacePartLength() const;
    // A display's title in the interface language: "Display 2 (2560×1440)" / "Дисплей 2 (2560×1440)";
    // empty when the catalogue has no such display. The catalogue's own name stays for the stored
    // target and the logs.
    QString displayTitle(std::uint32_t displayID) const;
    void recorderChanged();
    void phaseChanged();
    void updateSelfPreview();
    void loadDevices();
    void takeDevices(Devices devices);  // the caller tells the view
    QString missingDeviceTitle(const std::vector<CaptureDevice>& connected, const std::optional<std::string>& chosen,
                               const char* noneKey) const;
    void loadCaptureSources();
    // The open screen menu lists the sources again, the shown idle launcher the devices.
    void updateRefreshes();
    void clearReports();
    void probe(RecordingPreflightReport staticReport);
    // Leaving the page: the checks and the probe of a press are dropped and start nothing.
    void abandonPreflight();
    void tick();
    void startTake();

    RecorderViewModel& recorder;
    SelfPreviewController& selfPreview;
    AppSettings& settings;
    Dependencies deps;

    // What the recorder showed last, to see which of its values changed.
    std::optional<CaptureTarget> seenTarget;
    RecordingMode seenMode = RecordingMode::screen;
    std::optional<CameraBackgroundEffect> seenBackground;
    bool seenCamera = false;
    bool seenPreview = false;
    std::optional<std::string> seenCameraID;
    bool shown = false;
    bool lastHadFrame = false;
    bool onboardingCompleted = false;
    QString settingsHelp;  // until the recorder's phase changes

    // Launcher state.
    std::vector<CaptureDevice> cameras;
    std::vector<CaptureDevice> microphones;
    bool listedDevices = false;
    std::vector<CaptureDevice> seenDevices;  // every device listed so far, to name one that went away
    CaptureSourceCatalog catalog;
    bool sourcesLoading = false;
    QTimer sourceRefresh;  // while the screen menu is open: windows come and go
    bool devicesLoading = false;
    QTimer deviceRefresh;  // while the launcher shows, idle: cameras and microphones come and go
    CapturePickerMode pickerMode = CapturePickerMode::display;
    CaptureAreaPreset chosenAreaPreset = CaptureAreaPreset::center80;
    std::optional<LauncherSettingsSection> bottomMenu;
    bool advancedMenu = false;
    std::optional<int> countdown;
    QTimer countdownTimer;
    std::optional<RecordingPreflightReport> preflightReport;
    std::optional<ActivePreflightReport> activePreflightReport;
    bool probeRunning = false;
    bool flowBusy = false;  // from a press until its countdown, overlay or start
    std::function<void()> cancelProbe;  // while a probe runs
    int pressNumber = 0;  // which press the checks and the probe under way belong to
};

}  // namespace brivel
