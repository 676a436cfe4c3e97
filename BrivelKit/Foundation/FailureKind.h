#pragma once
// What stopped a piece of work, in terms a user can act on. The engines' errors carry one of
// these kinds beside their own text; the application shows the kind's sentence in the
// interface language, and the error's text (paths, the libraries' and the server's words) goes
// to the log only.

#include <string_view>

namespace brivel {

enum class FailureKind {
    diskFull = 1,        // no space left on the disk (or the user's quota is used up)
    noPermission,        // the system refused access to a file, folder or device
    readOnly,            // the disk is mounted read-only
    folderMissing,       // the folder the work writes into is not there
    mediaMissing,        // a recording or media file the work needs is not there
    mediaDamaged,        // a recording or media file the work needs cannot be read
    projectDamaged,      // the project's own data holds values no real take has
    tooLarge,            // the work needs more memory than this computer has
    encoderFailed,       // the encoder refused the pictures or sound, or broke off
    writeFailed,         // the file could not be written, for another reason
    deviceFailed,        // a capture device stopped or would not start
    networkUnreachable,  // no connection to the server
    serverRefused,       // the server answered with a refusal or an unreadable reply
    unexpected,          // anything else
};

namespace FailureKinds {

// The kind of a failed system call's errno; `otherwise` for a code of no kind above.
FailureKind ofErrno(int code, FailureKind otherwise);
// FFmpeg's negative error codes: those made of an errno as above, damaged input as mediaDamaged.
FailureKind ofFfmpeg(int code, FailureKind otherwise);
// "diskFull": the kind's name, for logs.
std::string_view name(FailureKind kind);

}  // namespace FailureKinds

}  // namespace brivel
