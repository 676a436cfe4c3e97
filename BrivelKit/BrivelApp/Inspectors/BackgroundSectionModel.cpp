/*
 * Backs the QML background section. Every property reads the editor's current state.background,
 * and every change copies that state, edits the copy and hands it back through updateBackground.
 * Without an editor the readers see a default state and the setters do nothing. A photo goes from
 * choosePhoto through the file panel to importPhoto, which runs the importer via BackgroundJobs
 * and posts the outcome to finishImport. The shared atomic flag in importing marks an import as
 * running and is also the cancel signal the worker polls.
 */
#include "BackgroundSectionModel.h"

#include "BackgroundPhotoStore.h"
#include "InspectorText.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FailureMessage.h"
#include "BrivelApp/AppCore/FileDialogs.h"
#include "BrivelApp/AppCore/GuiThread.h"
#include "EditModel/BackgroundImageReference.h"
#include "Foundation/FileLog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariantMap>


namespace brivel {

namespace {

// This is returned by reference when no editor is set, so it needs static storage. Its defaults
// are what a section without an editor shows.
const BackgroundState noBackground;

QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

// An unknown name gives none, and setType then ignores it.
std::optional<BackgroundType> typeFromName(const QString& name) {
    if (name == QLatin1String("solid")) return BackgroundType::solid;
    if (name == QLatin1String("gradient")) return BackgroundType::gradient;
    if (name == QLatin1String("blur")) return BackgroundType::blur;
    if (name == QLatin1String("image")) return BackgroundType::image;
    return std::nullopt;
}

// The desktop's chooser of one existing picture.
void presentPhotoPanel(const BackgroundSectionModel::Answer& answer) {
    // The chooser starts in the pictures folder, or in the home folder when the platform reports
    // none.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    auto* dialog = new QFileDialog(nullptr, BrivelL10n::tr(QStringLiteral("effects.choosePhoto")), folder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, BrivelL10n::tr(QStringLiteral("effects.selectPhoto")));
    QStringList patterns;
    // One pattern per format the image readers know, e.g. "*.png *.jpg", so the chooser lists only
    // files with those extensions.
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    dialog->setNameFilter(BrivelL10n::tr(QStringLiteral("effects.photo")) + QStringLiteral(" (") +
                          patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
    FileDialogs::present(dialog, [answer](const QString& file) {
        // An empty file name means the chooser was cancelled and is answered as none.
        answer(file.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(file.toStdString()));
    });
}

}  // namespace

// The list is built once, on the first call. Its entries are lower case, which matters because
// isColorSelected compares exactly.
const QStringList& BackgroundSectionModel::swatchColors() {
    static const QStringList list{
        "#000000", "#1a1a2e", "#16213e", "#0f3460", "#1e3a5f", "#2d4a3e", "#3d3d3d", "#4a4a4a", "#ffffff", "#f5f5f5",
        "#e8e8e8", "#d4d4d4", "#ff6b6b", "#feca57", "#48dbfb", "#ff9ff3", "#54a0ff", "#5f27cd", "#00d2d3", "#1dd1a1",
    };
    return list;
}

// The first pair is what setType gives a gradient that has never been set.
const std::vector<std::pair<QString, QString>>& BackgroundSectionModel::presetGradients() {
    static const std::vector<std::pair<QString, QString>> list{
        {"#667eea", "#764ba2"}, {"#f093fb", "#f5576c"}, {"#4facfe", "#00f2fe"}, {"#43e97b", "#38f9d7"},
        {"#fa709a", "#fee140"}, {"#a8edea", "#fed6e3"}, {"#ff0844", "#ffb199"}, {"#30cfd0", "#330867"},
    };
    return list;
}

BackgroundSectionModel::BackgroundSectionModel(QObject* parent) : QObject(parent) {}

BackgroundSectionModel::~BackgroundSectionModel() {
    // An import still running removes its copy instead of handing it to nobody.
    if (importing) importing->store(true);
}

// Every connection from the old editor to this section is dropped before the new one is connected.
// Both signals fire so every property rereads. Setting the same editor again does nothing.
void BackgroundSectionModel::setEditor(EditorViewModel* editor) {
    if (editor == model) return;
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) connect(model, &EditorViewModel::stateChanged, this, &BackgroundSectionModel::changed);
    emit editorChanged();
    emit changed();
}

const BackgroundState& BackgroundSectionModel::background() const {
    return model ? model->state().background : noBackground;
}

QString BackgroundSectionModel::type() const {
    switch (background().type) {
    case BackgroundType::solid: return QStringLiteral("solid");
    case BackgroundType::gradient: return QStringLiteral("gradient");
    case BackgroundType::blur: return QStringLiteral("blur");
    case BackgroundType::image: return QStringLiteral("image");
    }
    // Reached only for a value outside the four enumerators, which falls back to solid.
    return QStringLiteral("solid");
}

QString BackgroundSectionModel::color() const { return text(background().color); }
QString BackgroundSectionModel::gradientFrom() const { return text(background().gradientFrom); }
QString BackgroundSectionModel::gradientTo() const { return text(background().gradientTo); }
double BackgroundSectionModel::angle() const { return background().gradientAngle.value_or(0); }
QString BackgroundSectionModel::angleText() const { return InspectorText::wholeNumber(angle()) + QStringLiteral("°"); }
double BackgroundSectionModel::blurAmount() const { return background().blurAmount.value_or(defaultBlurAmount); }
QString BackgroundSectionModel::blurText() const { return InspectorText::wholeNumber(blurAmount()); }

// Empty without an editor, or when the stored reference does not resolve to a file path.
QUrl BackgroundSectionModel::photoUrl() const {
    if (!model) return {};
    const std::optional<std::filesystem::path> file =
        BackgroundImageReference::resolve(background().imageUrl, model->projectURL());
    return file ? QUrl::fromLocalFile(QString::fromStdString(file->string())) : QUrl();
}

QString BackgroundSectionModel::photoName() const {
    if (!model) return {};
    const std::optional<std::filesystem::path> file =
        BackgroundImageReference::resolve(background().imageUrl, model->projectURL());
    return file ? QString::fromStdString(file->stem().string()) : QString();
}

QVariantList BackgroundSectionModel::gradientPresets() const {
    QVariantList list;
    for (const auto& [from, to] : presetGradients())
        list.append(QVariantMap{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
    return list;
}

// Equal text emits no signal.
void BackgroundSectionModel::setHexInput(const QString& value) {
    if (value == hexText) return;
    hexText = value;
    emit hexInputChanged();
}

// The change works on a copy, so the stored state is replaced whole through setBackground. Without
// an editor the change is never run.
void BackgroundSectionModel::updateBackground(const std::function<void(BackgroundState&)>& change) {
    if (!model) return;
    BackgroundState next = background();
    change(next);
    model->setBackground(next);
}

void BackgroundSectionModel::setType(const QString& name) {
    const std::optional<BackgroundType> chosen = typeFromName(name);
    if (!chosen) return;
    updateBackground([&](BackgroundState& b) {
        b.type = *chosen;
        // A gradient never chosen before starts from the first preset, so that it shows.
        if (b.type == BackgroundType::gradient && !b.gradientFrom && !b.gradientTo) {
            b.gradientFrom = presetGradients().front().first.toStdString();
            b.gradientTo = presetGradients().front().second.toStdString();
        }
    });
}

void BackgroundSectionModel::chooseColor(const QString& hex) {
    updateBackground([&](BackgroundState& b) { b.color = hex.toStdString(); });
}

bool BackgroundSectionModel::isColorSelected(const QString& hex) const {
    return background().color && QString::fromStdString(*background().color) == hex;
}

// Example: a stored "#ff6b6b" shows as "#FF6B6B". With no colour stored, the field shows
// "#000000".
void BackgroundSectionModel::showSolidControls() {
    setHexInput(background().color ? color().toUpper() : QStringLiteral("#000000"));
}

// Input is trimmed and upper-cased before the test, so " #1a1a2e " commits "#1A1A2E". Input such
// as "#fff" or "1A1A2E" is rejected: the field reverts to the stored colour and the background
// stays unchanged.
void BackgroundSectionModel::commitSolidHex() {
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-F]{6}$"));
    const QString candidate = hexText.trimmed().toUpper();
    if (!pattern.match(candidate).hasMatch()) {
        showSolidControls();
        return;
    }
    setHexInput(candidate);
    updateBackground([&](BackgroundState& b) { b.color = candidate.toStdString(); });
}

void BackgroundSectionModel::chooseGradient(const QString& from, const QString& to) {
    updateBackground([&](BackgroundState& b) {
        b.gradientFrom = from.toStdString();
        b.gradientTo = to.toStdString();
    });
}

// Both ends must be stored, because the getters give an empty string for an absent colour, which
// would otherwise match empty arguments.
bool BackgroundSectionModel::isGradientSelected(const QString& from, const QString& to) const {
    return background().gradientFrom && background().gradientTo && gradientFrom() == from && gradientTo() == to;
}

void BackgroundSectionModel::setAngle(double degrees) {
    updateBackground([degrees](BackgroundState& b) { b.gradientAngle = degrees; });
}

void BackgroundSectionModel::setBlurAmount(double amount) {
    updateBackground([amount](BackgroundState& b) { b.blurAmount = amount; });
}

void BackgroundSectionModel::choosePhoto() {
    // A second choice while an import runs is ignored. importing stays set until finishImport or
    // cancelImport clears it.
    if (!model || importing) return;
    QPointer<BackgroundSectionModel> self(this);
    const PhotoPanelProvider present = photoPanel ? photoPanel : PhotoPanelProvider(presentPhotoPanel);
    // The answer may arrive after the section is gone. The QPointer then reads null and nothing is
    // imported.
    present([self](std::optional<std::filesystem::path> file) {
        if (self && file) self->importPhoto(*file);
    });
}

void BackgroundSectionModel::importPhoto(const std::filesystem::path& source) {
    if (!model || importing) return;
    // Each import gets its own flag, so setting one flag reaches only the worker of that import.
    auto job = std::make_shared<std::atomic<bool>>(false);
    importing = job;
    errorText.clear();
    emit importChanged();

    // The default importer passes no token source, so the store makes its own token.
    const Importer import = photoImporter ? photoImporter : Importer([](const auto& s, const auto& p, const auto& c) {
        return BackgroundPhotoStore::importPhoto(s, p, c);
    });
    QPointer<BackgroundSectionModel> self(this);
    // The section's flag cancels the copy; the application waits for what is left as it ends.
    BackgroundJobs::run([self, job, import, source, package = model->projectURL()] {
        std::optional<std::string> reference;
        QString error;
        try {
            // The job's flag is the worker's cancel check. Once it is true, the store returns none
            // at its next check, removing the copy if it has already made one.
            reference = import(source, package, [job] { return job->load(); });
        } catch (const BackgroundPhotoError& failure) {
            FileLog::log("BackgroundSectionModel.importPhoto: " + source.string() + " refused: " + failure.what());
            error = failure.localizedDescription();
        } catch (const std::exception& failure) {
            FileLog::log("BackgroundSectionModel.importPhoto: " + source.string() + " failed: " + failure.what());
            error = BrivelL10n::format(QStringLiteral("effects.photoNotCopied"), {FailureMessage::reason(failure)});
        }
        // The outcome is captured by value and checked on the GUI thread. A reference is relative
        // to the package, so package / reference names the copy.
        GuiThread::post([self, job, reference, error, package] {
            if (self) return self->finishImport(job, reference, error);
            // The section went while the photo was copied: nothing refers to the copy.
            std::error_code ignored;
            if (reference) std::filesystem::remove(package / *reference, ignored);
        });
    });
}

void BackgroundSectionModel::finishImport(const std::shared_ptr<std::atomic<bool>>& job,
                                          std::optional<std::string> reference, QString error) {
    // A set flag means the import was cancelled. The copy may have finished before the worker saw
    // the flag, so the file is deleted here.
    if (job->load()) {
        // Cancelled after the copy was made: nothing will refer to it.
        std::error_code ignored;
        if (reference && model) std::filesystem::remove(model->projectURL() / *reference, ignored);
        return;
    }
    // Only the import still recorded as running may store its result or error.
    if (job != importing) return;
    importing.reset();
    // An error leaves the background unchanged, and a success stores the reference as one edit. A
    // none result without an error stores nothing but still ends the import.
    if (!error.isEmpty()) errorText = error;
    else if (reference) updateBackground([&](BackgroundState& b) { b.imageUrl = *reference; });
    emit importChanged();
}

void BackgroundSectionModel::cancelImport() {
    // importing is cleared at once, so the section stops showing the import and a new one may
    // start. The old worker's result reaches finishImport with its flag set and is discarded.
    if (!importing) return;
    importing->store(true);
    importing.reset();
    emit importChanged();
}

void BackgroundSectionModel::removePhoto() {
    updateBackground([](BackgroundState& b) { b.imageUrl.reset(); });
}

// No signal is sent when there is no error to clear.
void BackgroundSectionModel::dismissError() {
    if (errorText.isEmpty()) return;
    errorText.clear();
    emit importChanged();
}

}  // namespace brivel
