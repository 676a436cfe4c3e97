#pragma once
// The camera background picker beside the bubble: no background, a blur, or one of five colours
// behind the person. It marks the effect in force and announces every choice (selected); closing
// the card is the host's.
//
// Main thread.

#include "EditModel/CameraBackgroundEffect.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class BackgroundPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The camera bubble makes its picker.")
    Q_PROPERTY(bool isNoneSelected READ isNoneSelected NOTIFY currentChanged)
    Q_PROPERTY(bool isBlurSelected READ isBlurSelected NOTIFY currentChanged)
    Q_PROPERTY(QStringList swatches READ swatches CONSTANT)
    Q_PROPERTY(int selectedSwatch READ selectedSwatch NOTIFY currentChanged)

public:
    using Effect = std::optional<CameraBackgroundEffect>;
    static constexpr double blurIntensity = 0.7;

    explicit BackgroundPickerModel(QObject* parent = nullptr);

    // "#191919", "#0F172A", "#F43F5E", "#FFFFFF", "#1E293B".
    static QStringList swatchColors();

    const Effect& current() const { return effect; }
    void setCurrent(Effect value);

    bool isNoneSelected() const { return !effect; }
    bool isBlurSelected() const { return effect && effect->asBlur(); }
    QStringList swatches() const { return swatchColors(); }
    // The swatch whose colour is in force (letter case ignored), else -1.
    int selectedSwatch() const;

    Q_INVOKABLE void chooseNone();
    Q_INVOKABLE void chooseBlur();
    Q_INVOKABLE void chooseColor(const QString& hex);

signals:
    void currentChanged();
    // A background was chosen (none, the blur or a colour); the effect in force stays until
    // setCurrent().
    void selected(const brivel::BackgroundPickerModel::Effect& effect);

private:
    Effect effect;
};

}  // namespace brivel
