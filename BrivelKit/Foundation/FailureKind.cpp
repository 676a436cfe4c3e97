/*
 * Maps raw error codes from the C library and FFmpeg to the user-facing FailureKind, and names
 * each kind for the log. ofFfmpeg settles FFmpeg's own codes first and unwraps any other negative
 * code to an errno for ofErrno, so both sources share one table. A code of no known kind returns
 * the caller's fallback.
 */
#include "FailureKind.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace brivel {

FailureKind FailureKinds::ofErrno(int code, FailureKind otherwise) {
    switch (code) {
    case ENOSPC:
    case EDQUOT: return FailureKind::diskFull;
    case EACCES:
    case EPERM: return FailureKind::noPermission;
    case EROFS: return FailureKind::readOnly;
    // Running out of memory is shown as work too large for this computer.
    case ENOMEM: return FailureKind::tooLarge;
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT: return FailureKind::networkUnreachable;
    default: return otherwise;
    }
}

FailureKind FailureKinds::ofFfmpeg(int code, FailureKind otherwise) {
    switch (code) {
    case AVERROR_INVALIDDATA:
    case AVERROR_EOF:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND: return FailureKind::mediaDamaged;
    case AVERROR_ENCODER_NOT_FOUND: return FailureKind::encoderFailed;
    // AVUNERROR recovers the errno inside a negative code, so AVERROR(ENOSPC) becomes diskFull.
    // Zero and positive codes carry no errno and take the fallback.
    default: return code < 0 ? ofErrno(AVUNERROR(code), otherwise) : otherwise;
    }
}

std::string_view FailureKinds::name(FailureKind kind) {
    switch (kind) {
    case FailureKind::diskFull: return "diskFull";
    case FailureKind::noPermission: return "noPermission";
    case FailureKind::readOnly: return "readOnly";
    case FailureKind::folderMissing: return "folderMissing";
    case FailureKind::mediaMissing: return "mediaMissing";
    case FailureKind::mediaDamaged: return "mediaDamaged";
    case FailureKind::projectDamaged: return "projectDamaged";
    case FailureKind::tooLarge: return "tooLarge";
    case FailureKind::encoderFailed: return "encoderFailed";
    case FailureKind::writeFailed: return "writeFailed";
    case FailureKind::deviceFailed: return "deviceFailed";
    case FailureKind::networkUnreachable: return "networkUnreachable";
    case FailureKind::serverRefused: return "serverRefused";
    case FailureKind::unexpected: return "unexpected";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unexpected";
}

}  // namespace brivel
