#pragma once
// The recorder's default merges of a finished take into a prepared project:
// the project store's append, replace and picture-only replace, each run on a
// worker with its result posted back to `context`'s thread. After an append
// or a full replace a background task transcribes the new clip into the
// project's transcript and, when it merged one, announces the change; the
// merge's own result never waits for it.

#include "RecorderViewModel.h"

#include "Transcription/TranscriptionEngine.h"

#include <QObject>

#include <functional>
#include <memory>

namespace brivel {

struct RecorderMerges {
    // Makes the speech engine of one clip's transcription (on the worker); none skips transcription.
    using EngineFactory = std::function<std::shared_ptr<TranscriptionEngine>()>;

    static RecorderViewModel::AppendProject append(QObject* context, EngineFactory engines = {});
    static RecorderViewModel::ReplaceProject replace(QObject* context, EngineFactory engines = {});
    static RecorderViewModel::ReplaceProject replaceVideoOnly(QObject* context);

    // The application's speech engine with its default model.
    static std::shared_ptr<TranscriptionEngine> defaultEngine();
};

}  // namespace brivel
