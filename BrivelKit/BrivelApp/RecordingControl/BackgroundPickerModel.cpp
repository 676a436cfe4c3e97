/*
 * Backs the camera background picker: it holds the effect in force, derives the selection flags
 * and the swatch index from it, and only signals choices through `selected`, leaving `current`
 * unchanged until the host calls `setCurrent`.
 */
#include "BackgroundPickerModel.h"

namespace brivel {

BackgroundPickerModel::BackgroundPickerModel(QObject* parent) : QObject(parent) {}

QStringList BackgroundPickerModel::swatchColors() {
    return {QStringLiteral("#191919"), QStringLiteral("#0F172A"), QStringLiteral("#F43F5E"), QStringLiteral("#FFFFFF"),
            QStringLiteral("#1E293B")};
}

void BackgroundPickerModel::setCurrent(Effect value) {
    // The signal fires even when the value is unchanged.
    effect = std::move(value);
    emit currentChanged();
}

int BackgroundPickerModel::selectedSwatch() const {
    // Only a colour effect can match a swatch.
    const auto* color = effect ? effect->asColor() : nullptr;
    if (!color) return -1;
    const QStringList all = swatchColors();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].compare(QString::fromStdString(color->hex), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void BackgroundPickerModel::chooseNone() {
    // Each choose method only announces the choice; the effect in force stays until setCurrent.
    emit selected(std::nullopt);
}

void BackgroundPickerModel::chooseBlur() {
    emit selected(CameraBackgroundEffect::blur(blurIntensity));
}

void BackgroundPickerModel::chooseColor(const QString& hex) {
    emit selected(CameraBackgroundEffect::color(hex.toStdString()));
}

}  // namespace brivel
