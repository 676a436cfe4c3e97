#pragma once
// Told the steps one play goes through from Play to its first picture on the way out, for
// whoever times them (a benchmark, a diagnosis of a slow start). Each step is told once per
// play, from the thread that reaches it: the GUI thread, the picture worker, a composer, the
// presenter or the sound output's thread. reached() must note the moment and return; it never
// blocks. Nothing is told, and nothing costs, while no observer is set.

namespace brivel {

class PlaybackPhaseObserver {
public:
    enum class Phase {
        playCalled,             // PlayerController::play() began (GUI thread)
        playReturned,           // it returned: clock, sound renderer and output started (GUI thread)
        playTaken,              // the picture worker took the play up
        pipelineRunning,        // the play's composers and presenter were started
        firstPicturesRead,      // the pictures of the play's first frame were decoded (or made ahead)
        firstPictureComposed,   // its picture was drawn
        firstPictureHandedOut,  // the presenter handed it out on the clock
        soundJoined,            // the first sound was ready and the clock follows the sound from then on
    };
    static constexpr int phaseCount = 8;

    virtual ~PlaybackPhaseObserver() = default;
    virtual void reached(Phase phase) = 0;
};

}  // namespace brivel
