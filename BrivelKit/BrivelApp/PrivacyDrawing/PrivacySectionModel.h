#pragma once
// The privacy tool's section of the editor's effects panel: the button that
// starts and ends drawing a region on the preview, the selected region's mode
// (blur or black), blur strength and removal, and one row per region that
// selects it and moves the playhead to its start. It holds no state: all of it
// is the editor's, and every change is one committed edit (one undo step).
//
// Made anew each time the section is shown; GUI thread only.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/PlayerController.h"

#include "EditModel/PrivacyRegion.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace brivel {

class PrivacySectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(brivel::PlayerController* player READ player WRITE setPlayer NOTIFY editorChanged)
    Q_PROPERTY(QVariantList regions READ regions NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(double strength READ strength NOTIFY changed)
    Q_PROPERTY(QString strengthText READ strengthText NOTIFY changed)
    Q_PROPERTY(bool isCreatingPrivacy READ isCreatingPrivacy NOTIFY changed)

public:
    static constexpr double strengthMinimum = 4;
    static constexpr double strengthMaximum = 80;
    static constexpr double strengthStep = 2;
    static constexpr double defaultStrength = 24;

    explicit PrivacySectionModel(QObject* parent = nullptr);

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);
    PlayerController* player() const { return playback.data(); }
    void setPlayer(PlayerController* player);

    // One map per stored region in list order: id, number (from 1), selected.
    QVariantList regions() const;
    // The selected region as the preview shows it (a region being dragged in its dragged form).
    std::optional<PrivacyRegion> selectedRegion() const;
    bool hasSelection() const { return selectedRegion().has_value(); }
    QString mode() const;         // "blur" or "solid"; empty without a selection
    double strength() const;      // for the slider: within 4...80; 24 without a selection
    QString strengthText() const; // the stored strength without its fraction
    bool isCreatingPrivacy() const { return model && model->isCreatingPrivacy(); }

    Q_INVOKABLE void toggleDrawing();
    Q_INVOKABLE void setMode(const QString& mode);
    Q_INVOKABLE void setStrength(double strength);
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void showRegion(const QString& id);

    // Where the drawing button puts the playhead: one frame before the end at most.
    static double drawingSeekTime(double playhead, double editedDuration, int fps);
    // A stored strength as a whole number; a value a hand-edited file made unusable shows as "–".
    static QString strengthText(double strength);

signals:
    void editorChanged();
    void changed();

private:
    void update(const std::string& id, const std::function<void(PrivacyRegion&)>& change);

    QPointer<EditorViewModel> model;
    QPointer<PlayerController> playback;
};

}  // namespace brivel
