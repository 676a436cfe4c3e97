#pragma once
// The camera layout section: the camera as a bubble over the screen picture (overlay, placed in
// one of four corners) or as a column beside it on the left or right (with its width). With the
// switch for the current segment on, an edit goes into a layout override over the source range
// of the segment under the playhead (replacing the override of exactly that range), otherwise
// into the layer itself. Every commit passes CameraLayerLogic::clamp and goes through the editor.
// Shows nothing without an enabled camera layer.
//
// Made anew each time the section is shown; GUI thread only; the editor must outlive it.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "EditModel/CameraLayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace brivel {

class CameraLayoutSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool appliesToCurrentSegment READ appliesToCurrentSegment WRITE setAppliesToCurrentSegment NOTIFY changed)
    Q_PROPERTY(bool hasCurrentSegment READ hasCurrentSegment NOTIFY changed)
    Q_PROPERTY(QString segmentDescription READ segmentDescription NOTIFY changed)
    Q_PROPERTY(QString layout READ layout NOTIFY changed)
    Q_PROPERTY(double columnWidth READ columnWidth NOTIFY changed)
    Q_PROPERTY(QString columnWidthText READ columnWidthText NOTIFY changed)

public:
    struct Position { double x, y; const char* symbol; };
    static const std::array<Position, 4>& cornerPositions();
    using IdSource = std::function<std::string()>;

    // An empty id source makes UUIDs.
    explicit CameraLayoutSectionModel(QObject* parent = nullptr);
    void setIdGenerator(IdSource ids) { idGenerator = std::move(ids); }

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);

    bool shown() const;  // an enabled camera layer
    bool appliesToCurrentSegment() const { return perSegment; }
    void setAppliesToCurrentSegment(bool on);
    std::optional<TimeRange> currentSegmentRange() const;
    bool hasCurrentSegment() const { return currentSegmentRange().has_value(); }
    // "Changes apply from 01:05 to 02:11." or why there is no segment.
    QString segmentDescription() const;
    // The layer as the section shows it: with the override at the playhead in place while the
    // switch is on.
    CameraLayer effectiveCamera(const CameraLayer& layer) const;
    QString layout() const;  // "overlay", "left", "right"
    double columnWidth() const;
    QString columnWidthText() const;  // "25 %"

    Q_INVOKABLE void setLayout(const QString& layout);
    Q_INVOKABLE void setColumnWidth(double width);
    // One of the four corners (0 top left ... 3 bottom right).
    Q_INVOKABLE void choosePosition(int index);
    // The accessibility name and symbol of a corner button.
    Q_INVOKABLE static QString positionSymbol(int index);

signals:
    void editorChanged();
    void changed();

private:
    std::optional<CameraLayer> shownLayer() const;
    void update(const std::function<void(CameraLayer&)>& mutate);

    QPointer<EditorViewModel> model;
    IdSource idGenerator;
    bool perSegment = false;
};

}  // namespace brivel
