/*
 * Serves filmstrip pictures from a GUI-thread cache: a map of images, a most-recent-first list of
 * keys, and a set of keys under way. request pushes a job onto the shared deque and wakes a
 * worker. Each worker loop takes the front job, finds the file and file time through fileTimeAt,
 * seeks or reads on in its own decoder, scales the picture, and posts it to the GUI thread. There,
 * store inserts it and evicts the oldest pictures. setTrack raises the shared generation, so
 * queued jobs and late results for the old track are dropped.
 */
#include "FilmstripCacheLive.h"

#include "RenderEngine/PictureScaler.h"
#include "RenderEngine/VideoFileDecoder.h"

#include "BrivelApp/AppCore/GuiThread.h"

#include "Platform/ThreadPriority.h"

#include <cmath>

namespace brivel {

namespace {

// The span that shows composition time t, or in a gap the one before it (its last picture holds).
std::optional<std::pair<std::filesystem::path, double>> fileTimeAt(const CompositionTrack& track, double t) {
    if (const CompositionSpan* span = track.spanAt(t)) return std::pair(span->file, span->fileTime(t));
    // The last span, in list order, that starts at or before t.
    const CompositionSpan* before = nullptr;
    for (const CompositionSpan& span : track.spans())
        if (span.at <= t) before = &span;
    if (!before) {
        // A time before every span shows the first span's opening picture.
        if (track.spans().empty()) return std::nullopt;
        before = &track.spans().front();
        return std::pair(before->file, before->fileStart);
    }
    // One millisecond short of the end keeps the time inside the span: a span ending at 12.0 with
    // t 13.5 in a gap shows its picture at 11.999. A span with no finite end uses t itself.
    const double held = std::isfinite(before->end()) ? before->end() - 1e-3 : t;
    return std::pair(before->file, before->fileTime(held));
}

}  // namespace

FilmstripCacheLive::FilmstripCacheLive(std::size_t memoryLimitBytes, QObject* parent)
    : QObject(parent), limit(memoryLimitBytes) {
    QPointer<FilmstripCacheLive> self(this);
    for (int i = 0; i < workerCount; ++i)
        workers.push_back(BackgroundJobs::start([shared = shared, self](std::stop_token stop) { run(shared, self, stop); }));
}

FilmstripCacheLive::~FilmstripCacheLive() {
    // Waiting workers wake through their stop; a decoding one ends after its picture.
    for (BackgroundJob& worker : workers) worker.cancel();
}

FilmstripCacheLive::Key FilmstripCacheLive::keyFor(double time, QSize pixels) {
    // Tenths of a second, rounded: 12.34 s and 12.36 s give 123 and 124, while 12.31 s shares 123
    // with 12.34 s.
    return {static_cast<std::int64_t>(std::llround(time * 10)), pixels.width(), pixels.height()};
}

void FilmstripCacheLive::setTrack(std::optional<CompositionTrack> track) {
    if (track == screen) return;
    screen = std::move(track);
    // underWay is emptied too, since results for the old track never reach the cache.
    images.clear();
    recency.clear();
    underWay.clear();
    bytes = 0;
    std::lock_guard lock(shared->mutex);
    // A new generation makes workers skip old jobs and makes store drop pictures already decoded
    // for the old track.
    ++shared->generation;
    shared->jobs.clear();
    shared->workerTrack = screen;
}

QImage FilmstripCacheLive::cachedImage(double time, QSize pixels) {
    auto it = images.find(keyFor(time, pixels));
    if (it == images.end()) return {};
    // splice moves the key to the front without invalidating the iterator the entry keeps.
    recency.splice(recency.begin(), recency, it->second.use);
    return it->second.image;
}

QImage FilmstripCacheLive::nearestImage(double time, int heightPixels) const {
    if (!std::isfinite(time) || images.empty()) return {};
    const std::int64_t tenths = std::llround(time * 10);
    const QImage* best = nullptr;
    std::int64_t bestDistance = 0;
    // Only the height is compared, so a slot may borrow a picture of another width. At equal
    // distance, the first key in map order wins: for tenths 120, cached 118 and 122 give 118.
    for (const auto& [key, entry] : images) {
        if (key.height != heightPixels) continue;
        const std::int64_t distance = key.tenths > tenths ? key.tenths - tenths : tenths - key.tenths;
        if (!best || distance < bestDistance) {
            best = &entry.image;
            bestDistance = distance;
        }
    }
    return best ? *best : QImage();
}

void FilmstripCacheLive::request(double time, QSize pixels, double tolerance) {
    if (!screen || !std::isfinite(time) || pixels.isEmpty()) return;
    const Key key = keyFor(time, pixels);
    // underWay stops a second job for a key already queued or being decoded.
    if (images.count(key) || underWay.count(key)) return;
    underWay.insert(key);
    {
        std::lock_guard lock(shared->mutex);
        // Pushed to the front, so the newest request is taken first; a negative tolerance counts
        // as zero.
        shared->jobs.push_front({key, time, std::max(0.0, tolerance), shared->generation});
    }
    shared->wake.notify_one();
}

void FilmstripCacheLive::dropPending() {
    std::lock_guard lock(shared->mutex);
    // Jobs a worker already took stay under way; their results still come through store.
    for (const Job& job : shared->jobs) underWay.erase(job.key);
    shared->jobs.clear();
}

bool FilmstripCacheLive::isIdle() const {
    std::lock_guard lock(shared->mutex);
    // A worker counts as busy until it comes back for the next job, which is after it posts its
    // picture. That picture may therefore still be waiting for the GUI thread.
    return shared->jobs.empty() && shared->busy == 0;
}

void FilmstripCacheLive::store(const Key& key, QImage image, std::uint64_t jobGeneration) {
    {
        std::lock_guard lock(shared->mutex);
        if (jobGeneration != shared->generation) return;  // made for a track no longer shown
    }
    // Cleared even for a null image, so a failed key can be requested again.
    underWay.erase(key);
    if (image.isNull()) return;
    ++decoded;
    const std::size_t size = static_cast<std::size_t>(image.sizeInBytes());
    recency.push_front(key);
    images[key] = Entry{std::move(image), recency.begin()};
    bytes += size;
    // Oldest pictures leave first, but the newest one always stays, even when it alone is over the
    // limit.
    while (bytes > limit && recency.size() > 1) {
        auto old = images.find(recency.back());
        bytes -= static_cast<std::size_t>(old->second.image.sizeInBytes());
        images.erase(old);
        recency.pop_back();
    }
    emit imagesReady();
}

void FilmstripCacheLive::run(const std::shared_ptr<Shared>& shared, const QPointer<FilmstripCacheLive>& self,
                             std::stop_token stop) {
    // Thumbnails wait for everything else: playback, decoding for export, the interface.
    giveWayOnCurrentThread();
    std::unique_ptr<VideoFileDecoder> decoder;
    std::optional<DecodedPicture> shown;    // the latest picture at or before the last target
    std::optional<DecodedPicture> pending;  // decoded after it, not yet shown
    PictureScaler scaler;
    std::uint64_t decoderGeneration = 0;
    bool working = false;
    while (!stop.stop_requested()) {
        Job job;
        std::optional<CompositionTrack> track;
        {
            std::unique_lock lock(shared->mutex);
            // The previous job is counted as finished only here, on the way back to waiting.
            if (working) --shared->busy;
            working = false;
            // The stop token also wakes this wait, so cancel() reaches an idle worker.
            shared->wake.wait(lock, stop, [&] { return !shared->jobs.empty(); });
            if (stop.stop_requested()) return;
            job = shared->jobs.front();
            shared->jobs.pop_front();
            ++shared->busy;
            working = true;
            // A stale job is skipped; working stays set, so the count is lowered on the next pass.
            if (job.generation != shared->generation) continue;
            // A new track may use other files or times, so the decoder and any pictures read ahead
            // are dropped.
            if (decoderGeneration != shared->generation) {
                decoder.reset();
                shown.reset();
                pending.reset();
                decoderGeneration = shared->generation;
            }
            // A copy taken under the lock lets the decoding below run without holding it.
            track = shared->workerTrack;
        }
        QImage image;
        if (track) {
            if (const auto place = fileTimeAt(*track, job.time)) {
                const auto& [file, fileTime] = *place;
                if (!decoder || decoder->file() != file) {
                    // One picture per slot: one decoding thread, which gives it at once (side-by-side
                    // decoding would decode several more before handing the first out).
                    decoder = VideoFileDecoder::open(file, 1);
                    shown.reset();
                    pending.reset();
                }
                // Reading on in the open file beats a seek when the target lies a little ahead.
                const bool readOn = shown && shown->time <= fileTime + 1e-4 && fileTime - shown->time < 1.0;
                if (decoder && !readOn) {
                    shown.reset();
                    pending.reset();
                    if (decoder->seek(fileTime)) shown = decoder->next();
                }
                // While the shown picture is more than the tolerance early, decode forward. With
                // tolerance 0.5 and target 10.0, a picture at 9.2 is replaced by one at 9.6, and
                // the loop stops there. A picture past the target stays pending for the next job
                // in this file.
                while (decoder && shown && fileTime - shown->time > job.tolerance) {
                    std::optional<DecodedPicture> next = std::move(pending);
                    pending.reset();
                    if (!next) next = decoder->next();
                    if (!next) break;
                    if (next->time > fileTime + 1e-4) {  // past the target: the one before shows
                        pending = std::move(next);
                        break;
                    }
                    shown = std::move(next);
                }
                if (shown && shown->frame) {
                    image = QImage(job.key.width, job.key.height, QImage::Format_RGB32);
                    const AVFrame& frame = *shown->frame;
                    // The whole frame is scaled into the key's pixel size; a failed draw yields a
                    // null image.
                    if (!scaler.draw(frame, Rect{0, 0, double(frame.width), double(frame.height)}, image,
                                     QRect(0, 0, job.key.width, job.key.height)))
                        image = QImage();
                }
            }
        }
        if (stop.stop_requested()) return;
        // Null images are posted too, so store can clear the key from underWay. A cache that is
        // gone makes the call do nothing.
        GuiThread::post([self, key = job.key, image = std::move(image), generation = job.generation]() mutable {
            if (self) self->store(key, std::move(image), generation);
        });
    }
}

}  // namespace brivel
