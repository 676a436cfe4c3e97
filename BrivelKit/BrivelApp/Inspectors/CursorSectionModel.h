#pragma once
// The cursor section: whether the recorded cursor is drawn, its size, click highlights and the
// automatic zooms at recorded clicks. Without a stored cursor layer it shows the defaults (on,
// 1.0, highlights on, no automatic zooms) and the first change stores a whole layer; the size is
// kept within 0.5...2.5 on every write.
//
// Made anew each time the section is shown; GUI thread only; the editor must outlive it.

#include "BrivelApp/Editor/EditorViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brivel {

class CursorSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool showCursor READ showCursor NOTIFY changed)
    Q_PROPERTY(double size READ size NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(bool clickHighlight READ clickHighlight NOTIFY changed)
    Q_PROPERTY(bool autoZoomOnClicks READ autoZoomOnClicks NOTIFY changed)
    Q_PROPERTY(bool hasRecordedClicks READ hasRecordedClicks NOTIFY editorChanged)

public:
    static constexpr double minimumSize = 0.5;
    static constexpr double maximumSize = 2.5;

    explicit CursorSectionModel(QObject* parent = nullptr);

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);

    // The stored layer, or the defaults when there is none.
    CursorLayer shownLayer() const;
    bool showCursor() const { return shownLayer().enabled; }
    double size() const { return shownLayer().size; }
    QString sizeText() const;  // "1.0"
    bool clickHighlight() const { return shownLayer().clickHighlight; }
    bool autoZoomOnClicks() const { return shownLayer().autoZoomOnClicks; }
    bool hasRecordedClicks() const { return model && model->cursorTimeline().hasRecordedClicks(); }

    Q_INVOKABLE void setShowCursor(bool on);
    Q_INVOKABLE void setSize(double size);
    Q_INVOKABLE void setClickHighlight(bool on);
    // Places zooms at the recorded clicks, or removes the automatic ones (hand-made ones stay).
    Q_INVOKABLE void setAutoZoomOnClicks(bool on);

signals:
    void editorChanged();
    void changed();

private:
    void write(const std::function<void(CursorLayer&)>& change);

    QPointer<EditorViewModel> model;
};

}  // namespace brivel
