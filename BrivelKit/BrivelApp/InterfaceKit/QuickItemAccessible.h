#pragma once
// The part of an accessible interface that every Qt Quick item of ours shares with the items Qt
// Quick puts on the accessibility bus itself: its place in the tree (the nearest accessible
// ancestor above, the accessible descendants below), its window, its rectangle on the desktop and
// whether it shows. The interfaces of our own item types (value indicators, buttons) build on it
// and add their role, texts, states and actions. The texts and states an item declares in QML
// live on its `Accessible` attached object, read here by property name (that type is not public).

#include <QAccessibleObject>
#include <QList>

class QQuickItem;

namespace brivel {

class QuickItemAccessible : public QAccessibleObject {
public:
    explicit QuickItemAccessible(QQuickItem* item);

    QQuickItem* item() const;

    QWindow* window() const override;
    // The nearest ancestor that is itself on the bus, as Qt Quick's items find theirs; the window
    // above the scene's root.
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QRect rect() const override;
    // The name and description the item declares.
    QString text(QAccessible::Text which) const override;

    // A property of the item's `Accessible` attached object ("name", "role", "checked"...);
    // invalid when the item has none.
    static QVariant attachedProperty(const QObject* item, const char* name);
    static QObject* attachedObject(const QObject* item);

    // Tells the bus each time the item turns enabled or disabled, as a checked control tells it
    // of its check. Once per item, when its interface is made.
    static void announceEnabledChanges(QQuickItem* item);

protected:
    // Invisible and offscreen, as far as the item's window and place in it say.
    QAccessible::State visibility() const;
    // What every control reads out beside its own states: its visibility, whether it can be used
    // now, whether it takes the keyboard's focus (by its focus policy, or else by Tab or a click)
    // and has it.
    QAccessible::State controlState() const;
    // A state the item declares on its `Accessible` attached object ("selected", "checked"...).
    bool declared(const char* state) const;

private:
    // The items below that are on the bus: each child item that is, or else its own descendants.
    QList<QQuickItem*> accessibleChildren() const;
};

// An item read out as one control, whose drawing (track, handle, labels) holds nothing for the
// bus: it has no accessible children, and its role is the one it declares or else its kind's.
class QuickLeafAccessible : public QuickItemAccessible {
public:
    QuickLeafAccessible(QQuickItem* item, QAccessible::Role kind) : QuickItemAccessible(item), kind(kind) {}

    QAccessible::Role role() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

private:
    QAccessible::Role kind;
};

}  // namespace brivel
