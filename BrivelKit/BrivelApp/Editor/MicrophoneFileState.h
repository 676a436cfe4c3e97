#pragma once

namespace brivel {

// Where the microphone file that follows the edit (voice-overs, silenced ranges) stands: made
// and current, being made for the current edit, or not makeable for it.
enum class MicrophoneFileState { ready, making, failed };

}  // namespace brivel
