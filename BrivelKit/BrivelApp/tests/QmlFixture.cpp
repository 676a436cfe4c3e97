/*
 * Hosts one QML snippet per test in an offscreen window whose engine is prepared once, when the
 * fixture is built. `load` prepends fixed imports, compiles the text, parents the resulting item
 * into a new window, then waits for the window to be exposed and for its loaders to finish. The
 * lookup helpers start at `root` unless given another item, and walk both object children and
 * visual children. The pointer and pixel helpers map item coordinates into the scene and then let
 * events run. These helpers use `window`, so they need a successful `load` first. `close` is safe
 * to call more than once.
 */
#include "QmlFixture.h"

#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QQmlComponent>
#include <QtTest/QTest>

namespace brivel::test {

// Runs before any `load`, so every component made from this engine sees the same imports and
// setup.
QmlFixture::QmlFixture() { QmlEngineSetup::prepareEngine(engine); }

QmlFixture::~QmlFixture() { close(); }

void QmlFixture::close() {
    // The snippet is deleted while its window still exists; the pointer is nulled so that a second
    // `close`, as from the destructor after a TearDown, deletes nothing twice.
    delete root;
    root = nullptr;
    // The scene graph frees the textures of the pictures the snippet showed when it next draws;
    // a window closed before that keeps them for good.
    if (window) window->grabWindow();
    window.reset();
}

QQuickItem* QmlFixture::load(const QString& body, QSize windowSize) {
    // The three import lines come before the body, so line numbers in QML error messages are three
    // higher than in `body`.
    const QString source =
        QStringLiteral("import QtQuick\nimport QtQuick.Layouts\nimport Brivel\n") + body;
    QQmlComponent component(&engine);
    // The fixed local URL gives the snippet a base location, so relative URLs in it resolve under
    // that folder.
    component.setData(source.toUtf8(), QUrl::fromLocalFile(QStringLiteral("/brivel-tests/Snippet.qml")));
    QObject* object = component.create();
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    root = qobject_cast<QQuickItem*>(object);
    if (!root) {
        ADD_FAILURE() << "the snippet is not an item";
        // A created object that is not an item is never attached to `root`, so it is deleted here
        // or it would outlive the test.
        delete object;
        return nullptr;
    }
    window = std::make_unique<QQuickWindow>();
    window->resize(windowSize);
    window->setColor(Qt::white);
    // Only the visual parent is set, so the window does not own the item; this is why `close`
    // deletes `root` itself.
    root->setParentItem(window->contentItem());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    // Parts made a little at a time by loaders may still be pending after `settle`; this waits up
    // to 10 s for them.
    EXPECT_TRUE(loadersDone()) << "a part of the snippet is still being made";
    return root;
}

namespace {

// Searches depth first: `findChild` covers all object descendants, and the loop over `childItems`
// reaches items that are visual children only, such as a view's delegates.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    if (auto* found = item->findChild<QQuickItem*>(name)) return found;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    if (!item) return;
    const auto add = [&](QQuickItem* each) {
        // An item can be both an object child and a visual child, so the list is kept free of
        // duplicates.
        if (!found.contains(each)) found.append(each);
    };
    if (item->objectName() == name) add(item);
    for (QQuickItem* each : item->findChildren<QQuickItem*>(name)) add(each);
    for (QQuickItem* child : item->childItems()) collectItems(child, name, found);
}

}  // namespace

QList<QQuickItem*> QmlFixture::findAll(const char* objectName, QQuickItem* within) const {
    QList<QQuickItem*> found;
    collectItems(within ? within : root, QString::fromLatin1(objectName), found);
    return found;
}

QQuickItem* QmlFixture::find(const char* objectName, QQuickItem* within) const {
    QQuickItem* found = findItem(within ? within : root, QString::fromLatin1(objectName));
    if (!found) ADD_FAILURE() << "no item named " << objectName;
    return found;
}

QImage QmlFixture::grab() { return window->grabWindow(); }

QRectF QmlFixture::sceneRect(QQuickItem* item) const {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QColor QmlFixture::pixelAt(QQuickItem* item, QPointF local) {
    const QImage image = grab();
    const QPointF scene = item->mapToScene(local);
    const qreal ratio = image.devicePixelRatio();
    // Scene coordinates are scaled into image pixels: a scene point (10.6, 5.2) at ratio 2 reads
    // pixel (21, 10).
    return image.pixelColor(int(scene.x() * ratio), int(scene.y() * ratio));
}

void QmlFixture::moveMouse(QQuickItem* item, QPointF local) {
    QTest::mouseMove(window.get(), item->mapToScene(local).toPoint());
    settle();
}

void QmlFixture::moveMouseAway() {
    // Moves to the window's bottom-right pixel, (639, 479) for a 640×480 window.
    QTest::mouseMove(window.get(), QPoint(window->width() - 1, window->height() - 1));
    settle();
}

void QmlFixture::press(QQuickItem* item) {
    // The pointer moves to the centre before the press, so hover handlers see it arrive before the
    // button goes down.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window.get(), centre);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

void QmlFixture::release(QQuickItem* item) {
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

void QmlFixture::click(QQuickItem* item) {
    press(item);
    release(item);
}

void QmlFixture::settle(int ms) { QTest::qWait(ms); }

bool QmlFixture::loadersDone(int ms) {
    // A `QQuickLoader`'s `status` is read as an int, and 2 stands for `Loader.Loading`.
    constexpr int loading = 2;  // Loader.Loading
    const auto stillLoading = [this] {
        if (!root) return false;
        for (QObject* object : root->findChildren<QObject*>())
            if (object->inherits("QQuickLoader") && object->property("status").toInt() == loading) return true;
        return false;
    };
    // `qWaitFor` keeps processing events until no loader is loading, or until `ms` has passed; if
    // it runs out of time it returns false.
    return QTest::qWaitFor([&] { return !stillLoading(); }, ms);
}

::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance) {
    const QColor a = actual.toRgb(), e = expected.toRgb();
    // Every channel, alpha included, must be within `tolerance`: with 2, a red of 100 passes
    // against 102 and fails against 103.
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance &&
        std::abs(a.blue() - e.blue()) <= tolerance && std::abs(a.alpha() - e.alpha()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour " << a.name(QColor::HexArgb).toStdString() << " is not near "
                                         << e.name(QColor::HexArgb).toStdString();
}

}  // namespace brivel::test
