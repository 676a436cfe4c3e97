#pragma once
// A track recorder whose chunk files are all written through one
// RollingChunkWriter (the camera's and the microphone's): pausing, the chunk
// boundaries, the start time, the warning and both reporters are the writer's,
// and are answered here. The recorder captures and hands samples to `writer`.
//
// The writer is constructed before the recorder's own members and destroyed
// after them: a recorder's queues that feed the writer stop before it goes.

#include "RollingChunkWriter.h"
#include "TrackRecorder.h"

#include <optional>
#include <string>
#include <utility>

namespace brivel {

class RollingTrackRecorder : public TrackRecorder {
public:
    void pause() final { writer.pause(); }
    void resume() final { writer.resume(); }
    void alignChunkBoundaries(double anchorHostTime) final { writer.alignFirstChunkEnd(anchorHostTime); }
    std::optional<double> startedAtHostTime() const final { return writer.startedAtHostTime(); }
    std::optional<std::string> recordingWarning() const final { return writer.recordingWarning(); }
    void setChunkReporter(ChunkReporter reporter) final { writer.setChunkReporter(std::move(reporter)); }
    void setHealthReporter(HealthReporter reporter) final { writer.setHealthReporter(std::move(reporter)); }

protected:
    explicit RollingTrackRecorder(RollingChunkWriter::Options options) : writer(std::move(options)) {}

    RollingChunkWriter writer;
};

}  // namespace brivel
