#pragma once
// One running application per user and display. A second launch hands its arguments to the
// running one ("reopen" and the launch arguments over a local socket) and exits; the running one
// brings its window forward and acts on the arguments.

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <memory>

namespace brivel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` tells instances apart; default: per user and X display.
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance runs and took `arguments`; this process should then exit.
    bool forwardToRunningInstance(const QStringList& arguments, int timeoutMs = 1500);
    // Starts answering later launches. False when the name cannot be taken.
    bool listen();

    static QString defaultName();

signals:
    // A later launch asked to bring the application forward, with its launch arguments.
    void reopenRequested(const QStringList& arguments);

private:
    QString name;
    std::unique_ptr<QLocalServer> server;
};

}  // namespace brivel
