#pragma once
// The question asked before a running take is deleted or restarted, as its window shows it: the
// texts' keys and the answer. A window closed without an answer keeps recording.
//
// Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brivel {

class RecordingQuestion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The camera bubble asks its questions.")
    Q_PROPERTY(QString questionKey READ questionKey NOTIFY changed)
    Q_PROPERTY(QString messageKey READ messageKey NOTIFY changed)
    Q_PROPERTY(QString confirmKey READ confirmKey NOTIFY changed)
    Q_PROPERTY(QString keepKey READ keepKey NOTIFY changed)
public:
    enum class Kind { deleteTake, restartTake };
    using QObject::QObject;

    // Asks anew; a question still waiting is answered "keep" first.
    void ask(Kind kind, std::function<void(bool)> answer);
    bool isWaiting() const { return bool(pending); }

    QString questionKey() const;
    QString messageKey() const;
    QString confirmKey() const;
    QString keepKey() const;

    // The first, destructive button answers true; every other way out false. Only the first
    // answer counts.
    Q_INVOKABLE void answer(bool confirmed);

signals:
    void changed();
    void answered();

private:
    Kind kind = Kind::deleteTake;
    std::function<void(bool)> pending;
};

}  // namespace brivel
