// The project's copies of background photos: names, refusals that write nothing (not a picture,
// too large by its header, damaged), deletion only of the store's own copies, and the clean-up
// of copies nothing refers to.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Inspectors/BackgroundPhotoStore.h"

#include "Foundation/FileLog.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fstream>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// Bitwise CRC-32 over the given bytes, the checksum each PNG chunk stores over its type and data;
// the hand-built header below needs it so that the chunks are not taken as damaged.
std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // One bit per step: the shift drops the low bit, and 0u - (crc & 1u) is all ones when that
        // bit was 1 and zero otherwise, so the constant is applied only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out one chunk as big-endian data length, four-letter type, data, then the CRC of type plus
// data.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray chunk(4, 0);
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + crc;
}

// A PNG whose header says width x height, followed by a few bytes of picture data.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    // Width and height fill the first eight of the thirteen bytes; the rest stay zero apart from
    // depth and colour type.
    QByteArray ihdr(13, 0);
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    // The picture data is only 16 filler bytes, so a refusal for size can come only from the
    // header.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray(16, 'x')) +
           pngChunk("IEND", {});
}

class BackgroundPhotos : public ::testing::Test {
protected:
    // Pins the language to english so the localized error texts below match, turns logging off,
    // and creates the package folder for imports.
    void SetUp() override {
        FileLog::setEnabled(false);
        QSettings().setValue("settings.appLanguage.v1", "english");
        BrivelL10n::languageSettingChanged();
        fs::create_directories(package);
    }
    // Removes the language setting and reloads it so the setting does not carry into other tests.
    void TearDown() override { QSettings().remove("settings.appLanguage.v1"); BrivelL10n::languageSettingChanged(); }

    fs::path write(const std::string& name, const QByteArray& bytes) {
        const fs::path file = fs::path(folder.path().toStdString()) / name;
        QFile out(QString::fromStdString(file.string()));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    // Saves a real 64 x 48 image in the given format, so imports get a source they can decode.
    fs::path picture(const std::string& name, const char* format = "PNG") {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(20, 200, 40));
        const fs::path file = fs::path(folder.path().toStdString()) / name;
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), format));
        return file;
    }

    QTemporaryDir folder;
    // Lies inside the temporary folder; folder is declared first, so it exists when this path is
    // built.
    fs::path package = fs::path(folder.path().toStdString()) / "take.brivelproj";
};

TEST_F(BackgroundPhotos, CopiesAreNamedAfterTheirSource) {
    const std::string sixty(60, 'a');
    struct Case { std::string source; std::string reference; };
    // Spaces become hyphens, one for each. A name with nothing usable becomes background, and the
    // stem is cut to 48 characters. Letters outside ASCII and underscores stay, and the extension
    // is lower-cased. The injected suffix follows a final hyphen.
    const Case cases[] = {
        {"Holiday photo.JPG", "assets/backgrounds/Holiday-photo-0123abcd.jpg"},
        {"---.png", "assets/backgrounds/background-0123abcd.png"},
        {sixty + ".png", "assets/backgrounds/" + std::string(48, 'a') + "-0123abcd.png"},
        {"Летний день.png", "assets/backgrounds/Летний-день-0123abcd.png"},
        {"a  b_c.png", "assets/backgrounds/a--b_c-0123abcd.png"},
        {"noextension", "assets/backgrounds/noextension-0123abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const bool jpeg = c.source.ends_with(".JPG");
        const fs::path source = picture(c.source, jpeg ? "JPG" : "PNG");
        const std::optional<std::string> reference =
            BackgroundPhotoStore::importPhoto(source, package, {}, [] { return std::string("0123abcd"); });
        ASSERT_TRUE(reference);
        EXPECT_EQ(*reference, c.reference);
        EXPECT_TRUE(fs::exists(package / *reference));
        EXPECT_TRUE(fs::exists(source));  // the source stays where it is
        // Cleared so each case starts without a copies folder.
        fs::remove_all(package / "assets");
    }
    // Two imports of one file give two copies.
    const fs::path source = picture("same.png");
    // Without a fixed suffix, the two imports of the same source get different names.
    EXPECT_NE(BackgroundPhotoStore::importPhoto(source, package), BackgroundPhotoStore::importPhoto(source, package));
}

TEST_F(BackgroundPhotos, ARefusedPhotoSaysWhyAndWritesNothing) {
    QByteArray damaged;
    {
        QFile whole(QString::fromStdString(picture("whole.png").string()));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        damaged = whole.readAll();
        // Half the bytes of a valid PNG: it starts like a picture but its data ends early.
        damaged.truncate(damaged.size() / 2);
    }
    struct Case { const char* name; fs::path file; BackgroundPhotoError::Kind kind; QString text; };
    // 30000 x 30000 is 900 megapixels, above the limit of 50 that the message names; a missing
    // file counts as not a picture.
    const Case cases[] = {
        {"text named .png", write("notes.png", "just some words, not a picture"),
         BackgroundPhotoError::Kind::unsupportedImage, "This file isn’t a picture Brivel can open."},
        {"30000 x 30000 by its header", write("huge.png", pngHeaderOnly(30000, 30000)),
         BackgroundPhotoError::Kind::tooLarge,
         "This picture is too large (30000 × 30000 pixels). Use one of at most 50 megapixels."},
        {"cut off half way", write("damaged.png", damaged), BackgroundPhotoError::Kind::damaged,
         "This picture is damaged and can’t be read."},
        {"missing file", fs::path(folder.path().toStdString()) / "gone.png",
         BackgroundPhotoError::Kind::unsupportedImage, "This file isn’t a picture Brivel can open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)BackgroundPhotoStore::importPhoto(c.file, package);
            ADD_FAILURE() << "imported";
        } catch (const BackgroundPhotoError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.localizedDescription(), c.text);
        }
        // No assets folder shows that a refusal wrote nothing at all.
        EXPECT_FALSE(fs::exists(package / "assets"));
    }
}

TEST_F(BackgroundPhotos, OnlyTheStoresOwnCopiesAreEverDeleted) {
    fs::create_directories(package / "assets/backgrounds");
    fs::create_directories(package / "media");
    std::ofstream(package / "edit.json") << "{}";
    std::ofstream(package / "media/frame.png") << "x";
    const fs::path outside = fs::path(folder.path().toStdString()) / "mine.png";
    std::ofstream(outside) << "x";
    // Each name points to something the store did not make: a path climbing out with .., a path
    // outside the package, a file under media, a copy that does not exist, and blank text. None of
    // them may throw or delete anything.
    for (const std::string reference :
         {std::string("assets/backgrounds/../edit.json"), outside.string(), std::string("media/frame.png"),
          std::string("assets/backgrounds/none-such.png"), std::string("  ")}) {
        SCOPED_TRACE(reference);
        EXPECT_NO_THROW(BackgroundPhotoStore::removeManagedPhoto(reference, package));
    }
    EXPECT_NO_THROW(BackgroundPhotoStore::removeManagedPhoto(std::nullopt, package));
    EXPECT_TRUE(fs::exists(package / "edit.json"));
    EXPECT_TRUE(fs::exists(package / "media/frame.png"));
    EXPECT_TRUE(fs::exists(outside));

    // A copy made by the store itself is the one kind of file that removal deletes.
    const std::optional<std::string> copy = BackgroundPhotoStore::importPhoto(picture("p.png"), package);
    BackgroundPhotoStore::removeManagedPhoto(copy, package);
    EXPECT_FALSE(fs::exists(package / *copy));
}

TEST_F(BackgroundPhotos, ClosingRemovesOnlyOldCopiesNothingRefersTo) {
    const std::string kept = *BackgroundPhotoStore::importPhoto(picture("kept.png"), package);
    const std::string unused = *BackgroundPhotoStore::importPhoto(picture("unused.png"), package);
    // Copies older than this time that are not in the referenced list are removed; the later
    // copy's write time is set 5 s past it, so it counts as newer even on a coarse file clock.
    const auto closedAt = fs::file_time_type::clock::now();
    const std::string later = *BackgroundPhotoStore::importPhoto(picture("later.png"), package);
    fs::last_write_time(package / later, closedAt + std::chrono::seconds(5));

    // Returns how many copies were removed; only unused is both old and unreferenced.
    EXPECT_EQ(BackgroundPhotoStore::removeUnreferencedPhotos(package, {kept}, closedAt), 1);
    EXPECT_TRUE(fs::exists(package / kept));
    EXPECT_FALSE(fs::exists(package / unused));
    EXPECT_TRUE(fs::exists(package / later));
    // A package without the folder is nothing to do.
    EXPECT_EQ(BackgroundPhotoStore::removeUnreferencedPhotos(package / "elsewhere", {}, closedAt), 0);
}

}  // namespace
}  // namespace brivel
