#pragma once
// The canvas background section: a solid colour (swatches or a typed hex code), a two-colour
// gradient with its angle, a blurred background with its strength, or a photo that is copied
// into the project. Only the edit's `background` changes, always whole and through the editor,
// so every change is one undo step; the fields of the other kinds stay stored while another
// kind is shown.
//
// A chosen photo is checked and copied on a worker (BackgroundPhotoStore) while the section
// shows the import with a cancel button; a refused photo shows why and changes nothing.
// Replacing or removing a photo only changes the reference: the file stays in the package, so
// undo brings the photo back; files nothing refers to are removed when the editor closes.
//
// Made anew each time the section is shown; GUI thread only; the editor must outlive it.

#include "BrivelApp/Editor/EditorViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace brivel {

class BackgroundSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QString color READ color NOTIFY changed)
    Q_PROPERTY(QString gradientFrom READ gradientFrom NOTIFY changed)
    Q_PROPERTY(QString gradientTo READ gradientTo NOTIFY changed)
    Q_PROPERTY(double angle READ angle NOTIFY changed)
    Q_PROPERTY(QString angleText READ angleText NOTIFY changed)
    Q_PROPERTY(double blurAmount READ blurAmount NOTIFY changed)
    Q_PROPERTY(QString blurText READ blurText NOTIFY changed)
    Q_PROPERTY(QUrl photoUrl READ photoUrl NOTIFY changed)
    Q_PROPERTY(QString photoName READ photoName NOTIFY changed)
    Q_PROPERTY(QStringList colorSwatches READ colorSwatches CONSTANT)
    Q_PROPERTY(QVariantList gradientPresets READ gradientPresets CONSTANT)
    Q_PROPERTY(QString hexInput READ hexInput WRITE setHexInput NOTIFY hexInputChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY importChanged)
    Q_PROPERTY(QString photoError READ photoError NOTIFY importChanged)

public:
    static constexpr double defaultBlurAmount = 20;
    // Opens the desktop's file chooser for one picture; answers the file, or none when cancelled.
    using Answer = std::function<void(std::optional<std::filesystem::path>)>;
    using PhotoPanelProvider = std::function<void(Answer)>;
    // Checks and copies a photo into the package (on a worker thread). Returns the reference,
    // none when cancelled; throws BackgroundPhotoError.
    using Importer = std::function<std::optional<std::string>(const std::filesystem::path& source,
                                                              const std::filesystem::path& projectURL,
                                                              const std::function<bool()>& cancelled)>;

    static const QStringList& swatchColors();
    static const std::vector<std::pair<QString, QString>>& presetGradients();

    // Empty providers take the desktop's file chooser and BackgroundPhotoStore::importPhoto.
    explicit BackgroundSectionModel(QObject* parent = nullptr);
    ~BackgroundSectionModel() override;
    void setPhotoPanel(PhotoPanelProvider provider) { photoPanel = std::move(provider); }
    void setImporter(Importer importer) { photoImporter = std::move(importer); }

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);

    QString type() const;  // "solid", "gradient", "blur", "image"
    QString color() const;
    QString gradientFrom() const;
    QString gradientTo() const;
    double angle() const;          // 0 when absent
    QString angleText() const;     // "359°"
    double blurAmount() const;     // 20 when absent
    QString blurText() const;      // "12"
    // The photo's file when the reference resolves to a local file (whether it loads is the
    // preview's to find out, off the GUI thread); empty otherwise.
    QUrl photoUrl() const;
    QString photoName() const;     // the file's name without its extension
    QStringList colorSwatches() const { return swatchColors(); }
    QVariantList gradientPresets() const;  // {from, to} maps
    QString hexInput() const { return hexText; }
    void setHexInput(const QString& text);
    bool isImporting() const { return importing != nullptr; }
    QString photoError() const { return errorText; }

    Q_INVOKABLE void setType(const QString& type);
    Q_INVOKABLE void chooseColor(const QString& hex);
    // Exact comparison: "#FF6B6B" stored does not select the swatch "#ff6b6b".
    Q_INVOKABLE bool isColorSelected(const QString& hex) const;
    // The custom colour row came on screen: the field shows the stored colour in upper case.
    Q_INVOKABLE void showSolidControls();
    Q_INVOKABLE void commitSolidHex();
    Q_INVOKABLE void chooseGradient(const QString& from, const QString& to);
    Q_INVOKABLE bool isGradientSelected(const QString& from, const QString& to) const;
    Q_INVOKABLE void setAngle(double degrees);
    Q_INVOKABLE void setBlurAmount(double amount);

    // Opens the file chooser, then imports the chosen photo on a worker.
    Q_INVOKABLE void choosePhoto();
    // Imports a photo already chosen (on a worker); the reference is stored when it succeeds.
    void importPhoto(const std::filesystem::path& source);
    Q_INVOKABLE void cancelImport();
    // Clears the reference (the type stays "image"); the file stays in the package.
    Q_INVOKABLE void removePhoto();
    Q_INVOKABLE void dismissError();

signals:
    void editorChanged();
    void changed();
    void hexInputChanged();
    void importChanged();

private:
    const BackgroundState& background() const;
    void updateBackground(const std::function<void(BackgroundState&)>& change);
    void finishImport(const std::shared_ptr<std::atomic<bool>>& job, std::optional<std::string> reference,
                      QString error);

    QPointer<EditorViewModel> model;
    PhotoPanelProvider photoPanel;
    Importer photoImporter;
    QString hexText;
    QString errorText;
    std::shared_ptr<std::atomic<bool>> importing;  // the running import's cancel flag
};

}  // namespace brivel
