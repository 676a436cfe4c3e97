#pragma once
// QML's `InterfacePreferences` singleton: the desktop's accessibility preferences that the controls
// follow. Asked for once when first used (the answer arrives later, on the event loop); the shell or
// a test may set them.

#include <QObject>
#include <QQmlEngine>

namespace brivel {

class MotionPreference;

class InterfacePreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
public:
    // The one instance of the process, read from MotionPreferenceLive on first use.
    static InterfacePreferences* instance();
    static InterfacePreferences* create(QQmlEngine*, QJSEngine*);

    // Asks `source` again; the property follows its answer when it comes.
    void refresh(const MotionPreference& source);

    bool reduceMotion() const { return reduceMotionOn; }
    void setReduceMotion(bool on);

signals:
    void reduceMotionChanged();

private:
    // Private, so that QML takes the shared instance from create() instead of making its own.
    explicit InterfacePreferences(QObject* parent = nullptr);
    bool reduceMotionOn = false;
};

}  // namespace brivel
