#pragma once
// What the editor plays a project with: the media of an edit, the pictures made ahead of
// the master clock, the sound on the edited timeline and the microphone's loudness
// envelope. The editor's view models ask for them here and never make the renderers
// themselves, so that their logic can be tested with a fake; the live engine
// (PlaybackLive) is made once, by the application's start-up.
//
// sources() and micEnvelope() block on disk and decoding: call them off the GUI thread.
// The pictures and sound it makes are their caller's; see PlaybackFrameRenderer and
// PlaybackAudioRenderer for what each promises.

#include "PlaybackPhaseObserver.h"
#include "ScreenPlaybackAssetBuilder.h"

#include "EditModel/AudioMixState.h"
#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "EditModel/ProjectManifest.h"
#include "RenderEngine/MediaComposition.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace brivel {

// The pictures of one project's media, paused on an edited time or playing against a clock.
class PlaybackPictures {
public:
    struct Media {
        std::filesystem::path projectURL;
        CompositionTrack screen;
        std::optional<CompositionTrack> camera;
        double screenLeadIn = 0;
        double cameraLeadIn = 0;
        int fps = 30;
        bool primaryVideoFillsFrame = false;
        CursorTimeline cursorTimeline;
    };
    struct Frame {
        QImage image;
        double edited = 0;
        double source = 0;
        QImage display;  // the picture at the display size, when one is set and differs
        // Where on the spring clock a moving camera was drawn.
        double placedAt = std::numeric_limits<double>::quiet_NaN();
    };
    struct Statistics {
        std::int64_t shown = 0;
        std::int64_t dropped = 0;
        std::int64_t prepared = 0;      // pictures made ahead while paused, for a play to start with
        std::int64_t preparations = 0;  // of those, made or being made and still held now
    };
    using OnFrame = std::function<void(Frame)>;
    using MasterClock = std::function<double()>;  // edited seconds now; any thread
    using Monotonic = std::function<double()>;    // seconds on a monotonic clock; any thread

    virtual ~PlaybackPictures() = default;
    virtual void setState(EditState state) = 0;
    virtual void placeCameraAtOnce() = 0;
    virtual void setDisplaySize(QSize size) = 0;
    virtual void show(double edited, std::optional<EditState> newState = std::nullopt) = 0;
    virtual void play(MasterClock clock, std::optional<EditState> newState = std::nullopt, double rate = 1) = 0;
    virtual void pause() = 0;
    virtual void firstPictureOnScreen() = 0;
    virtual void setPhaseObserver(std::shared_ptr<PlaybackPhaseObserver> observer) = 0;
    // No frame is handed out once this returns.
    virtual void retire() = 0;
    virtual Statistics statistics() const = 0;
};

// The sound of one play, from an edited time on.
class PlaybackSound {
public:
    virtual ~PlaybackSound() = default;
    virtual void setMix(const AudioMixState& mix) = 0;
    // Where the sound handed out next begins, once sound from `edited` on is ready (none yet).
    virtual std::optional<double> startAt(double edited) = 0;
    // Interleaved stereo 48 kHz float frames; any thread, never blocks.
    virtual std::size_t pull(float* samples, std::size_t frames) = 0;
};

class Playback {
public:
    using Envelope = std::vector<float>;

    virtual ~Playback() = default;
    // Screen, camera and microphone of one edit. Blocks; throws when the media cannot be opened.
    virtual PlaybackSources sources(const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                                    const EditState& state) = 0;
    virtual std::unique_ptr<PlaybackPictures> pictures(PlaybackPictures::Media media, EditState state, int width,
                                                       int height, PlaybackPictures::OnFrame onFrame,
                                                       PlaybackPictures::Monotonic monotonic) = 0;
    // The sound of `state` from `startEdited` on, at `rate` edited seconds a second.
    virtual std::shared_ptr<PlaybackSound> sound(const EditState& state, const ProjectManifest& manifest,
                                                 const PlaybackSources& media,
                                                 const std::filesystem::path& projectURL, double startEdited,
                                                 double rate, AudioMixState mix) = 0;
    // A microphone file's loudness envelope (MicSampleReader's). Blocks; throws when the file
    // cannot be read. A stop ends it early.
    virtual Envelope micEnvelope(const std::filesystem::path& file, std::stop_token stop) = 0;
};

}  // namespace brivel
