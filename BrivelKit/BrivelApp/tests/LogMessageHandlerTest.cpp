/*
 * Installs the application's Qt message handler, emits one message each from a logging category, a
 * plain qInfo and a QML console.log, then restores the previous handler. It then reads the default
 * file log back and checks that each message appears exactly once, with its level and category.
 */
#include "BrivelApp/AppCore/LogMessageHandler.h"

#include "Foundation/FileLog.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace brivel {
namespace {

Q_LOGGING_CATEGORY(probeLog, "brivel.probe")

std::string logText() {
    // Flushes first so that lines still buffered are on disk before the file is read back.
    FileLog::flush();
    std::ifstream in(FileLog::defaultFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Qt's messages, a category's and the interface's console alike, land in the one file log as one
// line each, marked with their level and category.
TEST(LogMessageHandler, QtAndInterfaceMessagesReachTheFileLogOnce) {
    if (!qEnvironmentVariableIsSet("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs scripts/test-env (private XDG_STATE_HOME)";
    const QtMessageHandler previous = LogMessageHandler::install();
    qCWarning(probeLog, "probe %d: a category's warning", 1);
    qInfo("probe 2: a plain info");
    QQmlEngine engine;
    engine.evaluate(QStringLiteral("console.log('probe 3: the interface speaks')"));
    qInstallMessageHandler(previous);

    const std::string text = logText();
    // The QML message is matched only from its closing parenthesis on, so the test does not depend
    // on the category name that console messages carry.
    for (const char* expected : {" | Qt warning (brivel.probe): probe 1: a category's warning\n",
                                 " | Qt info: probe 2: a plain info\n", "): probe 3: the interface speaks\n"}) {
        SCOPED_TRACE(expected);
        const auto first = text.find(expected);
        ASSERT_NE(first, std::string::npos) << text;
        // A second search that starts one byte past the first hit finds any duplicate of the line.
        EXPECT_EQ(text.find(expected, first + 1), std::string::npos) << "written once";
    }
}

}  // namespace
}  // namespace brivel
