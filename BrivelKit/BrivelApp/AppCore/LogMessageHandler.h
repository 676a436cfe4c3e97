#pragma once
// The application's messages (Qt's own, the interface's, the console of QML) in the one file
// log: each becomes one line of `FileLog`, "Qt <level> (<category>): <text>", beside the engine's
// lines. Warnings and worse also go to the standard error, for whoever runs the program from a
// terminal; nothing goes to the system journal.

#include <QtGlobal>

#include <string>

class QMessageLogContext;
class QString;

namespace brivel::LogMessageHandler {

// Any thread, before or after the application object is made; returns the handler it replaces.
QtMessageHandler install();

// The file log's line of a message: "Qt warning (qml): text"; the category "default" is left out.
std::string line(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace brivel::LogMessageHandler
