// The capture engine's news about devices and stopped tracks, shown in the interface language.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/RecordingControl/CaptureMessageText.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Switches the interface language through QSettings, and TearDown removes the key so later tests
// get the default language.
class CaptureMessages : public ::testing::Test {
protected:
    void TearDown() override {
        // Each settings change is followed by languageSettingChanged, so the next text is built in
        // the chosen language.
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
        const char* russian;
    };
    // A known "device: problem" pair is translated whole, an unknown detail after a known device
    // gives that device's generic failure, a bare device name gives just the name, and anything
    // else gives the fully generic text.
    const Case cases[] = {
        {"camera: no video frames", "camera: no video frames arrive", "камера: нет видеокадров"},
        {"microphone: device not found", "microphone: the device was not found", "микрофон: устройство не найдено"},
        {"screen: start failed", "screen: it did not start", "экран: старт не удался"},
        // A library's detail goes to the log, not to the user.
        {"screen: BadMatch (X error 8)", "screen: the device stopped working or did not start",
         "экран: устройство перестало работать или не запустилось"},
        {"microphone", "microphone", "микрофон"},
        {"something else", "a recording device stopped or did not start",
         "устройство записи остановилось или не запустилось"},
    };
    // Every case is checked in both languages, with the language chosen again before each call.
    for (const Case& c : cases) {
        choose("english");
        EXPECT_EQ(CaptureMessageText::deviceFailure(c.engine), QString::fromUtf8(c.english)) << c.engine;
        choose("russian");
        EXPECT_EQ(CaptureMessageText::deviceFailure(c.engine), QString::fromUtf8(c.russian)) << c.engine;
    }
}

TEST_F(CaptureMessages, AStopWarningIsBuiltFromTheVerdictInEitherLanguage) {
    struct Case {
        std::vector<std::string> failed, succeeded;
        const char* english;
        const char* russian;
    };
    // Failed tracks come first, each with the lost-part sentence, then the whole ones; camera.mp4,
    // screen.mp4 and mic.m4a read as Camera, Screen and Sound, and other tracks appear by file
    // name.
    const Case cases[] = {
        {{"camera.mp4", "extra.m4a"},
         {"screen.mp4", "mic.m4a", "extra2.m4a"},
         "Camera: part of the recording was lost or not saved. Check the clips before exporting. extra.m4a: part of "
         "the recording was lost or not saved. Check the clips before exporting. The screen was recorded in full. The "
         "sound was recorded in full. extra2.m4a was recorded in full.",
         "Камера: часть записи потеряна или не сохранилась. Проверьте фрагменты перед экспортом. extra.m4a: часть "
         "записи потеряна или не сохранилась. Проверьте фрагменты перед экспортом. Экран записан целиком. Звук записан "
         "целиком. extra2.m4a записан(а) целиком."},
        // Two lost tracks and nothing whole beside them.
        {{"screen.mp4", "mic.m4a"},
         {},
         "Screen: part of the recording was lost or not saved. Check the clips before exporting. Sound: part of the "
         "recording was lost or not saved. Check the clips before exporting.",
         "Экран: часть записи потеряна или не сохранилась. Проверьте фрагменты перед экспортом. Звук: часть записи "
         "потеряна или не сохранилась. Проверьте фрагменты перед экспортом."},
    };
    for (const Case& c : cases) {
        RecordingStopVerdict verdict;
        // Only the kind and the two track lists are set; the warning is built from these alone.
        verdict.kind = RecordingStopVerdict::Kind::partial;
        verdict.failedTracks = c.failed;
        verdict.succeededTracks = c.succeeded;
        choose("english");
        EXPECT_EQ(CaptureMessageText::stopWarning(verdict).toStdString(), c.english);
        choose("russian");
        EXPECT_EQ(CaptureMessageText::stopWarning(verdict).toStdString(), c.russian);
    }
}

}  // namespace
}  // namespace brivel
