#pragma once
// The open editor as the main window leaves it: saves the edit and stops playback. GUI thread.

namespace brivel {

class EditorLeaving {
public:
    virtual ~EditorLeaving() = default;
    // False keeps the window on the editor: the edit could not be saved, and the page shows why
    // and lets the user choose.
    virtual bool leave() = 0;
};

}  // namespace brivel
