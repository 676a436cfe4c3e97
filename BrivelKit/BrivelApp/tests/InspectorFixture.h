#pragma once
// The editor's models of one project as the cut section and the transcript panel see them: a
// package with a microphone, an editor with counted segment ids, a recording player, a
// transcription that publishes the transcripts the test saves, and the sample reader.

#include "Playback/PlaybackLive.h"
#include "Foundation/NumberFormat.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "BrivelApp/Editor/TranscriptionViewModel.h"
#include "EditorFixture.h"
#include "EditorServicesFakes.h"
#include "EventLoopWait.h"
#include "FakeTimelinePlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace brivel::test {

inline TranscriptSegment spoken(std::vector<TranscriptWord> words) {
    std::string text;
    for (const TranscriptWord& w : words) {
        if (!text.empty()) text += ' ';
        text += w.text;
    }
    const double start = words.front().start, end = words.back().end;
    return {start, end, text, std::move(words)};
}

// A sine tone at `path` ("mic.m4a" of the package), silent wherever `silentExpression` holds
// (an ffmpeg expression of t, e.g. "between(t,3,5)").
inline void writeMicrophone(const std::filesystem::path& path, double seconds, const std::string& silentExpression) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=" +
                                NumberFormat::shortest(seconds) + "' -af \"volume='if(" + silentExpression +
                                ",0,1)':eval=frame\" -ac 1 -c:a aac -b:a 96k '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
}

class InspectorFixture : public ::testing::Test, protected EditorInEnglish {
protected:
    explicit InspectorFixture(double duration = 60) : EditorInEnglish(duration, std::nullopt, countedIds("N")) {}

    void SetUp() override {
        player.editor = editor.get();
        transcription = std::make_unique<TranscriptionViewModel>(
            package.path(), editor->manifest(), store, std::make_shared<UnusedEngine>(), "auto",
            editor->microphonePlaybackURL());
    }

    // Saves the transcript and waits until the transcription publishes it as done.
    void showTranscript(std::vector<TranscriptSegment> segments) {
        const Transcript transcript{"en", std::move(segments), "2026-12-12T03:00:00Z", std::string("session")};
        store.saveTranscript(transcript, package.path());
        transcription->reloadSavedTranscript();
        ASSERT_TRUE(waitFor([&] { return transcription->transcript() == transcript; }));
    }

    ProjectStore store;
    FakeTimelinePlayer player;
    std::unique_ptr<TranscriptionViewModel> transcription;
    MicSampleReaderLive reader{std::make_shared<PlaybackLive>()};
};

}  // namespace brivel::test
