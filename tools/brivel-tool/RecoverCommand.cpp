// recover FOLDER: rebuilds the unfinished takes of a recordings folder as the
// application does at start-up, writes each finding to the file log and prints
// it, then one line per rebuilt package.

#include "Commands.h"

#include "Foundation/PrintableText.h"

#include "Foundation/FileLog.h"
#include "Project/RecoveryCoordinator.h"

#include <algorithm>
#include <ostream>

namespace brivel::tool {

int recover(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 1) {
        err << "usage: brivel-tool recover FOLDER\n";
        return 2;
    }
    const RecoveryScanResult result = RecoveryCoordinator(ProjectStore()).scan(arguments[0]);
    for (const RecoveryDiagnostic& diagnostic : result.diagnostics) {
        const std::string line = RecoveryCoordinator::startupLogLine(diagnostic);
        FileLog::log(line);
        out << printableText(line) << "\n";
    }
    for (const std::filesystem::path& package : result.recovered) out << "recovered " << printableText(package.string()) << "\n";
    FileLog::flush();
    const bool failed = std::any_of(result.diagnostics.begin(), result.diagnostics.end(), [](const RecoveryDiagnostic& d) {
        return d.kind == RecoveryDiagnosticKind::writeFailed || d.kind == RecoveryDiagnosticKind::corruptJournal;
    });
    return failed ? 1 : 0;
}

}  // namespace brivel::tool
