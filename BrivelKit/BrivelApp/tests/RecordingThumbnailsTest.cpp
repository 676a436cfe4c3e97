// Thumbnails: taken from the screen video once, stored in the package, read back afterwards.
#include "LibraryFixtures.h"

#include "BrivelApp/Library/RecordingThumbnails.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace brivel {
namespace {

// Each test builds its packages as folders inside one temporary directory, which QTemporaryDir
// deletes, with all its contents, when the fixture is destroyed.
class RecordingThumbnailsTest : public ::testing::Test {
protected:
    // Creates the named package folder under the temporary directory and returns its path. mkpath
    // also succeeds on a folder that already exists, so asking twice for one name gives the same
    // package.
    QString package(const char* name) {
        const QString path = folder.filePath(QLatin1String(name));
        QDir().mkpath(path);
        return path;
    }
    // The screen video always sits at the same name inside a package, so tests write it and delete
    // it through this path.
    static QString video(const QString& package) { return package + QStringLiteral("/screen.mp4"); }
    QTemporaryDir folder;
};

// A 1280 by 720 video gives a 640 by 360 picture, which is half the size in each direction with
// the same aspect. After the video is deleted, the second call still returns that size, so the
// picture must come from the stored file. A 320 by 200 video keeps its own size.
TEST_F(RecordingThumbnailsTest, MadeFromTheVideoOnceAndStoredWithinTheSizeLimit) {
    const QString large = package("large.brivelproj");
    ASSERT_TRUE(test::writeScreenVideo(video(large), 1280, 720));
    const QImage made = RecordingThumbnails::generate(large);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made.size(), QSize(640, 360));
    // format() and size() read only the stored file's header, so these checks are about what was
    // written to disk, not about the image returned above.
    QImageReader stored(RecordingThumbnails::cacheURL(large));
    EXPECT_EQ(stored.format(), "jpeg");
    EXPECT_EQ(stored.size(), QSize(640, 360));
    // testsrc2 is not a flat picture: the frame really was decoded.
    const QImage back = stored.read();
    // Two pixels far apart, (20,20) and (620,340), differ, so the stored picture is not a blank or
    // single-colour image.
    EXPECT_NE(back.pixelColor(20, 20), back.pixelColor(620, 340));

    // Once stored, the file is the thumbnail even when the video is gone.
    ASSERT_TRUE(QFile::remove(video(large)));
    EXPECT_EQ(RecordingThumbnails::generate(large).size(), QSize(640, 360));

    // A small video is not enlarged.
    const QString small = package("small.brivelproj");
    ASSERT_TRUE(test::writeScreenVideo(video(small), 320, 200));
    EXPECT_EQ(RecordingThumbnails::generate(small).size(), QSize(320, 200));
}

// An empty package, a file that is not a video, and a video cut in half all give a null image, and
// the first two cases also leave no cache file. A cache file that cannot be read as a JPEG is not
// used: generate goes back to the video and writes the file again.
TEST_F(RecordingThumbnailsTest, NothingToShowWritesNothingAndADamagedFileIsReplaced) {
    const QString empty = package("empty.brivelproj");
    EXPECT_TRUE(RecordingThumbnails::generate(empty).isNull());
    EXPECT_FALSE(QFileInfo::exists(RecordingThumbnails::cacheURL(empty)));

    const QString notVideo = package("notvideo.brivelproj");
    test::writeFile(video(notVideo), "not a video at all");
    EXPECT_TRUE(RecordingThumbnails::generate(notVideo).isNull());
    EXPECT_FALSE(QFileInfo::exists(RecordingThumbnails::cacheURL(notVideo)));

    // A take killed mid-write leaves a video without its index.
    const QString cutOff = package("cutoff.brivelproj");
    ASSERT_TRUE(test::writeScreenVideo(video(cutOff), 320, 200));
    // The new size is half the original byte count, so the rest of the stream is cut away.
    QFile::resize(video(cutOff), QFileInfo(video(cutOff)).size() / 2);
    EXPECT_TRUE(RecordingThumbnails::generate(cutOff).isNull());

    const QString damaged = package("damaged.brivelproj");
    ASSERT_TRUE(test::writeScreenVideo(video(damaged), 320, 200));
    test::writeFile(RecordingThumbnails::cacheURL(damaged), "text, not a JPEG");
    // The returned picture is 320 by 200, so it came from the video and not from the broken cache.
    // The reader below then finds a 320 by 200 image at the cache path.
    EXPECT_EQ(RecordingThumbnails::generate(damaged).size(), QSize(320, 200));
    EXPECT_EQ(QImageReader(RecordingThumbnails::cacheURL(damaged)).size(), QSize(320, 200));
}

TEST_F(RecordingThumbnailsTest, AVideoStoredSidewaysComesOutUpright) {
    const QString portrait = package("portrait.brivelproj");
    // Left half red, right half blue, stored 320 by 200; its display matrix turns it a quarter
    // counter-clockwise, as players show it.
    const QString plain = folder.filePath(QStringLiteral("plain.mp4"));
    // This runs two ffmpeg commands, and they need ffmpeg on the PATH. The first command places a
    // red 160x200 clip beside a blue one, making a 320 by 200 H.264 file. The second copies that
    // stream unchanged and only adds rotate=90 metadata, so only the metadata can turn the
    // picture. A non-zero exit fails the test.
    const QString command = QStringLiteral(
        "ffmpeg -v error -y -f lavfi -i color=red:size=160x200:rate=30:duration=1 -f lavfi -i "
        "color=blue:size=160x200:rate=30:duration=1 -filter_complex hstack -c:v libx264 -pix_fmt yuv420p '%1' && "
        "ffmpeg -v error -y -i '%1' -c copy -metadata:s:v:0 rotate=90 '%2'").arg(plain, video(portrait));
    ASSERT_EQ(std::system(command.toUtf8().constData()), 0);
    const QImage picture = RecordingThumbnails::generate(portrait);
    // Width and height have swapped from the stored 320 by 200, so the rotation was applied.
    ASSERT_EQ(picture.size(), QSize(200, 320));
    // Turned counter-clockwise, the stored right half (blue) is on top.
    const QColor top = picture.pixelColor(100, 40);
    const QColor bottom = picture.pixelColor(100, 280);
    EXPECT_GT(top.blue(), 200);
    EXPECT_LT(top.red(), 60);
    EXPECT_GT(bottom.red(), 200);
    EXPECT_LT(bottom.blue(), 60);
}

// Six threads ask for the picture of one uncached package at the same time. Every call must return
// an image. The folder must end up holding only the video and one thumbnail.
TEST_F(RecordingThumbnailsTest, ConcurrentRequestsLeaveOneWholeFile) {
    const QString shared = package("shared.brivelproj");
    ASSERT_TRUE(test::writeScreenVideo(video(shared), 640, 400));
    std::vector<std::thread> threads;
    // The counter is atomic because all six lambdas increment it from their own threads.
    std::atomic<int> pictures = 0;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            if (!RecordingThumbnails::generate(shared).isNull()) ++pictures;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pictures, 6);
    EXPECT_FALSE(RecordingThumbnails::cachedImage(shared).isNull());
    // QDir::Hidden adds hidden files to the listing, so any extra file, hidden or not, fails this
    // comparison. The listing is sorted by name by default, which is why the expected list is in
    // alphabetical order.
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("screen.mp4"), QStringLiteral("thumbnail.jpg")}));
}

TEST_F(RecordingThumbnailsTest, ReadOnlyPackageStillGetsItsPicture) {
    const QString locked = package("locked.brivelproj");
    ASSERT_TRUE(test::writeScreenVideo(video(locked), 320, 200));
    // The owner keeps read and search rights on the folder but loses write rights. Reading the
    // video still works, while creating a file inside the folder does not.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Some users, such as root, can write whatever the permission bits say. For them the check
    // below would be meaningless, so the test is skipped.
    if (QFileInfo(locked).isWritable()) GTEST_SKIP() << "running as a user who ignores permissions";
    EXPECT_EQ(RecordingThumbnails::generate(locked).size(), QSize(320, 200));
    // writeCache reports the failed write as false, while generate above still returned the
    // picture.
    EXPECT_FALSE(RecordingThumbnails::writeCache(QImage(4, 4, QImage::Format_RGB32), locked));
    // Write rights are given back so that QTemporaryDir can delete the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace brivel
