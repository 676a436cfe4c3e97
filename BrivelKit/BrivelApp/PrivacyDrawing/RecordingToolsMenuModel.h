#pragma once
// The drawing-tools menu that opens from the recording pill: the blur tool (which hides screen
// areas and picked interface elements) with its count, the five drawing tools with their letters,
// Undo and Clear once there is something to act on, and the hot-key hint.
//
// The host calls open() each time it shows the menu, with the number of picked elements at that
// moment; the menu keeps that number while it is open and follows the controller for the rest.
// Choosing a row asks the host for the tool (toolSelected); Undo and Clear act on the controller and
// leave the menu open. Main thread.

#include "RecordingTool.h"
#include "RecordingToolsController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>


namespace brivel {

class RecordingToolsMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recording controls make the tools menu.")
    Q_PROPERTY(QVariantList hideRows READ hideRows NOTIFY changed)
    Q_PROPERTY(QVariantList drawRows READ drawRows NOTIFY changed)
    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY changed)
    Q_PROPERTY(int elementCount READ elementCount NOTIFY changed)

public:
    struct Row {
        RecordingTool tool = RecordingTool::pen;
        QString symbol;
        QString titleKey;
        QString subtitleKey;  // empty: none
        QString trailing;     // the count when at least 1, else the tool's letter
        bool selected = false;
        bool operator==(const Row&) const = default;
    };

    explicit RecordingToolsMenuModel(RecordingToolsController& controller, QObject* parent = nullptr);

    void open(int elementCount);
    int elementCount() const { return elements; }
    std::vector<Row> rows() const;  // the blur row, then pen, marker, arrow, rectangle, laser
    bool showsFooter() const;
    QVariantList hideRows() const;
    QVariantList drawRows() const;

    Q_INVOKABLE void select(int toolIndex);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    // A row was chosen: the host turns its tool on (or off when it is the one on).
    void toolSelected(brivel::RecordingTool tool);
    // Escape on the menu: the host closes it.
    void dismissRequested();

private:
    static QVariantList toVariant(const std::vector<Row>& rows);

    QPointer<RecordingToolsController> controller;
    int elements = 0;
};

}  // namespace brivel
