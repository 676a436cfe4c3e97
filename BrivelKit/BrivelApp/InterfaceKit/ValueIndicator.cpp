#include "BrivelApp/InterfaceKit/ValueIndicator.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

#include <cmath>

namespace brivel {
namespace {

// The item's `Accessible` attached properties, read by name (the attached type is not public).
QVariant attachedProperty(const QObject* item, const char* name) {
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property(name);
    }
    return {};
}

class ValueIndicatorAccessible : public QAccessibleObject, public QAccessibleValueInterface {
public:
    explicit ValueIndicatorAccessible(ValueIndicator* item) : QAccessibleObject(item) {}

    ValueIndicator* item() const { return static_cast<ValueIndicator*>(object()); }

    QWindow* window() const override { return item()->window(); }

    // The nearest ancestor that is itself on the bus, as Qt Quick's items find theirs; the window
    // above the scene's root.
    QAccessibleInterface* parent() const override {
        QQuickWindow* scene = item()->window();
        for (QQuickItem* above = item()->parentItem(); above; above = above->parentItem()) {
            if (scene && above == scene->contentItem())
                break;
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(above))
                return accessible;
        }
        return scene ? QAccessible::queryAccessibleInterface(scene) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override {
        const QVariant role = attachedProperty(item(), "role");
        return role.isValid() && role.toInt() != QAccessible::NoRole ? QAccessible::Role(role.toInt())
                                                                     : QAccessible::ProgressBar;
    }
    QString text(QAccessible::Text which) const override {
        switch (which) {
        case QAccessible::Name: return attachedProperty(item(), "name").toString();
        case QAccessible::Description: return attachedProperty(item(), "description").toString();
        default: return {};
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const QQuickWindow* scene = item()->window();
        if (!scene || !scene->isVisible() || !item()->isVisible()) {
            state.invisible = true;
            state.offscreen = true;
            return state;
        }
        const QRectF inScene = item()->mapRectToScene(item()->boundingRect());
        if (!inScene.intersects(QRectF(QPointF(0, 0), scene->size())))
            state.offscreen = true;
        return state;
    }
    QRect rect() const override {
        if (!item()->window())
            return {};
        const QPointF topLeft = item()->mapToGlobal(QPointF(0, 0));
        const QSizeF size = item()->mapRectToScene(item()->boundingRect()).size();
        return QRectF(topLeft, size).toAlignedRect();
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QVariant currentValue() const override { return item()->value(); }
    void setCurrentValue(const QVariant&) override {}  // shown, not set
    QVariant maximumValue() const override { return item()->maximum(); }
    QVariant minimumValue() const override { return item()->minimum(); }
    QVariant minimumStepSize() const override { return 0.0; }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* indicator = qobject_cast<ValueIndicator*>(object))
        return new ValueIndicatorAccessible(indicator);
    return nullptr;
}

}  // namespace

ValueIndicator::ValueIndicator(QQuickItem* parent) : QQuickItem(parent) {}

void ValueIndicator::setValue(qreal value) {
    if (value == current || (std::isnan(value) && std::isnan(current)))
        return;
    current = value;
    emit valueChanged();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, current);
        QAccessible::updateAccessibility(&event);
    }
}

void ValueIndicator::setMinimum(qreal minimum) {
    if (minimum == lowest)
        return;
    lowest = minimum;
    emit minimumChanged();
}

void ValueIndicator::setMaximum(qreal maximum) {
    if (maximum == highest)
        return;
    highest = maximum;
    emit maximumChanged();
}

void ValueIndicator::installAccessibility() {
    QAccessible::installFactory(&accessibleFactory);
}

}  // namespace brivel
