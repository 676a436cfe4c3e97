/*
 * Keeps one running instance per name over a local socket. A later launch connects and sends one
 * frame: a four-byte length, then the serialized "reopen" command and its arguments. It then waits
 * for a one-byte "1" answer. After listen(), the running instance reads each connection's frame,
 * checks it, answers and emits reopenRequested. Because listen() removes a name it cannot take,
 * forwarding is tried before listening.
 */
#include "SingleInstance.h"

#include <QDataStream>
#include <QLocalSocket>

#include <unistd.h>

namespace brivel {
namespace {

// A frame announcing more body bytes than this aborts the connection instead of waiting for that
// many bytes.
constexpr quint32 maximumMessageBytes = 64 * 1024;

}  // namespace

SingleInstance::SingleInstance(QString n, QObject* parent) : QObject(parent), name(std::move(n)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    // Without DISPLAY the name still forms, with "none" as its display part.
    QString display = qEnvironmentVariable("DISPLAY", QStringLiteral("none"));
    // A display of ":0" becomes "_0", giving for user 1000 "brivel-1000-_0"; with no ':' or '/'
    // left, the name stays a single socket file name.
    display.replace(u':', u'_').replace(u'/', u'_');
    return QStringLiteral("brivel-%1-%2").arg(::getuid()).arg(display);
}

bool SingleInstance::forwardToRunningInstance(const QStringList& arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    // No server under this name within the timeout means no running instance, so the caller goes
    // on to start.
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << QStringLiteral("reopen") << arguments;
    QDataStream frame(&socket);
    // The length goes through a QDataStream with default settings, the same way the reader takes
    // it back.
    frame << quint32(message.size());
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running instance answers once it has taken the message.
    return socket.waitForReadyRead(timeoutMs) && socket.read(1) == "1";
}

bool SingleInstance::listen() {
    server = std::make_unique<QLocalServer>();
    // Only the same user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // A socket left by an instance that crashed: nobody answered on it, so take it over.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several connections, so all pending ones are taken.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Without the whole length field there is nothing to decide yet; the next
                // readyRead tries again.
                if (socket->bytesAvailable() < qint64(sizeof(quint32))) return;
                QDataStream in(socket);
                // Under a transaction, a frame whose body is still on its way is rolled back and
                // its length read again on the next readyRead.
                in.startTransaction();
                quint32 length = 0;
                in >> length;
                if (length > maximumMessageBytes) {
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < qint64(length)) {
                    in.rollbackTransaction();
                    return;
                }
                in.commitTransaction();
                QDataStream message(socket->read(length));
                QString command;
                QStringList arguments;
                message >> command >> arguments;
                if (message.status() != QDataStream::Ok || command != u"reopen") {
                    socket->abort();
                    return;
                }
                // The "1" is what forwardToRunningInstance reads as success.
                socket->write("1");
                socket->flush();
                emit reopenRequested(arguments);
            });
        }
    });
    return true;
}

}  // namespace brivel
