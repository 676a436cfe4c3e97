#pragma once
// A window on the offscreen platform that hosts one QML snippet at a time, with the pointer,
// pixel and lookup helpers the component tests share.

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace brivel::test {

class QmlFixture : public ::testing::Test {
protected:
    QmlFixture();
    ~QmlFixture() override;

    // Creates the item described by `body` (QML after the imports of QtQuick, QtQuick.Layouts and
    // Brivel) inside a shown window of the given size, once the parts it makes a few milliseconds
    // at a time are made; fails the test on a QML error.
    QQuickItem* load(const QString& body, QSize windowSize = QSize(640, 480));
    // Lets the window run until no loader in it is still making its item (at most `ms`
    // milliseconds); false when one still is.
    bool loadersDone(int ms = 10000);

    // The descendant item with this objectName (through object and visual children), or nullptr;
    // fails the test when there is none.
    QQuickItem* find(const char* objectName, QQuickItem* within = nullptr) const;
    // Every such descendant, in the same places (a view's delegates are visual children only);
    // empty when there is none.
    QList<QQuickItem*> findAll(const char* objectName, QQuickItem* within = nullptr) const;
    // Reads a property of an item as T.
    template <class T>
    static T read(const QObject* object, const char* property) {
        return object->property(property).value<T>();
    }

    // An accessibility text of an item: "name" or "description" (the value, for controls
    // whose value is a text).
    static QString accessible(QObject* item, const char* which) {
        return QQmlProperty::read(item, QStringLiteral("Accessible.") + QLatin1String(which), qmlContext(item))
            .toString();
    }

    QImage grab();
    QColor pixelAt(QQuickItem* item, QPointF local);  // in item coordinates
    QRectF sceneRect(QQuickItem* item) const;

    void moveMouse(QQuickItem* item, QPointF local);
    void moveMouseAway();
    void press(QQuickItem* item);
    void release(QQuickItem* item);
    void click(QQuickItem* item);
    // Lets pending events, bindings and animations run for `ms` milliseconds.
    void settle(int ms = 30);
    // Deletes the item and its window: in TearDown, where they show what the test's own members hold.
    void close();

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

// Colours compare within one step per channel (blending rounds).
::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 2);

}  // namespace brivel::test
