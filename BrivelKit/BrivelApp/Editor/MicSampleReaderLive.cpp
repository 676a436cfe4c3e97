#include "MicSampleReaderLive.h"

#include "GuiThread.h"
#include "Platform/ThreadPriority.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace brivel {

void MicSampleReaderLive::samples(const std::filesystem::path& micURL, Done done) {
    if (auto it = cache.find(micURL); it != cache.end()) {
        if (done) done(it->second);
        return;
    }
    auto [waiting, first] = inFlight.try_emplace(micURL);
    waiting->second.push_back(std::move(done));
    if (!first) return;  // one decode serves every caller
    ++started;
    QPointer<MicSampleReaderLive> self(this);
    decodes[micURL] = BackgroundJobs::start([self, micURL, engine = playback](std::stop_token stop) {
        // The waveform gives way to the picture, the sound and the interface (the threads that
        // read its parts start from this one, and the thread is this job's alone).
        giveWayOnCurrentThread();
        Envelope envelope;
        try {
            envelope = engine->micEnvelope(micURL, stop);
        } catch (const std::exception&) {
            envelope.clear();
        }
        if (stop.stop_requested()) return;  // the reader went: nobody waits for this
        GuiThread::post(
            [self, micURL, envelope = std::move(envelope)] {
                if (!self) return;
                self->decodes.erase(micURL);
                self->cache[micURL] = envelope;
                std::vector<Done> callers = std::move(self->inFlight[micURL]);
                self->inFlight.erase(micURL);
                for (Done& caller : callers)
                    if (caller) caller(envelope);
            });
    });
}

}  // namespace brivel
