#pragma once
// The subcommands of brivel-tool. Each takes the arguments after its name,
// writes its report to `out` and its complaints to `err`, and returns the
// process exit code.

#include <iosfwd>
#include <string>
#include <vector>

namespace brivel::tool {

using Arguments = std::vector<std::string>;

// check PACKAGE: whether the media files of a recorded project cover its session
// timeline. Exit 0 when every line is OK, 1 when any is DESYNC, 2 when the package
// cannot be read.
int check(const Arguments& arguments, std::ostream& out, std::ostream& err);

// transcribe PACKAGE [--model FILE] [--locale CODE]: transcribes the microphone track
// into the package's transcript.json on session time. Exit 0 on success, 1 when
// transcription fails, 2 when the arguments or the package cannot be read.
int transcribe(const Arguments& arguments, std::ostream& out, std::ostream& err);

// record --out FOLDER --seconds N [--display ID | --window ID | --area X,Y,W,H] [--mic [ID]]
// [--system-audio] [--camera synthetic|ID] [--fps N] [--quality p720|p1080|p4k|native]:
// one real take through the recording session with the live track recorders; the
// package path is the last line of `out`. SIGINT or SIGTERM stops it early. Exit 0
// when the take was saved, 1 when it failed, 2 on bad arguments.
int record(const Arguments& arguments, std::ostream& out, std::ostream& err);

// recover FOLDER: rebuilds the unfinished takes in a recordings folder from their
// sealed chunks and prints each finding. Exit 0 when every package could be read
// and written, 1 when some could not, 2 on bad arguments.
int recover(const Arguments& arguments, std::ostream& out, std::ostream& err);

// export PACKAGE OUT.mp4: renders the project with its saved edit into one MPEG-4
// file (H.264 and AAC), progress on `err`, the output path on `out`. Exit 0 when the
// file is complete, 1 when the export fails, 2 when the package cannot be read.
int exportVideo(const Arguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace brivel::tool
