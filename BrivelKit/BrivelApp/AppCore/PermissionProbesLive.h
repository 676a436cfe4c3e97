#pragma once
// The desktop's answers: the X server named by $DISPLAY, the /dev/video* nodes, the PulseAudio
// server and the AT-SPI accessibility bus on the session bus. Each probe takes at most about
// two seconds (a server that does not answer) and is safe on any thread.

#include "BrivelApp/AppCore/PermissionProbing.h"

#include <chrono>
#include <filesystem>

namespace brivel {

class PermissionProbesLive : public PermissionProbing {
public:
    static constexpr std::chrono::milliseconds answerTimeout{2000};

    explicit PermissionProbesLive(std::filesystem::path deviceFolder = "/dev");

    Screen screen() override;
    Cameras cameras() override;
    Microphone microphone() override;
    Accessibility accessibility() override;
    bool enableAccessibility() override;
    void openSettings(PermissionKind kind) override;

private:
    std::filesystem::path deviceFolder;
};

}  // namespace brivel
