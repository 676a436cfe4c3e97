/*
 * Builds an accessibility tree over Qt Quick items. An item's accessible parent is its nearest
 * ancestor with an interface below the window's content item, or else the window. Its children are
 * its nearest descendants with an interface; items without one are looked through. Name,
 * description and declared role come from the item's attached Accessible object, found among its
 * child objects, and the states come from visibility, the enabled flag and focus properties. The
 * child list is rebuilt at each call, so indexes follow the current item tree.
 */
#include "BrivelApp/InterfaceKit/QuickItemAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace brivel {
namespace {

// Depth first, in childItems order: a child with an interface is taken and its subtree is not
// searched further, while other children are looked through.
void collectAccessible(const QQuickItem* item, QList<QQuickItem*>& into) {
    for (QQuickItem* child : item->childItems()) {
        if (QAccessible::queryAccessibleInterface(child))
            into.append(child);
        else
            collectAccessible(child, into);
    }
}

}  // namespace

QuickItemAccessible::QuickItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

QQuickItem* QuickItemAccessible::item() const {
    return static_cast<QQuickItem*>(object());
}

QWindow* QuickItemAccessible::window() const {
    return item()->window();
}

QAccessibleInterface* QuickItemAccessible::parent() const {
    QQuickWindow* scene = item()->window();
    for (QQuickItem* above = item()->parentItem(); above; above = above->parentItem()) {
        // The climb stops at the window's content item, so no item above it is ever returned.
        // Without a window, it climbs to the top and returns null if nothing there has an
        // interface.
        if (scene && above == scene->contentItem())
            break;
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(above))
            return accessible;
    }
    return scene ? QAccessible::queryAccessibleInterface(scene) : nullptr;
}

QList<QQuickItem*> QuickItemAccessible::accessibleChildren() const {
    QList<QQuickItem*> children;
    collectAccessible(item(), children);
    return children;
}

QAccessibleInterface* QuickItemAccessible::child(int index) const {
    const QList<QQuickItem*> children = accessibleChildren();
    // An index outside the list gives null.
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                 : nullptr;
}

int QuickItemAccessible::childCount() const {
    return int(accessibleChildren().size());
}

int QuickItemAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    // Gives -1 for an interface that is not one of these items, including one whose object is not
    // a Qt Quick item.
    return int(accessibleChildren().indexOf(qobject_cast<QQuickItem*>(child->object())));
}

QAccessibleInterface* QuickItemAccessible::childAt(int x, int y) const {
    const QList<QQuickItem*> children = accessibleChildren();
    // Searched from the last child to the first, so where rectangles overlap, the child later in
    // tree order wins. Hidden children are skipped.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(*it);
        if (accessible && (*it)->isVisible() && accessible->rect().contains(x, y))
            return accessible;
    }
    return nullptr;
}

QRect QuickItemAccessible::rect() const {
    if (!item()->window())
        return {};
    // The item's own rectangle: a text item's bounding rectangle is that of its text.
    const QPointF topLeft = item()->mapToGlobal(QPointF(0, 0));
    // The size is taken through the scene mapping, so scaling counts. Example: a 100 × 20 item
    // under a scale of 2 gives 200 × 40.
    const QSizeF size = item()->mapRectToScene(QRectF(QPointF(0, 0), item()->size())).size();
    return QRectF(topLeft, size).toAlignedRect();
}

QString QuickItemAccessible::text(QAccessible::Text which) const {
    switch (which) {
    case QAccessible::Name: return attachedProperty(item(), "name").toString();
    case QAccessible::Description: return attachedProperty(item(), "description").toString();
    default: return {};
    }
}

QAccessible::Role QuickLeafAccessible::role() const {
    const QVariant declared = attachedProperty(item(), "role");
    // A role declared through the attached object wins unless it is NoRole or missing; otherwise
    // the kind given by the subclass is used.
    return declared.isValid() && declared.toInt() != QAccessible::NoRole ? QAccessible::Role(declared.toInt()) : kind;
}

QAccessible::State QuickItemAccessible::visibility() const {
    QAccessible::State state;
    const QQuickWindow* scene = item()->window();
    // A hidden window, a hidden item or zero opacity makes the item both invisible and offscreen.
    if (!scene || !scene->isVisible() || !item()->isVisible() || qFuzzyIsNull(item()->opacity())) {
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
    const QRectF inScene = item()->mapRectToScene(QRectF(QPointF(0, 0), item()->size()));
    // A visible item lying entirely outside the window's area is only offscreen.
    if (!inScene.intersects(QRectF(QPointF(0, 0), scene->size())))
        state.offscreen = true;
    return state;
}

QAccessible::State QuickItemAccessible::controlState() const {
    QAccessible::State state = visibility();
    const QQuickItem* control = item();
    state.disabled = !control->isEnabled();
    const QVariant policy = control->property("focusPolicy");
    // Controls carry a focusPolicy, where anything but NoFocus means focusable. Plain items
    // without one fall back to activeFocusOnTab or activeFocusOnPress.
    state.focusable = policy.isValid() ? policy.toInt() != Qt::NoFocus
                                       : control->activeFocusOnTab() || control->property("activeFocusOnPress").toBool();
    state.focused = control->hasActiveFocus();
    return state;
}

bool QuickItemAccessible::declared(const char* state) const {
    return attachedProperty(item(), state).toBool();
}

void QuickItemAccessible::announceEnabledChanges(QQuickItem* item) {
    // The item is the connection's context, so the connection ends with the item. The event marks
    // only the disabled state as changed, and clients read the new value themselves. Each call
    // adds one more connection.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QObject* QuickItemAccessible::attachedObject(const QObject* item) {
    // The attached Accessible object lives as a child QObject of the item. There is none when the
    // item never used Accessible, and then the result is null.
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

QVariant QuickItemAccessible::attachedProperty(const QObject* item, const char* name) {
    const QObject* attached = attachedObject(item);
    // Without an attached object the result is an invalid QVariant, so text() gives empty strings,
    // role() falls back to its kind and declared() gives false.
    return attached ? attached->property(name) : QVariant();
}

}  // namespace brivel
