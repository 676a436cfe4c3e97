// brivel-tool SUBCOMMAND ARGUMENTS...: developer checks of real takes and packages.

#include "Commands.h"

extern "C" {
#include <libavutil/log.h>
}

#include <functional>
#include <iostream>
#include <string_view>

namespace {

struct Subcommand {
    std::string_view name;
    std::string_view usage;
    std::function<int(const brivel::tool::Arguments&, std::ostream&, std::ostream&)> run;
};

const Subcommand subcommands[] = {
    {"check", "check PACKAGE", brivel::tool::check},
    {"transcribe", "transcribe PACKAGE [--model FILE] [--locale CODE]", brivel::tool::transcribe},
    {"record",
     "record --out FOLDER --seconds N [--display ID | --window ID | --area X,Y,W,H] [--mic [ID]] [--system-audio] "
     "[--camera synthetic|ID] [--fps N] [--quality p720|p1080|p4k|native]",
     brivel::tool::record},
    {"recover", "recover FOLDER", brivel::tool::recover},
    {"export", "export PACKAGE OUT.mp4", brivel::tool::exportVideo},
};

int usage(std::ostream& err) {
    err << "usage:\n";
    for (const Subcommand& s : subcommands) err << "  brivel-tool " << s.usage << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The media libraries' progress notes ("moving the moov atom", encoder statistics)
    // would drown the tool's own lines; their warnings and errors still show.
    av_log_set_level(AV_LOG_WARNING);
    if (argc < 2) return usage(std::cerr);
    const std::string_view name = argv[1];
    for (const Subcommand& s : subcommands) {
        if (s.name == name) return s.run(brivel::tool::Arguments(argv + 2, argv + argc), std::cout, std::cerr);
    }
    std::cerr << "brivel-tool: unknown subcommand \"" << name << "\"\n";
    return usage(std::cerr);
}
