#pragma once
// The zoom tool's section: the project's zoom regions as rows that select (shared with the
// timeline's zoom lane) and delete, the creation mode in which the next click on the preview
// places a zoom, zooms at the recorded clicks, and the selected region's start (keeping its
// length), length, zoom factor and eases. Every change goes through the editor, which commits
// it as one undo step or publishes why it was refused.
//
// Made anew each time the section is shown; GUI thread only; the editor must outlive it.

#include "BrivelApp/Editor/EditorViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class ZoomSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QVariantList regions READ regions NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(double start READ start NOTIFY changed)
    Q_PROPERTY(double startMaximum READ startMaximum NOTIFY changed)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(double zoom READ zoom NOTIFY changed)
    Q_PROPERTY(double easeIn READ easeIn NOTIFY changed)
    Q_PROPERTY(double easeOut READ easeOut NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY changed)
    Q_PROPERTY(bool isCreatingZoom READ isCreatingZoom NOTIFY changed)
    Q_PROPERTY(bool hasRecordedClicks READ hasRecordedClicks NOTIFY editorChanged)
    Q_PROPERTY(QString automationMessage READ automationMessage NOTIFY automationMessageChanged)

public:
    static constexpr double durationMinimum = 0.5;
    static constexpr double durationMaximum = 10;

    explicit ZoomSectionModel(QObject* parent = nullptr);

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);

    // Every time here is on the edited clock, as the timeline and the playhead show it; a
    // region lives in source time and is converted on the way in and out.
    // One map per region in list order: id, label ("0:04 – 0:06"), selected.
    QVariantList regions() const;
    // The selected region, when the shared selection names one that is present.
    std::optional<ZoomRegion> selectedRegion() const;
    // Where a region shows on the edited timeline (at the next kept part, with no length, when all of it is cut).
    TimeRange editedSpan(const ZoomRegion& region) const;
    bool hasSelection() const { return selectedRegion().has_value(); }
    double start() const;
    double startMaximum() const;  // max(edited length, 0.1)
    double duration() const;
    double zoom() const;
    double easeIn() const;
    double easeOut() const;
    QString startText() const;
    QString durationText() const;
    QString zoomText() const;
    bool isCreatingZoom() const { return model && model->isCreatingZoom(); }
    bool hasRecordedClicks() const { return model && model->cursorTimeline().hasRecordedClicks(); }
    // The localized result of the last zoom-at-clicks press; empty before the first.
    QString automationMessage() const;

    // The row's time button: deselects the selected row, selects another.
    Q_INVOKABLE void toggleSelection(const QString& id);
    // The row's delete button; clears the selection when it was this region.
    Q_INVOKABLE void deleteRegion(const QString& id);
    // Starts the creation mode: the next click on the preview places the region.
    Q_INVOKABLE void addZoom();
    // Zooms at the recorded clicks; returns how many regions were added or removed.
    Q_INVOKABLE int addZoomsForClicks();

    // The selected region's sliders. A start keeps the length; a length ends at most at the
    // recording's end. Refusals are published by the editor.
    Q_INVOKABLE void setStart(double value);
    Q_INVOKABLE void setDuration(double value);
    Q_INVOKABLE void setZoom(double value);
    Q_INVOKABLE void setEaseIn(double value);
    Q_INVOKABLE void setEaseOut(double value);

signals:
    void editorChanged();
    void changed();
    void automationMessageChanged();

private:
    void updateSelected(const std::function<void(ZoomRegion&)>& mutate);

    QPointer<EditorViewModel> model;
    // The last zoom-at-clicks result: how many regions changed (0: already configured).
    std::optional<int> automationCount;
};

}  // namespace brivel
