#pragma once
// The launcher's camera self preview: the user's camera before a take, with
// the chosen background effect already applied.
//
// It owns no camera: it holds a lease on the camera hub's camera, whose frame
// slot is its claim. Before a take it empties the slot and keeps the lease
// until the take holds the camera itself (the launcher stops the preview once
// the take records), so the take starts on a camera that already runs; after
// the take the launcher starts it again. A generation counter makes a late
// answer of a superseded start harmless: it publishes nothing, and its lease
// goes at once when a stop came in between (else it is kept like a released
// one).
//
// Threads. A QObject of the GUI thread: every member and every published value
// live there. Acquiring a lease (opening the camera) runs on
// "launcher.selfpreview.session"; letting one go never waits. Frames arrive on
// the camera's capture thread, hop to the GUI thread and are composited on
// "launcher.selfpreview.compositor". At most one frame is in flight: frames
// that arrive meanwhile are dropped, never queued, so a slow segmenter lowers
// the preview's frame rate instead of adding delay.

#include "BrivelApp/RecordingControl/RecorderPhase.h"

#include "Recorder/CameraSessionHub.h"
#include "Foundation/SerialQueue.h"
#include "RenderEngine/PersonSegmentation.h"

#include "EditModel/CameraBackgroundEffect.h"

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brivel {

enum class SelfPreviewAuthorization { unknown, authorized, denied };

struct SelfPreviewLifecycle {
    int generation = 0;
    bool shouldStopSupersededStart = false;
    bool ownsHubClaim = false;
    bool operator==(const SelfPreviewLifecycle&) const = default;
};

class SelfPreviewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The launcher host owns the self preview.")
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(QString authorization READ authorizationText NOTIFY changed)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)

public:
    using MakeSegmentation = std::function<std::unique_ptr<PersonSegmentation>()>;
    // Every field is required (the composition root's makeLiveSelfPreviewDependencies).
    struct Dependencies {
        CameraSessionHub* hub = nullptr;
        MakeSegmentation makeSegmentation;
        std::function<void(std::string_view)> log;
        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    explicit SelfPreviewController(Dependencies dependencies, QObject* parent = nullptr);
    // What it was made with.
    Dependencies dependencies() const { return {&hub, makeSegmentation, logLine}; }
    ~SelfPreviewController() override;

    // Claims the hub and starts delivering frames; nothing while a take prepares or records.
    void start(const std::optional<std::string>& deviceID, const RecorderPhase& phase);
    // Gives up the claim and keeps the camera running for the take.
    void releaseForRecording();
    // Gives up the claim and lets go of the camera (which stops unless a take holds it).
    void stop();
    void setEffect(const std::optional<CameraBackgroundEffect>& effect);

    bool isRunning() const { return running; }
    SelfPreviewAuthorization authorization() const { return auth; }
    QString authorizationText() const;
    const QImage& compositedFrame() const { return frame; }
    bool hasFrame() const { return !frame.isNull(); }
    const SelfPreviewLifecycle& lifecycle() const { return life; }
    const std::optional<std::string>& currentDeviceID() const { return deviceID; }

signals:
    void changed();
    void frameChanged();

private:
    void process(SharedVideoFrame videoFrame);
    void clearFrame();
    void log(std::string_view line) const;
    // Runs `work` on the GUI thread unless the controller is gone by then; from its own queues
    // (which are drained before it goes), never from the camera's thread.
    void postToGui(std::function<void()> work);
    // Empties the claim's frame slot and keeps its lease for whoever takes the camera next.
    void keepWithoutClaim();

    CameraSessionHub& hub;
    MakeSegmentation makeSegmentation;
    std::function<void(std::string_view)> logLine;

    // GUI thread.
    std::optional<std::string> deviceID;
    bool running = false;
    SelfPreviewAuthorization auth = SelfPreviewAuthorization::unknown;
    SelfPreviewLifecycle life;
    std::optional<CameraBackgroundEffect> effect;
    bool isProcessingFrame = false;
    std::shared_ptr<const QImage> lastMask;
    int frameIndex = 0;
    QImage frame;
    std::shared_ptr<CameraLease> claim;   // its frame slot feeds the preview
    std::shared_ptr<CameraLease> parked;  // keeps the camera running for a take or a newer start

    // Compositor queue only.
    std::shared_ptr<std::unique_ptr<PersonSegmentation>> segmentation =
        std::make_shared<std::unique_ptr<PersonSegmentation>>();

    // Last members: drained before the fields above go.
    SerialQueue compositor{"launcher.selfpreview.compositor"};
    SerialQueue session{"launcher.selfpreview.session"};
};

}  // namespace brivel
