#pragma once
// The interface elements of other applications the user picked for blurring,
// and where they are now.
//
// Each pick is kept as an anchor: the accessible element itself (never searched
// for again, only re-read), its window and, inside a web page, the page and its
// address. For every screen frame the recorder asks `regions()` where the
// picked elements lie in the captured rectangle; the answer comes at once from
// a small cache, while the accessibility walk that re-finds the elements runs
// on the serial queue "brivel.privacy.tracking" and fills the cache (at most
// once every 0.06 s per captured rectangle; an answer placed more than 0.3 s
// ago is never given). Every element is read relative to its window, and the
// walk ends by placing them all where their windows are then and cutting away
// what lies in front of them then. A window moved since then (the walk is
// slower than the window) stretches its elements' regions over where the walk
// saw it and every place it had from the frame's grab to the answer: at every
// grab the recorder tells `frameGrabbed()`, which notes where the display
// server has each of their windows, and a frame blurred long after its grab
// (a busy machine) is still blurred where its window was in it. The grabs also
// keep the walks going while the recorder is too busy to ask. The picking
// session asks `candidate()` for the element under a point and adds or removes
// anchors with `toggle()`.
//
// A walk never throws away what it resolved. An element it could not read in
// time (its application did not answer, or the walk had used its 0.2 s) is
// blurred where it was last seen, moved with its window, for up to a second;
// only an element unseen for longer makes the whole answer none (the frame
// waits). An element read as out of view while its window is there (covered,
// hidden, another document shown) stays blurred where it was last seen until it
// has been out of view for that second. A cover check that ran out of time or
// budget blurs what it checked.
// The element least recently seen is read first, so a slow application delays
// the others' reading but never starves one of them.
//
// Points and rectangles are desktop pixels, origin top-left; regions are
// fractions of the captured rectangle, y from the top.
//
// Threads: `candidate()` is slow (it talks to other processes): call it off the
// GUI thread. `regions()` and `frameGrabbed()` never wait for the bus, only for
// the display server's answer where the picked elements' windows are (the
// capture asks it for every frame anyway). The lock guards
// anchors, ignored windows, revision, cache and exposed processes, and is
// never held across an accessibility call.

#include "Recorder/HostClock.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "EditModel/Geometry.h"
#include "EditModel/PrivacyRegion.h"
#include "Foundation/SerialQueue.h"
#include "Platform/ElementAccessibility.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivel {

class ElementPrivacyTracker final : public ScreenElementPrivacyProviding {
public:
    static constexpr int maxAnchors = 8;
    static constexpr int maxCachedAnswers = 4;
    static constexpr double refreshInterval = 0.06;  // seconds between two walks for one rectangle
    static constexpr double answerLifetime = 0.3;    // an older answer is never given
    static constexpr double resolutionBudget = 0.2;  // a walk starts no further anchor after this
    static constexpr double lastSeenLifetime = 1.0;  // an element not read for longer is not guessed at
    static constexpr double frameDelay = 0.5;        // how late a picture grabbed at no known time may be blurred
    static constexpr double placesKept = 3.0;        // a frame grabbed longer ago than this is not answered
    static constexpr double regionStrength = 28;

    struct Anchor {
        std::string id;
        AccessibleRef element;
        AccessibleRef window;
        AccessibleRef document;  // the web page holding the element, if any
        std::optional<std::string> documentURL;
        std::int32_t pid = 0;
        std::uint32_t windowID = 0;
        std::string role;
        std::optional<std::string> windowContext;  // the window's title at pick time
        Rect selectedRect;
        Rect windowRect;  // its window's client area at pick time
        std::optional<Rect> windowFrame;  // its window where the application placed it at pick time
    };

    struct Window {
        std::uint32_t id = 0;
        std::int32_t pid = 0;
        Rect rect;    // the client area: what the accessibility bus calls the window's frame
        Rect bounds;  // with its decorations: what it covers
        int layer = 0;
    };

    // What toggle() did. `refused`: the element is new but `maxAnchors` are picked already.
    enum class ToggleResult { added, removed, refused };

    struct Dependencies {
        std::shared_ptr<ElementAccessibility> accessibility;  // the session's bus when empty
        HostClockSource clock = HostClock::now;
        std::function<std::string()> newID;  // random UUIDs when empty
        std::optional<std::int32_t> ownPID;  // this process when empty
    };

    ElementPrivacyTracker();
    explicit ElementPrivacyTracker(Dependencies dependencies);
    ~ElementPrivacyTracker() override;

    // The element a click at the point would pick, or none. Slow; off the GUI thread.
    // With `diagnostics` it writes what it saw to the file log.
    std::optional<Anchor> candidate(Point at, bool diagnostics);
    // Removes the anchor of the same element, or adds this one while fewer than 8 are picked.
    ToggleResult toggle(const Anchor& anchor);

    std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect& captureFrame,
                                                      const std::optional<CaptureTarget>& target,
                                                      std::optional<double> grabbedAt) override;
    // Notes where the picked elements' windows are, and keeps every answer fresh while frames are
    // grabbed, whether or not the recorder has the time to ask.
    void frameGrabbed(double at) override;

    std::vector<Anchor> currentAnchors() const;
    int anchorCount() const;
    void replaceAnchors(std::vector<Anchor> anchors);
    void setIgnoredWindows(std::set<std::uint32_t> windows);
    bool isAccessibilityAvailable();
    // Picking is over: the session's accessibility switch goes back to what it held before a pick
    // turned it on, and the next pick asks the applications to expose their content again.
    void endContentExposure();

    // Hit test in the subtree of `root`: the deepest element whose frame holds the
    // point, the last-listed sibling first; at most 600 elements, 32 levels and 0.15 s.
    // `exhausted` tells a search that hit one of those limits: what it found, if anything, may
    // be an ancestor of what lies under the point.
    AccessibleRef hit(const AccessibleRef& root, Point at, bool* exhausted = nullptr);

private:
    // Where an element was last seen: its visible pieces relative to its window's client area.
    struct LastSeen {
        std::vector<Rect> pieces;
        double at = 0;
    };
    std::optional<Rect> resolveAnchor(const Anchor& anchor, const std::vector<Window>& windows, std::size_t windowIndex,
                                      std::optional<Rect> clip, const std::vector<Rect>& covering, bool windowCapture,
                                      bool& sameProcessInFront);
    void rememberPickedPlacesLocked();  // under `lock`

    // Where an answer placed its regions: the window of each region, where those windows were
    // and the captured area, in desktop pixels. Empty for a window capture, whose area moves with
    // its window.
    struct Placement {
        std::vector<std::uint32_t> regionWindows;  // one for each region
        std::vector<bool> regionsCut;  // each region cut by another window or the area's edge
        std::map<std::uint32_t, Point> windowOrigins;
        Rect area;
        double listedAt = 0;  // read after the window list that found those places
    };
    struct CachedResolution {
        CaptureDesktopRect frame;
        std::optional<CaptureTarget> target;
        std::optional<std::vector<PrivacyRegion>> regions;
        Placement placement;
        double updatedAt = 0;  // when the window list that placed `regions` was read
        bool pending = false;
    };
    // The regions stretched over where the placement found their windows and every place the
    // windows may have had as the frame was grabbed (lately, when that is not known). None when
    // where a window was at the grab is not known.
    std::optional<std::vector<PrivacyRegion>> followWindows(std::vector<PrivacyRegion> regions,
                                                            const Placement& placement,
                                                            std::optional<double> grabbedAt);
    void submitWalk(const CaptureDesktopRect& frame, const std::optional<CaptureTarget>& target, std::uint64_t noted);
    // Under `lock`. `grab`: the grab that had the place asked for, if any.
    void noteOriginLocked(std::uint32_t window, double at, Point origin, std::optional<double> grab = std::nullopt);
    void forgetOldPlacesLocked(double now);                                // under `lock`

    std::vector<Window> windowsForTracking();
    std::optional<Rect> rect(const AccessibleRef& element);
    AccessibleRef ancestor(const AccessibleRef& element, AccessibleKind kind);
    AccessibleRef windowOf(const AccessibleRef& element);
    bool isDescendant(const AccessibleRef& element, const AccessibleRef& of);
    AccessibleRef nativeHit(const AccessibleRef& window, Point at, std::int32_t pid);
    AccessibleRef hitStep(const AccessibleRef& element, Point at, int depth, int& budget, double deadline, bool& ranOut);
    void exposeContent(const AccessibleRef& application, std::int32_t pid);
    std::optional<std::string> applicationIDOf(std::int32_t pid);
    // `placedAt`: when the window list that placed the answer was read.
    std::optional<std::vector<PrivacyRegion>> resolveRegions(const CaptureDesktopRect& captureFrame,
                                                             const std::optional<CaptureTarget>& target,
                                                             double& placedAt, Placement& placement);
    void storeResolution(const CaptureDesktopRect& frame, const std::optional<CaptureTarget>& target,
                         std::uint64_t revision, double readAt, std::optional<std::vector<PrivacyRegion>> result,
                         Placement placement);

    Dependencies dependencies;
    const std::int32_t ownPID;

    mutable std::mutex lock;  // guards the fields below up to `trackingQueue`
    std::vector<Anchor> anchors;
    std::set<std::uint32_t> ignoredWindows;
    std::uint64_t revision = 0;
    std::vector<CachedResolution> resolutions;
    std::set<std::int32_t> exposedPIDs;
    std::map<std::string, LastSeen> lastSeen;  // by anchor id
    // Where the picked elements' windows were lately, oldest first: when (read after the display
    // server answered: the window was there no later than that), the origin of the client area,
    // and the grab after which it was asked for (the window was there no earlier than that grab).
    struct Place {
        double at = 0;
        Point origin;
        std::optional<double> grab;
    };
    std::map<std::uint32_t, std::vector<Place>> recentOrigins;

    SerialQueue trackingQueue{"brivel.privacy.tracking"};  // last member: drained first
};

}  // namespace brivel
