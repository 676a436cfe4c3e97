/*
 * Implements the value item's setters, which emit change signals and, while an assistive client is
 * active, also send a value-change event. It also implements the accessibility interface, which
 * reports the item as a leaf with current, minimum and maximum values. installAccessibility
 * registers a factory that Qt's accessibility layer asks for an object's interface. The factory
 * answers only for ValueIndicator objects, so those interfaces come from it only after that call.
 */
#include "BrivelApp/InterfaceKit/ValueIndicator.h"

#include "BrivelApp/InterfaceKit/QuickItemAccessible.h"

#include <QAccessible>

#include <cmath>

namespace brivel {
namespace {

// A leaf whose role falls back to ProgressBar, and also a value interface, which interface_cast
// hands out on request.
class ValueIndicatorAccessible : public QuickLeafAccessible, public QAccessibleValueInterface {
public:
    explicit ValueIndicatorAccessible(ValueIndicator* indicator)
        : QuickLeafAccessible(indicator, QAccessible::ProgressBar) {}

    ValueIndicator* indicator() const { return static_cast<ValueIndicator*>(object()); }

    // Reports only the visibility flags, not the focus and enabled states that controlState would
    // add.
    QAccessible::State state() const override { return visibility(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        // Any other interface type gets the base class's answer.
        return QAccessibleObject::interface_cast(type);
    }

    QVariant currentValue() const override { return indicator()->value(); }
    // A value change requested from the bus is ignored, so only the item's own value property
    // moves it.
    void setCurrentValue(const QVariant&) override {}  // shown, not set
    QVariant maximumValue() const override { return indicator()->maximum(); }
    QVariant minimumValue() const override { return indicator()->minimum(); }
    // A step of 0 tells the bus there is no fixed step size.
    QVariant minimumStepSize() const override { return 0.0; }
};

// Returns nullptr for every other object, so that Qt can look for their interfaces elsewhere.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* indicator = qobject_cast<ValueIndicator*>(object))
        return new ValueIndicatorAccessible(indicator);
    return nullptr;
}

}  // namespace

ValueIndicator::ValueIndicator(QQuickItem* parent) : QQuickItem(parent) {}

void ValueIndicator::setValue(qreal value) {
    // NaN never equals itself, so the second test stops a repeated NaN from emitting a signal and
    // a bus event every time it is set.
    if (value == current || (std::isnan(value) && std::isnan(current)))
        return;
    current = value;
    emit valueChanged();
    // Builds no event when no assistive client is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, current);
        QAccessible::updateAccessibility(&event);
    }
}

void ValueIndicator::setMinimum(qreal minimum) {
    // Minimum and maximum changes send only their signals and no bus event; a reader gets the new
    // bounds the next time it asks.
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
    // Must run before the bus first asks for an indicator's interface, or the factory has no part
    // in answering for it.
    QAccessible::installFactory(&accessibleFactory);
}

}  // namespace brivel
