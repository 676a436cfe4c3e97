// Opening a project page, its failure page, and leaving it (also when the last save fails).
#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorScreenModel.h"
#include "EditorTestPackage.h"

#include "Foundation/FileLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brivel {
namespace {

AudioOutputFactory nullOutputs() {
    return [] { return std::make_unique<AudioOutputNull>(); };
}

bool settle(EditorScreenModel& page) {
    QElapsedTimer timer;
    timer.start();
    while (page.phase() == EditorScreenModel::Phase::loading && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return page.phase() != EditorScreenModel::Phase::loading;
}

class EditorScreen : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        QSettings().setValue("settings.appLanguage.v1", "english");
    }
    void TearDown() override { QSettings().remove("settings.appLanguage.v1"); }
};

TEST_F(EditorScreen, LoadsOnceOrShowsWhyItCannot) {
    test::EditorTestPackage package;
    EditorScreenModel page(package.path(), nullOutputs());
    page.load();
    page.load();
    ASSERT_TRUE(settle(page));
    ASSERT_EQ(page.phase(), EditorScreenModel::Phase::ready);
    ASSERT_TRUE(page.viewModel());
    ASSERT_TRUE(page.player());
    EXPECT_FALSE(page.player()->isPlaying());
    EXPECT_EQ(page.viewModel()->playheadEdited(), 0);

    std::filesystem::remove(package.path() / "project.json");
    EditorScreenModel broken(package.path(), nullOutputs());
    broken.load();
    ASSERT_TRUE(settle(broken));
    EXPECT_EQ(broken.phase(), EditorScreenModel::Phase::failed);
    EXPECT_TRUE(broken.message().startsWith("This recording couldn"));
    EXPECT_TRUE(broken.message().contains("notAProject"));
    EXPECT_FALSE(broken.viewModel());
}

TEST_F(EditorScreen, LeavingSavesAndAFailedSaveOffersRetryOrLeave) {
    test::EditorTestPackage package;
    EditorScreenModel page(package.path(), nullOutputs());
    QSignalSpy left(&page, &EditorScreenModel::left);
    page.load();
    ASSERT_TRUE(settle(page));
    page.viewModel()->setPadding(12);

    // edit.json cannot be replaced: the page stays, with the edit.
    std::filesystem::remove(package.path() / "edit.json");
    std::filesystem::create_directories(package.path() / "edit.json" / "blocker");
    EXPECT_FALSE(page.leave());
    EXPECT_EQ(page.phase(), EditorScreenModel::Phase::leaveSaveFailed);
    EXPECT_TRUE(page.viewModel()->isDirty());
    EXPECT_EQ(left.count(), 0);

    // Once the file can be written again, trying again saves and leaves.
    std::filesystem::remove_all(package.path() / "edit.json");
    EXPECT_TRUE(page.retryLeave());
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 12);
}

TEST_F(EditorScreen, LeavingWithoutSavingDropsOnlyWhatTheUserChoseToDrop) {
    test::EditorTestPackage package;
    EditorScreenModel page(package.path(), nullOutputs());
    page.load();
    ASSERT_TRUE(settle(page));
    page.viewModel()->setPadding(12);
    page.leaveWithoutSaving();
    EXPECT_EQ(page.phase(), EditorScreenModel::Phase::left);
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 0);
}

}  // namespace
}  // namespace brivel
