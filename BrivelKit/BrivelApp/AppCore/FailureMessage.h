#pragma once
// Why a piece of work failed, as a clause in the interface language to follow a colon ("Export
// failed: the disk is full"): the sentence of the kind the engine's error carries (a full disk, no
// permission, a missing or damaged recording, the encoder, the network, the server, ...). The
// error's own text (paths, the libraries' and the server's words) is for the log only.

#include "Foundation/FailureKind.h"

#include <QString>

#include <exception>

namespace brivel {

struct FailureMessage {
    // The kind an error carries: the engines' errors their own, a failed system call its errno's,
    // `unexpected` for any other.
    static FailureKind kindOf(const std::exception& error);
    // "the disk is full" / "на диске нет свободного места".
    static QString reason(FailureKind kind);
    static QString reason(const std::exception& error) { return reason(kindOf(error)); }
    static QString reason(const std::exception_ptr& error);
};

}  // namespace brivel
