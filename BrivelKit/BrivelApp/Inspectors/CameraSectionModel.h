#pragma once
// The camera style section: the camera bubble on or off, its shape, frame proportion and size,
// hiding it over the segment under the playhead, and what replaces the background behind the
// person (nothing, a blur of some strength, or a colour from the swatches or typed as hex).
// Every field edit starts from the layer (or, without one, from a disabled centred circle),
// passes CameraLayerLogic::clamp and is committed through the editor at once: one undo step per
// change, a slider's every value included.
//
// Made anew each time the section is shown; GUI thread only; the editor must outlive it.
// It learns when the picture module's opening ends, as that may be after it is made.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "EditModel/CameraLayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace brivel {

class CameraSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool showsCameraRows READ showsCameraRows NOTIFY changed)
    Q_PROPERTY(bool isOverlay READ isOverlay NOTIFY changed)
    Q_PROPERTY(QString shape READ shape NOTIFY changed)
    Q_PROPERTY(bool showsFramePicker READ showsFramePicker NOTIFY changed)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY changed)
    Q_PROPERTY(double size READ size NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(bool canHideOnSegment READ canHideOnSegment NOTIFY changed)
    Q_PROPERTY(QString backgroundKind READ backgroundKind NOTIFY changed)
    Q_PROPERTY(double blurIntensity READ blurIntensity NOTIFY changed)
    Q_PROPERTY(QString blurText READ blurText NOTIFY changed)
    Q_PROPERTY(QString currentColor READ currentColor NOTIFY changed)
    Q_PROPERTY(bool backgroundUnavailable READ backgroundUnavailable NOTIFY changed)
    Q_PROPERTY(QStringList swatches READ swatches CONSTANT)
    Q_PROPERTY(QString hexInput READ hexInput WRITE setHexInput NOTIFY hexInputChanged)

public:
    static constexpr double defaultBlurIntensity = 0.7;
    // The layer every edit starts from when the project has none.
    static CameraLayer fallbackLayer();
    static const QStringList& colorSwatches();  // "#141418" first: also the default colour
    // The trimmed, upper-cased text when it is "#" and six hexadecimal digits.
    static std::optional<QString> acceptedHex(const QString& text);

    explicit CameraSectionModel(QObject* parent = nullptr);

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);

    bool enabled() const;
    bool showsCameraRows() const;  // a layer that is enabled
    bool isOverlay() const;
    QString shape() const;  // "circle", "rounded", "square"
    bool showsFramePicker() const { return isOverlay() && shape() != QLatin1String("circle"); }
    double aspectRatio() const;
    double size() const;
    QString sizeText() const;  // "20 %"
    std::optional<TimeRange> currentSegmentRange() const;
    bool canHideOnSegment() const { return currentSegmentRange().has_value(); }
    QString backgroundKind() const;  // "none", "blur", "color"
    double blurIntensity() const;
    QString blurText() const;  // "0.70"
    // A background is chosen but the picture module that finds the person could not be opened:
    // the camera shows without it (the log says why).
    bool backgroundUnavailable() const;
    // The colour of a colour background, else the first swatch.
    QString currentColor() const;
    QStringList swatches() const { return colorSwatches(); }
    QString hexInput() const { return hexText; }
    void setHexInput(const QString& text);

    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setShape(const QString& shape);
    Q_INVOKABLE void setAspectRatio(double ratio);
    Q_INVOKABLE void setSize(double size);
    // Blur starts at 0.7 (also when chosen again); colour takes the current colour.
    Q_INVOKABLE void setBackgroundKind(const QString& kind);
    Q_INVOKABLE void setBlurIntensity(double intensity);
    Q_INVOKABLE void chooseSwatch(const QString& hex);
    // Whether a swatch is the current colour (letter case ignored).
    Q_INVOKABLE bool isSwatchSelected(const QString& hex) const;
    // The colour controls came on screen: the field shows the current colour.
    Q_INVOKABLE void showColorControls();
    // Return in the field: a valid code is committed in upper case; anything else puts the
    // current colour back into the field and commits nothing.
    Q_INVOKABLE void commitHex();
    // Hides the camera over the segment under the playhead, or shows it again there.
    Q_INVOKABLE void toggleHiddenOnSegment();

signals:
    void editorChanged();
    void changed();
    void hexInputChanged();

private:
    const std::optional<CameraLayer>& layer() const;
    void updateCameraLayer(const std::function<void(CameraLayer&)>& mutate);

    QPointer<EditorViewModel> model;
    QString hexText;
};

}  // namespace brivel
