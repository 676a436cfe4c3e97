#pragma once
// QML's `BrivelValueIndicator`: an item that shows a value between a minimum and a maximum (a
// progress bar, a level) and gives that value to the accessibility bus, which Qt Quick does only
// for its own range controls. The item is read out with the role, name and description set on its
// `Accessible` attached properties, and has no accessible children of its own.
//     BrivelValueIndicator {
//         value: 40; minimum: 0; maximum: 100
//         Accessible.role: Accessible.ProgressBar
//         Accessible.name: "Rendering frames"
//     }
// Install the accessibility factory once per process (QmlEngineSetup::prepareApplication does).

#include <QQuickItem>

class QAccessibleInterface;

namespace brivel {

class ValueIndicator : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrivelValueIndicator)
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(qreal minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(qreal maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
public:
    explicit ValueIndicator(QQuickItem* parent = nullptr);

    qreal value() const { return current; }
    void setValue(qreal value);
    qreal minimum() const { return lowest; }
    void setMinimum(qreal minimum);
    qreal maximum() const { return highest; }
    void setMaximum(qreal maximum);

    // Lets the accessibility bus read every ValueIndicator through its own interface.
    static void installAccessibility();

signals:
    void valueChanged();
    void minimumChanged();
    void maximumChanged();

private:
    qreal current = 0;
    qreal lowest = 0;
    qreal highest = 100;
};

}  // namespace brivel
