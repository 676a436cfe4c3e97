// export PACKAGE OUT.mp4: renders a recorded project with its saved edit into one
// MPEG-4 file, the way the editor's export does, with progress on stderr.

#include "Commands.h"

#include "Foundation/PrintableText.h"

#include "Foundation/NumberFormat.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/RenderError.h"

#include <QGuiApplication>

#include <chrono>
#include <exception>
#include <filesystem>
#include <ostream>

namespace brivel::tool {

// Both the edit state and the manifest are loaded before any Qt object exists, so an unreadable
// package exits with 2 without starting a GUI application. The exporter then runs synchronously on
// this thread, with progress lines on `err` and only the output path on `out`.
int exportVideo(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 2) {
        err << "usage: brivel-tool export PACKAGE OUT.mp4\n";
        return 2;
    }
    const std::filesystem::path package = arguments[0];
    // Made absolute here, so the path printed on success is the full one and not relative to the
    // working directory.
    const std::filesystem::path output = std::filesystem::absolute(arguments[1]);

    ExportRequest request;
    try {
        const ProjectStore store;
        request = {package, store.loadEditState(package), store.loadManifest(package), output};
    } catch (const std::exception& error) {
        err << "brivel-tool export: cannot read " << printableText(package.string()) << ": " << printableText(error.what())
            << "\n";
        return 2;
    }

    // Captions are laid out by Qt's text engine, which needs a GUI application.
    std::unique_ptr<QGuiApplication> application;
    // An existing application is reused. Otherwise one is created and kept alive by `application`
    // until return. argc and argv are static because QGuiApplication keeps referring to them for
    // as long as it lives.
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "brivel-tool";
        static char* argv[] = {name, nullptr};
        // A platform chosen by the caller is kept; otherwise offscreen lets the export run with no
        // display attached.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }

    const auto start = std::chrono::steady_clock::now();
    int lastPercent = -1;
    try {
        Exporter().exportVideo(
            request,
            [&](double progress) {
                // Truncates, so a progress of 0.129 prints 12. Because lastPercent starts at -1,
                // the first callback always prints, even at 0.
                const int percent = static_cast<int>(progress * 100);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    err << "export " << percent << " %\n" << std::flush;
                }
            },
            {});
    } catch (const RenderError& error) {
        err << "brivel-tool export: " << printableText(error.message()) << "\n";
        return 1;
    } catch (const std::exception& error) {
        err << "brivel-tool export: " << printableText(error.what()) << "\n";
        return 1;
    }
    // Measured from just before the exporter ran, so loading the package is not counted.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out << printableText(output.string()) << "\n";
    err << "exported in " << NumberFormat::fixed(seconds, 2) << " s\n";
    return 0;
}

}  // namespace brivel::tool
