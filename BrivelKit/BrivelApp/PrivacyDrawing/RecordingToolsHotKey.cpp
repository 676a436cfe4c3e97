/*
 * Turns global key grabs into actions. The grabber holds each chord on the display, and a socket
 * notifier on the grabber's descriptor wakes dispatchPresses(), which drains the pending presses
 * and runs the action bound to each chord. Bindings live in a map keyed by ids from the counter
 * `next`, so map order is registration order. Several ids can share one chord, and the grab is
 * released only when the last of them goes. With a negative descriptor no notifier exists, so
 * presses are dispatched only by explicit calls and by the zero-delay call after each
 * registration.
 */
#include "RecordingToolsHotKey.h"

#include "Platform/GlobalKeyGrabberLive.h"
#include "Foundation/FileLog.h"

#include <QTimer>

#include <algorithm>

namespace brivel {

RecordingToolsHotKey::RecordingToolsHotKey(std::unique_ptr<GlobalKeyGrabber> grabber, QObject* parent)
    : QObject(parent), grabber(grabber ? std::move(grabber) : std::make_unique<GlobalKeyGrabberLive>()) {
    const int descriptor = this->grabber->fileDescriptor();
    if (descriptor >= 0) {
        notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this] { dispatchPresses(); });
    }
}

RecordingToolsHotKey::~RecordingToolsHotKey() { unregisterAll(); }

RecordingToolsHotKey::Registration RecordingToolsHotKey::registerKey(Binding binding) {
    // The id is taken before the grab, so a refused chord still uses it up: if id 1 is refused and
    // id 2 accepted, next ends at 3.
    const std::uint32_t id = next++;
    const auto grabbed = grabber->grab(binding.chord);
    if (!grabbed.ok()) {
        FileLog::log("RecordingToolsHotKey: register keysym=" + std::to_string(binding.chord.keysym) +
                     " modifiers=" + std::to_string(binding.chord.modifiers) + " failed: " + grabbed.error().message);
        // A refused binding is not stored, so unregister() of its id returns at the lookup.
        return {id, grabbed.error()};
    }
    bindings[id] = std::move(binding);
    // Presses read while the grab's reply was awaited do not wake the notifier.
    QTimer::singleShot(0, this, [this] { dispatchPresses(); });
    return {id, std::nullopt};
}

void RecordingToolsHotKey::unregister(std::uint32_t id) {
    const auto it = bindings.find(id);
    if (it == bindings.end()) return;
    const KeyChord chord = it->second.chord;
    bindings.erase(it);
    // Ids on the same chord share one display grab: removing id 1 while id 2 holds the same chord
    // keeps the grab.
    const bool stillBound = std::any_of(bindings.begin(), bindings.end(), [&](const auto& b) { return b.second.chord == chord; });
    if (!stillBound) grabber->ungrab(chord);
}

void RecordingToolsHotKey::unregisterAll() {
    // The id counter is left as it is, so later registrations continue after the last id handed
    // out.
    bindings.clear();
    grabber->ungrabAll();
}

void RecordingToolsHotKey::dispatchPresses() {
    for (const KeyChord& chord : grabber->takePresses()) {
        // An action may unregister keys: look each one up afresh.
        const auto it = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.second.chord == chord; });
        if (it == bindings.end()) continue;
        // The action is copied before the call, so it stays alive even if it unregisters its own
        // binding and erases the map entry.
        const std::function<void()> action = it->second.action;
        if (action) action();
    }
}

}  // namespace brivel
