/*
 * Routes every Qt message into FileLog as one formatted line, and copies warnings and worse to the
 * standard error.
 */
#include "LogMessageHandler.h"

#include "Foundation/FileLog.h"

#include <QMessageLogContext>
#include <QString>

#include <cstdio>
#include <cstring>

namespace brivel::LogMessageHandler {

namespace {

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    // Reached for a message type outside the five listed.
    return "message";
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = line(type, context, message);
    FileLog::log(text);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::fprintf(stderr, "brivel: %s\n", text.c_str());
    // Qt ends the process once the handler returns: what is queued is written first.
    if (type == QtFatalMsg) FileLog::flush();
}

}  // namespace

// Returns the previous handler so the caller can reinstall it; messages are not passed on to it
// meanwhile.
QtMessageHandler install() { return qInstallMessageHandler(handle); }

std::string line(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    std::string out = "Qt ";
    out += levelName(type);
    // The category is named only when it is set and not "default": "Qt warning (qml): text", but
    // "Qt debug: text" for the default category.
    if (context.category && std::strcmp(context.category, "default") != 0) {
        out += " (";
        out += context.category;
        out += ')';
    }
    out += ": ";
    out += message.toStdString();
    return out;
}

}  // namespace brivel::LogMessageHandler
