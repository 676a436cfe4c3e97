#pragma once
// How a listed recording's take ended, read from its recording journal.

namespace brivel {

enum class RecordingRecoveryState {
    normal,       // the take ended normally, or the package has no journal
    recovered,    // the start-up recovery rebuilt the take from its chunks
    interrupted,  // the take never finished, or its journal is unreadable
};

}  // namespace brivel
