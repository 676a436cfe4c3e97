#pragma once
// The camera track of a take: holds a lease on the camera of the camera
// session hub for the length of the take, with the lease's two slots and its
// capture-graph lock, and writes H.264 chunk files of
// about five seconds ("camera.mp4", "camera-chunk-0001.mp4", ...) through a
// RollingChunkWriter, one encoder running across them (MediaChunkWriterFactoryLive). In a camera-only take it is built with the logical track
// `screen`: its chunks are journaled as the screen track, while its health
// events still name the camera.
//
// Threads: the lease's slots run on the camera's capture thread and only report
// and hand each frame to the writer queue "recorder.camera.rollingWriter",
// where all chunk work runs. The preview hooks may be set from any thread;
// they are read under a lock and called outside it. start(), stop() and
// discard() come from the take's threads, one at a time.
//
// Beside the screen, the camera's encoder gives way: the writer queue and the
// encoder threads it starts run below the screen's encoders, on few threads,
// so that a busy machine takes its time from the camera's encoding before it
// takes it from the screen's pictures. Frames are never dropped for it: they
// wait, and while they pile up the encoder catches up (level with the screen's
// encoders, then with ordinary work), and the next chunks are encoded faster
// (VideoChunkFormat::speedStep).
//
// The take ends for the camera where its stop began (stopComing), though its
// stop comes after the screen's: frames captured from then on are not queued,
// and the camera is given back as soon as one shows that the frames before it
// have all arrived, before those still waiting for the encoder are written.

#include "CameraSessionHub.h"
#include "CaptureEnd.h"
#include "RollingTrackRecorder.h"
#include "Foundation/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brivel {

class CameraTrackRecorderLive final : public RollingTrackRecorder {
public:
    struct Dependencies {
        CameraSessionHub* hub = nullptr;                  // required: the hub of the process's owner
        std::shared_ptr<MediaChunkWriterFactory> writers;  // MediaChunkWriterFactoryLive when empty
        HostClockSource clock = HostClock::now;
        double firstSampleSeconds = 5.0;
    };
    using PreviewAttachment = std::function<void(const std::shared_ptr<CameraCaptureSession>&)>;
    using PreviewFrameHandler = CameraSessionHub::FrameHandler;

    CameraTrackRecorderLive(std::optional<std::string> deviceID, RecordingTrack logicalTrack, CaptureTrack healthTrack,
                            Dependencies dependencies);
    ~CameraTrackRecorderLive() override;

    // The hub's session while the hub runs.
    std::shared_ptr<CameraCaptureSession> captureSession() const;
    // Called once at start with the running session, then 100 ms to settle.
    void setPreviewAttachment(PreviewAttachment hook);
    // Called with every camera frame while the recorder holds the camera.
    void setPreviewFrameHandler(PreviewFrameHandler hook);

    void start(const std::filesystem::path& outputPath) override;
    void stopComing() override;
    void stop(std::stop_token cancel) override;
    void discard(std::stop_token cancel) override;

    // The H.264 bit rate of a chunk: 10 bits a pixel, within 8 and 32 Mbit/s.
    static std::int64_t bitRate(int width, int height);

private:
    // What the lease's slots hold: the recorder while it lives, so a frame that
    // arrives after the recorder is gone is dropped. A slot borrows the
    // recorder (enter) only to copy a hook and queue the frame; it gives it
    // back (leave) before calling any hook or reporter, and the destructor
    // waits for the borrows under way. The mutex guards only these two fields
    // and is never held while another lock is taken.
    class Relay {
    public:
        CameraTrackRecorderLive* enter();  // the recorder, or null once it is gone
        void leave();
        void detach();  // no further borrows; returns once the current ones ended

    private:
        std::mutex mutex;
        std::condition_variable idle;
        CameraTrackRecorderLive* recorder = nullptr;
        int borrowed = 0;
        friend class CameraTrackRecorderLive;
    };

    void consume(MediaSample sample);  // writer queue
    MediaChunkFormat chunkFormat(const MediaSample& first);  // writer queue
    void adjustEncoderPriority(int framesWaiting);          // writer queue
    void cleanUpAfterStartFailure();
    void releaseCameraSession();
    void emptyCameraSlots();

    const std::optional<std::string> deviceID;
    const CaptureTrack healthTrack;
    const bool besideScreen;  // not the picture of a camera-only take
    CameraSessionHub& hub;
    const double firstSampleSeconds;
    const HostClockSource clock;
    CaptureEnd captureEnd;  // where the take's stop began
    const std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    std::unique_ptr<CameraLease> lease;  // from the start until the camera is given back

    mutable std::mutex hookLock;  // guards both hooks
    PreviewAttachment previewAttachment;
    PreviewFrameHandler previewFrameHandler;

    std::atomic<int> framesWaiting{0};  // handed to the writer queue, not yet taken up there
    std::atomic<bool> droppingForEncoder{false};  // the last frame found no room to wait
    std::atomic<bool> discarding{false};          // the take is thrown away: waiting frames are dropped
    // Writer queue only.
    int mostFramesWaiting = 0;  // since the active chunk opened
    int encoderSpeedStep = 0;
    bool encoderGivesWay = false;  // runs below the screen's encoders, and can come back up
    enum class EncoderPace { givingWay, catchingUp, rescuing };
    EncoderPace encoderPace = EncoderPace::rescuing;
    // Someone waits on the writer: a start for its first frame, a stop for its last
    // chunk. Meanwhile the encoder does not give way (any thread).
    std::atomic<bool> starting{true};
    std::atomic<bool> stopping{false};

    SerialQueue sampleQueue{"recorder.camera.rollingWriter"};  // stopped before `writer` goes
};

}  // namespace brivel
