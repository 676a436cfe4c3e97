/*
 * Keeps a State per watched track, fed by the record and set calls: counters, last-sample time, a
 * window of time-stamped sample and drop buckets, connection, failure and a recovering deadline.
 * tick(now) reads these states without changing them and derives each track's status and issues.
 * It then compares issue ids with those of the previous tick to emit started and resolved
 * transitions. Finally it folds the track statuses and the disk estimate into one capture status.
 * The disk estimate comes from the free bytes last passed to updateFreeBytes and the policy's
 * expected write rate.
 */
#include "CaptureHealthMonitor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivel {
namespace {

// Counters saturate instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    // On overflow the result pins to the limit on b's side: max when b is positive, min otherwise.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::string trackIssueID(CaptureTrack track, std::string_view suffix) {
    // Ids take the form track.<raw value>.<suffix>, so each track's problem keeps one id across
    // ticks.
    return "track." + std::string(rawValue(track)) + "." + std::string(suffix);
}

bool anyTrackIs(const std::vector<TrackHealthSnapshot>& tracks, CaptureHealthStatus status) {
    for (const auto& t : tracks)
        if (t.status == status) return true;
    return false;
}

}  // namespace

// startedAt reads nowProvider, which is declared before it, so the clock is set by then. Duplicate
// tracks collapse in the set, and each track gets one State.
CaptureHealthMonitor::CaptureHealthMonitor(const std::vector<CaptureTrack>& tracks, CaptureHealthPolicy policy,
                                           NowProvider now)
    : policy(std::move(policy)),
      tracks(tracks.begin(), tracks.end()),
      nowProvider(std::move(now)),
      startedAt(nowProvider()) {
    for (CaptureTrack t : this->tracks) states[t] = State{};
}

CaptureHealthMonitor::State* CaptureHealthMonitor::watched(CaptureTrack track) {
    auto it = states.find(track);
    return it == states.end() ? nullptr : &it->second;
}

void CaptureHealthMonitor::start(std::optional<double> at) {
    stopped = false;
    const double t = timeOr(at);
    // Every track becomes connected and unfailed and reports recovering until t plus tickInterval.
    // Example: start at 50 with the default 0.5 gives recovering until 50.5.
    for (auto& [track, state] : states) {
        state.connected = true;
        state.failureMessage.reset();
        state.recoveringUntil = t + policy.tickInterval;
    }
}

void CaptureHealthMonitor::stop(std::optional<double>) { stopped = true; }

void CaptureHealthMonitor::addToWindow(State& state, double at, std::int64_t samples, std::int64_t drops) const {
    const double oldest = at - policy.droppedRateWindow;
    // Pruning happens only when something is added. Example: with window 5 and at 12, buckets
    // stamped before 7 go. tick filters by time again.
    std::erase_if(state.buckets, [oldest](const SampleBucket& b) { return b.timestamp < oldest; });
    // A report within a millisecond of an existing bucket merges into it, searching from the
    // newest. Otherwise a new bucket is appended.
    for (auto it = state.buckets.rbegin(); it != state.buckets.rend(); ++it) {
        if (std::fabs(it->timestamp - at) < 0.001) {
            it->samples = saturatingAdd(it->samples, samples);
            it->drops = saturatingAdd(it->drops, drops);
            return;
        }
    }
    state.buckets.push_back({at, samples, drops});
}

void CaptureHealthMonitor::recordSample(CaptureTrack track, std::int64_t count, std::int64_t bytesWritten,
                                        std::optional<double> at) {
    State* s = watched(track);
    if (!s || count <= 0 || stopped) return;
    const double t = timeOr(at);
    s->sampleCount = saturatingAdd(s->sampleCount, count);
    s->bytesWritten = saturatingAdd(s->bytesWritten, bytesWritten > 0 ? bytesWritten : 0);
    // Any sample refreshes the staleness clock and ends the starting state.
    s->lastSampleAt = t;
    addToWindow(*s, t, count, 0);
}

void CaptureHealthMonitor::recordHeartbeat(CaptureTrack track, std::optional<double> at) {
    State* s = watched(track);
    if (!s || stopped) return;
    // A heartbeat only keeps the track from going stale. It adds nothing to the drop-rate window.
    s->lastSampleAt = timeOr(at);
}

void CaptureHealthMonitor::recordDroppedSamples(CaptureTrack track, std::int64_t count, std::optional<double> at) {
    State* s = watched(track);
    if (!s || count < 1 || stopped) return;
    const double t = timeOr(at);
    s->droppedSampleCount = saturatingAdd(s->droppedSampleCount, count);
    // Drops set the last-sample time only when none exists. A track that only drops therefore
    // leaves starting but still goes stale after staleAfter.
    if (!s->lastSampleAt) s->lastSampleAt = t;
    addToWindow(*s, t, 0, count);
}

void CaptureHealthMonitor::recordBytesWritten(std::int64_t bytes, CaptureTrack track) {
    State* s = watched(track);
    if (!s || bytes <= 0 || stopped) return;
    s->bytesWritten = saturatingAdd(s->bytesWritten, bytes);
}

void CaptureHealthMonitor::setAudioLevel(std::optional<double> level, CaptureTrack track) {
    State* s = watched(track);
    // Other tracks keep no level, and an absent level clears the stored one. Example clamps: 1.7
    // becomes 1, and -0.2 becomes 0.
    if (!s || (track != CaptureTrack::microphone && track != CaptureTrack::systemAudio)) return;
    if (!level) {
        s->audioLevel.reset();
        return;
    }
    const double v = *level;
    // A level that is not a number counts as silence rather than passing NaN on to the meter.
    s->audioLevel = v > 0 ? (v > 1 ? 1.0 : v) : 0.0;
}

void CaptureHealthMonitor::setConnected(bool connected, CaptureTrack track, std::optional<double> at) {
    State* s = watched(track);
    if (!s) return;
    if (connected) {
        s->failureMessage.reset();
        // The recovering window opens only on a change from disconnected. Reconnecting a track
        // that is already connected just clears its failure.
        if (!s->connected) s->recoveringUntil = timeOr(at) + policy.tickInterval;
        s->connected = true;
    } else {
        s->connected = false;
    }
}

void CaptureHealthMonitor::fail(CaptureTrack track, const std::string& message, std::optional<double>) {
    State* s = watched(track);
    if (!s) return;
    s->failureMessage = message;
    s->connected = true;
    // Because connected is forced true and the deadline is cleared, a later setConnected(true)
    // clears the failure without opening a recovering window. recover does open one.
    s->recoveringUntil.reset();
}

void CaptureHealthMonitor::recover(CaptureTrack track, std::optional<double> at) {
    State* s = watched(track);
    if (!s) return;
    s->connected = true;
    s->failureMessage.reset();
    s->recoveringUntil = timeOr(at) + policy.tickInterval;
}

void CaptureHealthMonitor::updateFreeBytes(std::optional<std::int64_t> value) { freeBytes = value; }

CaptureDiskEstimate CaptureHealthMonitor::diskEstimate() const {
    CaptureDiskEstimate e;
    if (!freeBytes) return e;  // unknown
    const std::int64_t free = *freeBytes;
    const double rate = policy.estimatedBytesPerSecond(tracks);
    e.freeBytes = free;
    e.estimatedBytesPerSecond = rate;
    e.expectedBytesPerSecond = rate;
    // With no expected write rate, the disk counts as healthy and no seconds remaining are
    // estimated.
    if (rate <= 0) {
        e.status = CaptureDiskStatus::healthy;
        e.remainingBytes = free;
        return e;
    }
    std::int64_t remaining = 0;
    // Example: 100,000,000 free bytes against the 256 MiB reserve leave 0 bytes and 0 seconds,
    // which is critical.
    if (__builtin_sub_overflow(free, policy.diskReserveBytes, &remaining)) remaining = 0;
    if (remaining < 0) remaining = 0;
    const double seconds = static_cast<double>(remaining) / rate;
    // The floor's product can only leave the 64-bit range with absurd policies; the cap then holds.
    const double product = rate * policy.diskCriticalMinimumSeconds;
    // The critical floor is the smaller of diskCriticalFreeBytesCap and the truncated product of
    // rate and diskCriticalMinimumSeconds.
    std::int64_t floor = policy.diskCriticalFreeBytesCap;
    if (std::isfinite(product) && product < 9.2e18 && product > -9.2e18) {
        const auto truncated = static_cast<std::int64_t>(product);
        if (truncated < floor) floor = truncated;
    }
    // Example with defaults: a rate of 1,000,000 B/s and 1,268,435,456 free bytes leave
    // 1,000,000,000 bytes, or 1000 seconds. The floor is 120,000,000, so the status is healthy.
    if (seconds <= policy.diskCriticalSeconds || free <= floor)
        e.status = CaptureDiskStatus::critical;
    else if (seconds <= policy.diskWarningSeconds)
        e.status = CaptureDiskStatus::warning;
    else
        e.status = CaptureDiskStatus::healthy;
    e.estimatedSecondsRemaining = seconds;
    e.remainingBytes = remaining;
    return e;
}

CaptureHealthSnapshot CaptureHealthMonitor::tick() { return tick(nowProvider()); }

CaptureHealthSnapshot CaptureHealthMonitor::tick(double now) {
    CaptureHealthSnapshot snapshot;
    snapshot.timestamp = now;
    snapshot.disk = diskEstimate();

    // std::set<CaptureTrack> orders by declaration; the snapshot lists tracks by raw value.
    std::vector<CaptureTrack> ordered(tracks.begin(), tracks.end());
    std::sort(ordered.begin(), ordered.end(),
              [](CaptureTrack a, CaptureTrack b) { return rawValue(a) < rawValue(b); });

    for (CaptureTrack track : ordered) {
        const State fresh;
        auto found = states.find(track);
        const State& s = found == states.end() ? fresh : found->second;

        std::int64_t samples = 0, drops = 0;
        for (const auto& b : s.buckets) {
            // Only buckets within [now - window, now] count, so reports stamped after the tick
            // time are left out.
            if (b.timestamp >= now - policy.droppedRateWindow && b.timestamp <= now) {
                samples = saturatingAdd(samples, b.samples);
                drops = saturatingAdd(drops, b.drops);
            }
        }
        const double total = static_cast<double>(samples) + static_cast<double>(drops);
        // Example: 95 samples and 5 drops give 0.05, critical under the default. 98 samples and 2
        // drops give 0.02, degraded.
        const double rate = total >= 1 ? static_cast<double>(drops) / total : 0;

        // Example: with a start at 100 and a tick at 111, a track that never sampled has passed
        // the grace of 10 and is stale.
        const double reference = s.lastSampleAt ? *s.lastSampleAt : startedAt;
        const double threshold = s.lastSampleAt ? policy.staleAfter : policy.startupGrace;
        double elapsed = now - reference;
        if (elapsed < 0) elapsed = 0;
        const bool recovering = s.recoveringUntil && now < *s.recoveringUntil;
        const bool isStale = elapsed >= threshold;

        CaptureHealthStatus status;
        // Stale is checked before starting, so a silent track past its grace is stale. Drop rates
        // decide the status only for connected, fresh, sampling tracks that are not recovering.
        if (stopped) status = CaptureHealthStatus::stopped;
        else if (s.failureMessage) status = CaptureHealthStatus::failed;
        else if (!s.connected) status = CaptureHealthStatus::disconnected;
        else if (recovering) status = CaptureHealthStatus::recovering;
        else if (isStale) status = CaptureHealthStatus::stale;
        else if (!s.lastSampleAt) status = CaptureHealthStatus::starting;
        else if (rate >= policy.criticalDroppedRate) status = CaptureHealthStatus::critical;
        else if (rate >= policy.degradedDroppedRate) status = CaptureHealthStatus::degraded;
        else status = CaptureHealthStatus::healthy;

        snapshot.tracks.push_back({track, status, s.connected, s.failureMessage, s.lastSampleAt, s.sampleCount,
                                   s.droppedSampleCount, rate, s.bytesWritten, s.audioLevel});

        using Severity = CaptureHealthIssueSeverity;
        // At most one of failed, disconnected or stale is raised per track, and none while
        // stopped.
        if (!stopped) {
            if (s.failureMessage) {
                CaptureHealthIssueContext context;
                context.detail = s.failureMessage;
                snapshot.issues.push_back({trackIssueID(track, "failed"), Severity::critical, track,
                                           "capture.track.failed", context, s.failureMessage});
            } else if (!s.connected) {
                snapshot.issues.push_back({trackIssueID(track, "disconnected"), Severity::critical, track,
                                           "capture.track.disconnected", {}, std::nullopt});
            } else if (isStale) {
                CaptureHealthIssueContext context;
                context.seconds = elapsed;
                snapshot.issues.push_back({trackIssueID(track, "stale"), Severity::critical, track,
                                           "capture.track.stale", context, std::nullopt});
            }
        }
        // Drop issues are raised even when stopped or recovering. Degraded and critical use
        // different ids, so crossing between them resolves one and starts the other.
        if (rate >= policy.criticalDroppedRate || rate >= policy.degradedDroppedRate) {
            const bool critical = rate >= policy.criticalDroppedRate;
            CaptureHealthIssueContext context;
            context.rate = rate;
            snapshot.issues.push_back({trackIssueID(track, critical ? "drops.critical" : "drops.degraded"),
                                       critical ? Severity::critical : Severity::warning, track,
                                       critical ? "capture.track.drops.critical" : "capture.track.drops.degraded",
                                       context, std::nullopt});
        }
    }

    if (snapshot.disk.status == CaptureDiskStatus::critical || snapshot.disk.status == CaptureDiskStatus::warning) {
        const bool critical = snapshot.disk.status == CaptureDiskStatus::critical;
        CaptureHealthIssueContext context;
        context.bytes = snapshot.disk.remainingBytes;
        snapshot.issues.push_back({critical ? "disk.critical" : "disk.warning",
                                   critical ? CaptureHealthIssueSeverity::critical : CaptureHealthIssueSeverity::warning,
                                   std::nullopt, critical ? "capture.disk.critical" : "capture.disk.warning", context,
                                   std::nullopt});
    }

    std::set<std::string> current;
    for (const auto& issue : snapshot.issues) {
        current.insert(issue.id);
        // Started transitions follow issue order. An id already active at the previous tick gives
        // no transition.
        if (!activeIssueIDs.count(issue.id))
            snapshot.issueTransitions.push_back({CaptureHealthIssueTransitionKind::started, issue, now});
    }
    for (const auto& id : activeIssueIDs) {
        if (current.count(id)) continue;
        // Resolved markers come in the set's sorted id order and keep only the id.
        CaptureHealthIssue marker{id, CaptureHealthIssueSeverity::warning, std::nullopt, "capture.issue.resolved", {},
                                  std::nullopt};
        snapshot.issueTransitions.push_back({CaptureHealthIssueTransitionKind::resolved, marker, now});
    }
    activeIssueIDs = std::move(current);

    using S = CaptureHealthStatus;
    const auto& ts = snapshot.tracks;
    // The first match wins: stopped, any failed track, critical disk, any critical or stale track,
    // disconnected, then a degraded track or disk warning. Recovering and starting rank below
    // these, and an empty track list is healthy.
    if (stopped) snapshot.status = S::stopped;
    else if (anyTrackIs(ts, S::failed)) snapshot.status = S::failed;
    else if (snapshot.disk.status == CaptureDiskStatus::critical) snapshot.status = S::critical;
    else if (anyTrackIs(ts, S::critical) || anyTrackIs(ts, S::stale)) snapshot.status = S::critical;
    else if (anyTrackIs(ts, S::disconnected)) snapshot.status = S::disconnected;
    else if (anyTrackIs(ts, S::degraded)) snapshot.status = S::degraded;
    else if (snapshot.disk.status == CaptureDiskStatus::warning) snapshot.status = S::degraded;
    else if (ts.empty()) snapshot.status = S::healthy;
    else if (anyTrackIs(ts, S::recovering)) snapshot.status = S::recovering;
    else if (anyTrackIs(ts, S::starting)) snapshot.status = S::starting;
    else snapshot.status = S::healthy;
    return snapshot;
}

}  // namespace brivel
