// The canvas background section: kinds keep each other's fields, swatches compare exactly, hex
// entry commits in upper case or snaps back, a photo is imported off the GUI thread (refused ones
// say why and change nothing, a cancelled one leaves nothing), removal and replacement never
// delete the file, so undo and redo bring the photo back, and it is in the exported video.
#include "Playback/PlaybackLive.h"
#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorScreenModel.h"
#include "BrivelApp/Inspectors/BackgroundPhotoStore.h"
#include "BrivelApp/Inspectors/BackgroundSectionModel.h"
#include "EditorFixture.h"
#include "EngineTextLeak.h"
#include "EventLoopWait.h"
#include "CounterProject.h"

#include "Foundation/FileLog.h"
#include "MediaEffects/FrameAdapter.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <QtTest/QTest>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using test::EditorTestPackage;

// Fills a 64×48 picture with one colour, saves it as a PNG in the given temporary folder, and
// returns its path. A failed save is recorded as a test failure, but the path is still returned,
// so the caller carries on with a file that may not exist.
fs::path writePicture(const QTemporaryDir& folder, const std::string& name, QColor color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const fs::path file = fs::path(folder.path().toStdString()) / name;
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

// Connects a fresh section model to the inherited editor in SetUp, so every test drives the
// section against that editor's state and undo history. `editor` and `package` come from the base
// fixtures.
class BackgroundSection : public ::testing::Test, protected test::EditorInEnglish {
protected:
    void SetUp() override { section.setEditor(editor.get()); }

    // Starts an import, then blocks until the section stops reporting an import in progress. An
    // ASSERT inside a void helper only returns from the helper, so after a timeout the calling
    // test keeps going and fails on its own later checks.
    void importAndWait(const fs::path& source) {
        section.importPhoto(source);
        ASSERT_TRUE(waitFor([&] { return !section.isImporting(); }));
    }

    // Holds the source pictures outside the project package, so the copies the store makes into
    // the package are separate files from their sources.
    QTemporaryDir sources;
    BackgroundSectionModel section;
};

// A photo that could not be copied says why in the user's words, in either language: the file
// system's own text and the paths stay in the log.
TEST_F(BackgroundSection, ACopyThatFailsSaysWhyInTheUsersWords) {
    // Snapshot of the edit before any refused import. Every case, in both languages, must leave
    // the editor state equal to it.
    const EditState before = editor->state();
    const std::string engineText = test::engineTextMarker;
    // Returns an importer that throws filesystem_error carrying the marker text and the given
    // errno code. The section has to turn that code into its own sentence without passing the
    // marker on.
    const auto refusing = [&](int code) {
        return [=](const fs::path&, const fs::path&, const std::function<bool()>&) -> std::optional<std::string> {
            throw std::filesystem::filesystem_error(engineText, std::error_code(code, std::generic_category()));
        };
    };
    struct Case {
        const char* name;
        BackgroundSectionModel::Importer importer;
        const char* english;
        const char* russian;
    };
    // Each case runs once per language. The expected sentence is picked by comparing the language
    // name with "english".
    const Case cases[] = {
        {"a full disk", refusing(ENOSPC), "The photo could not be copied into the project: the disk is full.",
         "Не удалось скопировать фото в проект: на диске нет свободного места."},
        {"no permission", refusing(EACCES),
         "The photo could not be copied into the project: Brivel is not allowed to open or write a file it needs.",
         "Не удалось скопировать фото в проект: у Brivel нет прав открыть или записать нужный файл."},
        // The real store, with a file standing where its folder goes.
        {"a file in the folder's place", {}, "The photo could not be copied into the project: the file could not be written.",
         "Не удалось скопировать фото в проект: не удалось записать файл."},
    };
    // Creates a plain file named assets at the package root. The empty-importer case then fails
    // while writing its copy, and the two throwing importers never get that far.
    std::ofstream(package.path() / "assets") << "in the way";
    const fs::path photo = writePicture(sources, "photo.png", Qt::blue);
    for (const Case& c : cases) {
        for (const char* language : {"english", "russian"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + language);
            // The language setting is changed and the localisation layer notified before the
            // import, so the error comes out in that language.
            QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
            BrivelL10n::languageSettingChanged();
            section.setImporter(c.importer);
            importAndWait(photo);
            EXPECT_EQ(section.photoError(), QString::fromUtf8(std::string(language) == "english" ? c.english : c.russian));
            // The property scan must find no property that contains the marker, so neither the
            // filesystem message nor the paths reach anything the view can bind to.
            EXPECT_EQ(test::propertiesShowingEngineText(section), QStringList());
            EXPECT_EQ(editor->state(), before);
            // Clears the error between rounds, so each round's check reads only its own message.
            section.dismissError();
        }
    }
}

TEST_F(BackgroundSection, KindsKeepTheirFieldsAndSwatchesCompareExactly) {
    // A gradient never chosen before starts from the first preset, in the same step.
    section.setType("gradient");
    EXPECT_EQ(editor->state().background.type, BackgroundType::gradient);
    EXPECT_EQ(editor->state().background.gradientFrom, "#667eea");
    EXPECT_EQ(editor->state().background.gradientTo, "#764ba2");
    EXPECT_EQ(section.angleText(), "0°");
    // Only preset 0 may report as selected, since it matches the pair just stored.
    // isGradientSelected compares both colours of a pair.
    const QVariantList presets = section.gradientPresets();
    for (qsizetype i = 0; i < presets.size(); ++i)
        EXPECT_EQ(section.isGradientSelected(presets[i].toMap()["from"].toString(), presets[i].toMap()["to"].toString()),
                  i == 0);
    section.chooseGradient("#f093fb", "#f5576c");
    EXPECT_TRUE(section.isGradientSelected("#f093fb", "#f5576c"));
    editor->undo();  // both colours went in one step
    EXPECT_EQ(editor->state().background.gradientFrom, "#667eea");
    EXPECT_EQ(editor->state().background.gradientTo, "#764ba2");
    // The second undo reverts the type switch itself, and the preset colours with it, so
    // gradientFrom is empty again. The two redos restore the gradient and the chosen pair for the
    // rest of the test.
    editor->undo();
    EXPECT_EQ(editor->state().background.type, BackgroundType::solid);
    EXPECT_FALSE(editor->state().background.gradientFrom);
    editor->redo();
    editor->redo();

    // 359.6 shows as "359°", so the text truncates rather than rounds (rounding would give
    // "360°"). The stored angle stays 359.6, as checked after switching back. Likewise, blur 12.9
    // shows as "12".
    section.setAngle(359.6);
    EXPECT_EQ(section.angleText(), "359°");
    section.setType("blur");
    // Blur chosen for the first time starts at 20.
    EXPECT_DOUBLE_EQ(section.blurAmount(), 20);
    section.setBlurAmount(12.9);
    EXPECT_EQ(section.blurText(), "12");
    section.setType("gradient");  // back: the pair and the angle are still there
    EXPECT_EQ(section.gradientFrom(), "#f093fb");
    EXPECT_DOUBLE_EQ(section.angle(), 359.6);

    section.setType("solid");
    section.chooseColor("#54a0ff");
    EXPECT_EQ(editor->state().background.color, "#54a0ff");
    // Swatch selection compares text exactly: the stored lower-case value matches, and its
    // upper-case spelling does not.
    EXPECT_TRUE(section.isColorSelected("#54a0ff"));
    EXPECT_FALSE(section.isColorSelected("#54A0FF"));
}

TEST_F(BackgroundSection, HexEntryCommitsUpperCaseOrSnapsBack) {
    struct Case { const char* typed; const char* field; std::optional<const char*> stored; };
    // Clears the solid colour in one committed edit. The first cases can then show that rejected
    // input stores nothing and the field snaps back to "#000000".
    EditState noColour = editor->state();
    noColour.background.color.reset();
    editor->commit(noColour);
    // The cases run in order, and each one starts from the result of the one before. A three-digit
    // form and a value without "#" are refused. Surrounding whitespace is trimmed, and lower case
    // is stored as upper case. An invalid digit keeps the stored "#FF6B6B" and puts the field back
    // to it.
    const Case cases[] = {
        {"#FFF", "#000000", std::nullopt},
        {"FF6B6B", "#000000", std::nullopt},
        {"  #ff6b6b \n", "#FF6B6B", "#FF6B6B"},
        {"#GG0000", "#FF6B6B", "#FF6B6B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        section.setHexInput(c.typed);
        section.commitSolidHex();
        EXPECT_EQ(section.hexInput(), c.field);
        if (c.stored) EXPECT_EQ(editor->state().background.color, *c.stored);
        else EXPECT_FALSE(editor->state().background.color);
    }
    // The stored value is upper case, so under exact comparison the lower-case spelling is not
    // selected.
    EXPECT_FALSE(section.isColorSelected("#ff6b6b"));
    section.chooseColor("#1a1a2e");
    EXPECT_EQ(section.hexInput(), "#FF6B6B");  // a swatch leaves the field alone
}

TEST_F(BackgroundSection, PhotosSurviveRemoveReplaceUndoAndRedoUntilTheEditorCloses) {
    section.setType("image");
    // The copy goes into assets/backgrounds. The space in the name becomes a hyphen, and a suffix
    // follows. photoName is the stem of that relative path, and photoUrl resolves the path against
    // the package folder.
    importAndWait(writePicture(sources, "Beach day.png", Qt::green));
    const std::optional<std::string> first = editor->state().background.imageUrl;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("assets/backgrounds/Beach-day-"));
    EXPECT_EQ(section.photoName().toStdString(), fs::path(*first).stem().string());
    EXPECT_EQ(section.photoUrl().toLocalFile().toStdString(), (package.path() / *first).string());

    // A second import while a photo is set stores a new, different path. The first copy stays on
    // disk, which the undo checks below rely on.
    importAndWait(writePicture(sources, "Forest.png", Qt::darkGreen));  // replace
    const std::optional<std::string> second = editor->state().background.imageUrl;
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // Removing clears only the URL. The kind stays image, and the preview URL becomes empty.
    section.removePhoto();
    EXPECT_FALSE(editor->state().background.imageUrl);
    EXPECT_EQ(editor->state().background.type, BackgroundType::image);
    EXPECT_TRUE(section.photoUrl().isEmpty());

    // Both files are still there: undo and redo bring back photos that load.
    editor->undo();
    EXPECT_EQ(editor->state().background.imageUrl, second);
    editor->undo();
    EXPECT_EQ(editor->state().background.imageUrl, first);
    // Loading the picture through the preview URL proves the first copy survived both the
    // replacement and the removal.
    EXPECT_FALSE(QImage(section.photoUrl().toLocalFile()).isNull());
    editor->redo();
    EXPECT_FALSE(QImage(section.photoUrl().toLocalFile()).isNull());

    // Closing with the second photo saved keeps only that one.
    editor->saveIfNeeded();
    // Given the second path as the only saved reference and the current time, the clean-up reports
    // 1. It deletes the first copy and keeps the second.
    EXPECT_EQ(BackgroundPhotoStore::removeUnreferencedPhotos(package.path(), {*second},
                                                             fs::file_time_type::clock::now()),
              1);
    EXPECT_FALSE(fs::exists(package.path() / *first));
    EXPECT_TRUE(fs::exists(package.path() / *second));
}

TEST_F(BackgroundSection, ARefusedOrCancelledImportChangesNothing) {
    section.setType("image");
    const EditState before = editor->state();
    // A file named like a PNG but holding text. The import has to refuse it by its content, not
    // its extension.
    const fs::path text = fs::path(sources.path().toStdString()) / "notes.png";
    {
        QFile out(QString::fromStdString(text.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("words");
    }
    importAndWait(text);
    EXPECT_EQ(section.photoError(), "This file isn’t a picture Brivel can open.");
    EXPECT_EQ(editor->state(), before);
    section.dismissError();
    EXPECT_TRUE(section.photoError().isEmpty());

    // An import cancelled while it copies: the copy goes, the edit stays.
    std::mutex mutex;
    // The mutex and condition variable guard `started`, so the test thread can wait until the
    // importer is running on its worker before cancelling.
    std::condition_variable wake;
    bool started = false;
    // This importer announces that it started, spins until the section's cancellation callback
    // returns true, and then performs the real copy anyway. A finished copy therefore arrives
    // after the cancel.
    section.setImporter([&](const fs::path& source, const fs::path& project, const std::function<bool()>& cancelled) {
        {
            std::lock_guard lock(mutex);
            started = true;
        }
        wake.notify_all();
        while (!cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return BackgroundPhotoStore::importPhoto(source, project);  // finished just as it was cancelled
    });
    section.importPhoto(writePicture(sources, "late.png", Qt::red));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(5), [&] { return started; }));
    }
    EXPECT_TRUE(section.isImporting());
    // Cancelling drops isImporting to false at once, before the worker returns.
    section.cancelImport();
    EXPECT_FALSE(section.isImporting());
    // Waits until the late copy is removed. The error_code overload keeps a missing folder from
    // throwing, and the second clause accepts that case.
    ASSERT_TRUE(waitFor([&] {
        std::error_code ignored;
        return fs::is_empty(package.path() / "assets/backgrounds", ignored) ||
               !fs::exists(package.path() / "assets/backgrounds");
    }));
    QTest::qWait(50);  // room for a late import, which must not change the edit
    EXPECT_EQ(editor->state(), before);
    EXPECT_TRUE(section.photoError().isEmpty());
}

// Uses a real editor screen. load runs asynchronously, and the phase leaves loading once the view
// model exists for the section to attach to.
TEST(BackgroundPhotoCleanUp, LeavingTheEditorRemovesOnlyPhotosTheSavedEditDoesNotName) {
    FileLog::setEnabled(false);
    QTemporaryDir sources;
    EditorTestPackage package(60);
    EditorScreenModel page(package.path(), std::make_shared<PlaybackLive>(), [] { return std::make_unique<AudioOutputNull>(); });
    page.load();
    ASSERT_TRUE(waitFor([&] { return page.phase() != EditorScreenModel::Phase::loading; }, 10000));
    ASSERT_TRUE(page.viewModel());
    {
        BackgroundSectionModel section;
        section.setEditor(page.viewModel());
        section.setType("image");
        // Two imports leave two copies in the folder. The removal and the undo then make the
        // second copy the one the edit names.
        for (const char* name : {"one.png", "two.png"}) {
            section.importPhoto(writePicture(sources, name, Qt::yellow));
            ASSERT_TRUE(waitFor([&] { return !section.isImporting(); }));
        }
        section.removePhoto();
        page.viewModel()->undo();  // the second photo again
    }
    const std::string kept = *page.viewModel()->state().background.imageUrl;
    // Both copies are present before leaving. The clean-up after leave is polled for until one
    // file remains, and that file must be the one the edit names.
    ASSERT_EQ(std::distance(fs::directory_iterator(package.path() / "assets/backgrounds"), fs::directory_iterator()), 2);
    ASSERT_TRUE(page.leave());
    ASSERT_TRUE(waitFor([&] {
        return std::distance(fs::directory_iterator(package.path() / "assets/backgrounds"), fs::directory_iterator()) == 1;
    }));
    EXPECT_TRUE(fs::exists(package.path() / kept));
}

// A recording of two seconds whose photo background shows around the padded screen picture.
TEST(BackgroundPhotoExport, TheImportedPhotoIsInTheExportedVideoAfterUndoAndRedo) {
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const fs::path package = fs::path(folder.path().toStdString()) / "take.brivelproj";
    test::writeCounterProject(package, 2, 320, 180);
    auto editor = EditorViewModel::load(package);
    BackgroundSectionModel section;
    section.setEditor(editor.get());
    // Padding of 40 leaves a border around the screen picture where the background shows. The
    // corners sampled at (4,4) and 5 px inside the far corner fall within that border.
    editor->setPadding(40);
    section.setType("image");
    section.importPhoto(writePicture(folder, "green.png", QColor(30, 200, 60)));
    ASSERT_TRUE(waitFor([&] { return !section.isImporting(); }));
    ASSERT_TRUE(editor->state().background.imageUrl);
    // Remove, undo, redo, undo ends with the photo set again. The export therefore uses the URL
    // brought back through history and the file still on disk.
    section.removePhoto();
    editor->undo();
    editor->redo();
    editor->undo();
    ASSERT_TRUE(editor->state().background.imageUrl);

    const fs::path output = fs::path(folder.path().toStdString()) / "out.mp4";
    // The output is opened right after this call, so the call has finished writing the video
    // before it returns.
    Exporter().exportVideo({package, editor->state(), editor->manifest(), output}, {}, {});
    auto decoder = VideoFileDecoder::open(output);
    ASSERT_TRUE(decoder);
    const std::optional<DecodedPicture> picture = decoder->next();
    ASSERT_TRUE(picture);
    const std::optional<QImage> frame = FrameAdapter::image(*picture->frame);
    ASSERT_TRUE(frame);
    const QImage rgb = frame->convertToFormat(QImage::Format_RGB32);
    // Each corner must be within 16 per channel of the photo's colour, leaving room for colour
    // loss in the encoded video.
    for (QPoint corner : {QPoint(4, 4), QPoint(rgb.width() - 5, rgb.height() - 5)}) {
        SCOPED_TRACE(corner.x());
        const QColor c = rgb.pixelColor(corner);
        EXPECT_NEAR(c.red(), 30, 16);
        EXPECT_NEAR(c.green(), 200, 16);
        EXPECT_NEAR(c.blue(), 60, 16);
    }
}

// Loads the section's QML component, bound to the test editor, in a 320×700 window, and takes its
// model from the root's "model" property. Tests then drive it by clicking items found by object
// name.
class BackgroundSectionScreen : public test::EditorScreenFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(load("BackgroundSection { width: 300; editor: testEditor }", QSize(320, 700)));
        model = root->property("model").value<BackgroundSectionModel*>();
        ASSERT_TRUE(model);
    }

    QTemporaryDir sources;
    BackgroundSectionModel* model = nullptr;
};

TEST_F(BackgroundSectionScreen, ControlsChooseColourGradientAndPhoto) {
    // Swatch 12 stores "#ff6b6b" in the lower case of its list. The typed hex below is committed
    // in upper case.
    click(find("colorSwatch12"));
    EXPECT_EQ(editor->state().background.color, "#ff6b6b");
    QQuickItem* field = find("backgroundHexField");
    field->forceActiveFocus();
    // Ctrl+A selects the field's text, so the typed characters replace it, and Return commits
    // them.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string("#00aa55")) QTest::keyClick(window.get(), c);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(editor->state().background.color, "#00AA55");

    // segment1 of the type picker picks gradient, and segment3 picks image. settle lets the layout
    // switch before the next click.
    click(find("segment1", find("backgroundTypePicker")));
    settle();
    EXPECT_EQ(editor->state().background.type, BackgroundType::gradient);
    click(find("gradientSwatch7"));
    EXPECT_EQ(editor->state().background.gradientFrom, "#30cfd0");
    EXPECT_EQ(editor->state().background.gradientTo, "#330867");

    // Photo: the chooser answers a picture; the copy appears and the preview loads it.
    const fs::path photo = writePicture(sources, "sky.png", Qt::blue);
    // The photo panel is replaced by a callback that answers with the written picture at once.
    model->setPhotoPanel([photo](BackgroundSectionModel::Answer answer) { answer(photo); });
    click(find("segment3", find("backgroundTypePicker")));
    settle();
    click(find("choosePhotoButton"));
    ASSERT_TRUE(waitFor([&] { return editor->state().background.imageUrl.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return find("photoPreview")->isVisible(); }));
    // The remove button sits under the preview and is only clicked after the layout settles.
    settle();  // the row under the preview is laid out before it is clicked
    click(find("removePhotoButton"));
    settle();
    EXPECT_FALSE(editor->state().background.imageUrl);
    EXPECT_TRUE(find("choosePhotoButton")->isVisible());

    // A file that is not a picture: the alert says so and OK closes it.
    const fs::path text = fs::path(sources.path().toStdString()) / "words.png";
    {
        QFile out(QString::fromStdString(text.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("words");
    }
    model->setPhotoPanel([text](BackgroundSectionModel::Answer answer) { answer(text); });
    click(find("choosePhotoButton"));
    ASSERT_TRUE(waitFor([&] { return !model->photoError().isEmpty(); }));
    settle(200);
    // The OK button is looked up from the window's content item rather than the section's root.
    QQuickItem* ok = find("photoErrorOk", window->contentItem());
    ASSERT_TRUE(ok);
    click(ok);
    // The waits give the alert time to open and then close before the error is read.
    settle(300);
    EXPECT_TRUE(model->photoError().isEmpty());
    EXPECT_FALSE(editor->state().background.imageUrl);
}

}  // namespace
}  // namespace brivel
