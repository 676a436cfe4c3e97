// The capture engine's Russian texts about devices and stopped tracks, shown in the interface
// language.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/RecordingControl/CaptureMessageText.h"
#include "Recorder/RecordingOutcomeAggregator.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace brivel {
namespace {

class CaptureMessages : public ::testing::Test {
protected:
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }
    static void choose(const char* language) {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
        BrivelL10n::languageSettingChanged();
    }
};

TEST_F(CaptureMessages, DeviceFailuresReadInTheInterfaceLanguage) {
    struct Case {
        const char* engine;
        const char* english;
    };
    const Case cases[] = {
        {"камера: нет видеокадров", "camera: no video frames arrive"},
        {"микрофон: устройство не найдено", "microphone: the device was not found"},
        {"экран: BadMatch (X error 8)", "screen: BadMatch (X error 8)"},  // a library's detail stays
        {"микрофон", "microphone"},
        {"something else", "something else"},
    };
    for (const Case& c : cases) {
        choose("english");
        EXPECT_EQ(CaptureMessageText::deviceFailure(c.engine), QString::fromUtf8(c.english)) << c.engine;
        choose("russian");
        EXPECT_EQ(CaptureMessageText::deviceFailure(c.engine), QString::fromUtf8(c.engine)) << c.engine;
    }
}

TEST_F(CaptureMessages, AStopWarningIsToldSentenceBySentence) {
    RecordingStopVerdict verdict;
    verdict.kind = RecordingStopVerdict::Kind::partial;
    verdict.failedTracks = {"camera.mp4", "extra.m4a"};
    verdict.succeededTracks = {"screen.mp4", "mic.m4a", "extra2.m4a"};
    const std::string warning = *RecordingOutcomeAggregator::warningMessage(verdict, {});
    choose("english");
    EXPECT_EQ(CaptureMessageText::stopWarning(warning),
              QString::fromUtf8("Camera: part of the recording was lost or not saved. Check the clips before exporting. "
                                "extra.m4a: part of the recording was lost or not saved. Check the clips before "
                                "exporting. The screen was recorded in full. The sound was recorded in full. "
                                "extra2.m4a was recorded in full."));
    choose("russian");
    EXPECT_EQ(CaptureMessageText::stopWarning(warning), QString::fromStdString(warning));
}

}  // namespace
}  // namespace brivel
