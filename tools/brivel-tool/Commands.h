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

// recover FOLDER: rebuilds the unfinished takes in a recordings folder from their
// sealed chunks and prints each finding. Exit 0 when every package could be read
// and written, 1 when some could not, 2 on bad arguments.
int recover(const Arguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace brivel::tool
