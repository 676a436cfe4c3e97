#pragma once
// The pictures of the segment lane's filmstrip: screen frames decoded on a few worker
// threads of low priority (each with its own decoder), scaled to the slot's size in pixels, and kept in memory up
// to a byte limit (least recently used first out).
//
// A request names a time of the screen track (composition time: source time plus the
// screen file's lead-in), a size and a tolerance. Times are rounded to the nearest
// tenth of a second, so nearby requests share a picture. The worker takes the key
// frame at or before the time and decodes on only while the picture shown is more
// than the tolerance early: a long timeline, whose slots lie far apart, costs one
// key frame per slot; a short one gets exact pictures. Requests for one key are
// decoded once; the newest request is served first, so the slots in view come before
// those scrolled past. A failure is not remembered: the next request tries again.
//
// A new screen track (another project, new freezes or media edits) empties the cache;
// pictures of the old track that arrive later are dropped.
//
// Called on the GUI thread; `imagesReady` is emitted there. Going away never waits for a
// decode: the workers are told to stop and end on their own after the picture at hand,
// keeping what they share with the cache alive until then.

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "RenderEngine/MediaComposition.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace brivel {

class FilmstripCacheLive : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t defaultMemoryLimit = 96u << 20;
    static constexpr int workerCount = 3;

    explicit FilmstripCacheLive(std::size_t memoryLimitBytes = defaultMemoryLimit, QObject* parent = nullptr);
    ~FilmstripCacheLive() override;

    // The screen track the pictures come from; none shows nothing. An equal track keeps
    // the cache.
    void setTrack(std::optional<CompositionTrack> track);
    const std::optional<CompositionTrack>& track() const { return screen; }

    // The cached picture, or a null image.
    QImage cachedImage(double time, QSize pixels);
    // The cached picture of that height nearest in time (any width), or a null image: what a
    // slot shows while its own picture is not there yet, say while a trim moves every slot.
    QImage nearestImage(double time, int heightPixels) const;
    // Asks for a picture unless it is cached or under way.
    void request(double time, QSize pixels, double tolerance);
    // Forgets requests not started yet (the slots they were for went out of view).
    void dropPending();

    std::size_t memoryUsed() const { return bytes; }
    std::size_t memoryLimit() const { return limit; }
    int decodedCount() const { return decoded; }
    bool isIdle() const;

signals:
    void imagesReady();

private:
    struct Key {
        std::int64_t tenths = 0;
        int width = 0;
        int height = 0;
        auto operator<=>(const Key&) const = default;
    };
    struct Job {
        Key key;
        double time = 0;
        double tolerance = 0;
        std::uint64_t generation = 0;
    };
    struct Entry {
        QImage image;
        std::list<Key>::iterator use;
    };
    // What the workers share with the cache; they hold it until they end.
    struct Shared {
        std::mutex mutex;  // guards everything below
        std::condition_variable_any wake;
        std::deque<Job> jobs;  // newest at the front
        std::optional<CompositionTrack> workerTrack;
        std::uint64_t generation = 0;
        int busy = 0;  // workers decoding now
    };
    static Key keyFor(double time, QSize pixels);
    void store(const Key& key, QImage image, std::uint64_t generation);
    static void run(const std::shared_ptr<Shared>& shared, const QPointer<FilmstripCacheLive>& self,
                    std::stop_token stop);

    // GUI thread only.
    std::optional<CompositionTrack> screen;
    std::map<Key, Entry> images;
    std::list<Key> recency;  // most recent first
    std::set<Key> underWay;
    std::size_t bytes = 0;
    const std::size_t limit;
    int decoded = 0;

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::vector<BackgroundJob> workers;  // last member: dropped first, which stops them
};

}  // namespace brivel
