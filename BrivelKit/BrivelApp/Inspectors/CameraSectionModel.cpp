/*
 * Backs the camera style section, reading each property from the editor's camera layer and writing
 * every change back as a whole, clamped layer through the editor. Reads fall back to fixed
 * defaults when there is no editor or no layer, by way of a shared empty optional. Most writes go
 * through updateCameraLayer, which starts from the layer or from fallbackLayer, so the first edit
 * on a project without a camera layer creates one. setBackgroundKind and toggleHiddenOnSegment use
 * their own editor and CameraLayerLogic calls instead. The hex field keeps its own text apart from
 * the layer until commitHex checks it.
 */
#include "CameraSectionModel.h"

#include "InspectorText.h"
#include "PlayheadSegment.h"

#include "EditModel/CameraLayerLogic.h"
#include "RenderEngine/ModuleLoader.h"

#include <QCoreApplication>
#include <QPointer>

#include <QRegularExpression>

namespace brivel {

namespace {

// A static empty optional lets layer() hand back a reference even when there is no editor.
const std::optional<CameraLayer> noLayer;

QString shapeName(CameraShape shape) {
    switch (shape) {
    case CameraShape::circle: return QStringLiteral("circle");
    case CameraShape::rounded: return QStringLiteral("rounded");
    case CameraShape::square: return QStringLiteral("square");
    }
    // Reached only for a value outside the three cases.
    return QStringLiteral("circle");
}

// Case-sensitive exact match; anything else yields nullopt, and setShape then does nothing.
std::optional<CameraShape> shapeFromName(const QString& name) {
    if (name == QLatin1String("circle")) return CameraShape::circle;
    if (name == QLatin1String("rounded")) return CameraShape::rounded;
    if (name == QLatin1String("square")) return CameraShape::square;
    return std::nullopt;
}

}  // namespace

CameraLayer CameraSectionModel::fallbackLayer() {
    CameraLayer layer;
    // Disabled, so editing a style field on a project without a layer stores a layer that stays
    // hidden until setEnabled(true).
    layer.enabled = false;
    layer.shape = CameraShape::circle;
    layer.x = 50;
    layer.y = 50;
    layer.size = 20;
    layer.layout = CameraLayout::overlay;
    layer.aspectRatio = 1.0;
    layer.columnWidth = 25;
    return layer;
}

// Built once; the first entry serves as the default colour in currentColor.
const QStringList& CameraSectionModel::colorSwatches() {
    static const QStringList list{QStringLiteral("#141418"), QStringLiteral("#0F172A"), QStringLiteral("#F43F5E"),
                                  QStringLiteral("#FFFFFF"), QStringLiteral("#1E293B")};
    return list;
}

std::optional<QString> CameraSectionModel::acceptedHex(const QString& text) {
    // The pattern takes only upper-case digits, so the text is upper-cased first: " #f43f5e "
    // trims to "#F43F5E" and matches, while "#F43F5" (five digits) and "F43F5E" (no "#") fail.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-F]{6}$"));
    const QString candidate = text.trimmed().toUpper();
    if (!pattern.match(candidate).hasMatch()) return std::nullopt;
    return candidate;
}

CameraSectionModel::CameraSectionModel(QObject* parent) : QObject(parent) {
    // Called on the thread that opened the module; the section answers on its own.
    ModuleLoader<VisionModule>::whenTried([section = QPointer<CameraSectionModel>(this)] {
        // The callback is queued to the application object's thread, and the QPointer is checked
        // there, so a section destroyed meanwhile emits nothing; changed makes
        // backgroundUnavailable re-read the module's failure.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [section] { if (section) emit section->changed(); }, Qt::QueuedConnection);
    });
}

void CameraSectionModel::setEditor(EditorViewModel* editor) {
    // Same guard and rewiring as the layout section: an equal editor does nothing, and the old
    // editor's connections are dropped before the new ones are made.
    if (editor == model) return;
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) {
        connect(model, &EditorViewModel::stateChanged, this, &CameraSectionModel::changed);
        connect(model, &EditorViewModel::playheadEditedChanged, this, &CameraSectionModel::changed);
    }
    emit editorChanged();
    emit changed();
}

const std::optional<CameraLayer>& CameraSectionModel::layer() const {
    // A reference into the editor's state, so it must not be held across a commit.
    return model ? model->state().cameraLayer : noLayer;
}

bool CameraSectionModel::enabled() const { return layer() && layer()->enabled; }
bool CameraSectionModel::showsCameraRows() const { return enabled(); }
// No layer counts as overlay, matching the fallback layer's layout.
bool CameraSectionModel::isOverlay() const { return !layer() || layer()->layout == CameraLayout::overlay; }
QString CameraSectionModel::shape() const { return shapeName(layer() ? layer()->shape : CameraShape::circle); }
double CameraSectionModel::aspectRatio() const { return layer() ? layer()->aspectRatio : 1.0; }
double CameraSectionModel::size() const { return layer() ? layer()->size : 20; }
QString CameraSectionModel::sizeText() const { return InspectorText::wholeNumber(size()) + QStringLiteral(" %"); }

std::optional<TimeRange> CameraSectionModel::currentSegmentRange() const {
    if (!model) return std::nullopt;
    return PlayheadSegment::sourceRange(model->playheadEdited(), model->state().segments);
}

QString CameraSectionModel::backgroundKind() const {
    if (!layer() || !layer()->background) return QStringLiteral("none");
    // Any background that is not a blur reads as colour.
    return layer()->background->asBlur() ? QStringLiteral("blur") : QStringLiteral("color");
}

double CameraSectionModel::blurIntensity() const {
    if (layer() && layer()->background)
        if (const CameraBackgroundEffect::Blur* blur = layer()->background->asBlur()) return blur->intensity;
    // A colour background or none reports the default 0.7.
    return defaultBlurIntensity;
}

bool CameraSectionModel::backgroundUnavailable() const {
    // Warns only when a background is chosen and the module reports a failure; with no background
    // the failure does not matter.
    return backgroundKind() != QLatin1String("none") && ModuleLoader<VisionModule>::failure().has_value();
}

QString CameraSectionModel::blurText() const { return InspectorText::twoDecimals(blurIntensity()); }

QString CameraSectionModel::currentColor() const {
    if (layer() && layer()->background)
        if (const CameraBackgroundEffect::Color* color = layer()->background->asColor())
            return QString::fromStdString(color->hex);
    // Without a colour background, the first swatch.
    return colorSwatches().front();
}

void CameraSectionModel::setHexInput(const QString& text) {
    // Unchanged text emits nothing, so a binding that writes back the same value does not loop.
    if (text == hexText) return;
    hexText = text;
    emit hexInputChanged();
}

void CameraSectionModel::updateCameraLayer(const std::function<void(CameraLayer&)>& mutate) {
    if (!model) return;
    // Starting from fallbackLayer means the first edit on a project without a layer stores a whole
    // new layer.
    CameraLayer next = layer().value_or(fallbackLayer());
    mutate(next);
    // The clamp applies to every field at once before the single commit, so out-of-range slider
    // values never reach the editor.
    model->setCameraLayer(CameraLayerLogic::clamp(next));
}

void CameraSectionModel::setEnabled(bool on) {
    updateCameraLayer([on](CameraLayer& l) { l.enabled = on; });
}

void CameraSectionModel::setShape(const QString& name) {
    const std::optional<CameraShape> chosen = shapeFromName(name);
    if (chosen) updateCameraLayer([&](CameraLayer& l) { l.shape = *chosen; });
}

void CameraSectionModel::setAspectRatio(double ratio) {
    updateCameraLayer([ratio](CameraLayer& l) { l.aspectRatio = ratio; });
}

void CameraSectionModel::setSize(double value) {
    updateCameraLayer([value](CameraLayer& l) { l.size = value; });
}

void CameraSectionModel::setBackgroundKind(const QString& kind) {
    if (!model) return;
    // Unknown kinds do nothing; blur always restarts at the default intensity, and colour takes
    // currentColor, so switching from a blur to colour gives the first swatch, since the blur
    // replaced any earlier colour.
    if (kind == QLatin1String("none")) model->setCameraBackground(std::nullopt);
    else if (kind == QLatin1String("blur")) model->setCameraBackground(CameraBackgroundEffect::blur(defaultBlurIntensity));
    else if (kind == QLatin1String("color"))
        model->setCameraBackground(CameraBackgroundEffect::color(currentColor().toStdString()));
}

void CameraSectionModel::setBlurIntensity(double intensity) {
    // Writes a new blur, so setting the intensity also turns a colour or empty background into a
    // blur.
    updateCameraLayer([intensity](CameraLayer& l) { l.background = CameraBackgroundEffect::blur(intensity); });
}

void CameraSectionModel::chooseSwatch(const QString& hex) {
    // The hex is stored as given, with no acceptedHex check or upper-casing; isSwatchSelected
    // therefore compares ignoring case.
    updateCameraLayer([&](CameraLayer& l) { l.background = CameraBackgroundEffect::color(hex.toStdString()); });
}

bool CameraSectionModel::isSwatchSelected(const QString& hex) const {
    return hex.compare(currentColor(), Qt::CaseInsensitive) == 0;
}

// Upper-cased so the field shows the same form that commitHex would commit.
void CameraSectionModel::showColorControls() { setHexInput(currentColor().toUpper()); }

void CameraSectionModel::commitHex() {
    const std::optional<QString> hex = acceptedHex(hexText);
    if (!hex) {
        // Restoring the field from the layer undoes the typing without any commit.
        setHexInput(currentColor().toUpper());
        return;
    }
    // The field gets the trimmed, upper-cased form before the commit, so " #0f172a" shows and
    // stores "#0F172A".
    setHexInput(*hex);
    updateCameraLayer([&](CameraLayer& l) { l.background = CameraBackgroundEffect::color(hex->toStdString()); });
}

void CameraSectionModel::toggleHiddenOnSegment() {
    // Needs both a layer and a segment under the playhead; unlike updateCameraLayer this never
    // creates a layer, and the toggled layer is committed without clamp.
    if (!model || !layer()) return;
    const std::optional<TimeRange> range = currentSegmentRange();
    if (!range) return;
    model->setCameraLayer(CameraLayerLogic::toggleHidden(*layer(), *range));
}

}  // namespace brivel
