#pragma once
// Why a project package cannot be opened, as a sentence in the interface language: a folder that
// is no recording, a damaged project file or journal, or files that cannot be read. The error's
// own text ("corruptManifest(/path)", a decoder's message) is for the log, never shown.

#include <QString>

#include <exception>

namespace brivel {

struct ProjectErrorMessage {
    // "its project file is damaged" / "файл проекта повреждён": a clause to follow a colon.
    static QString reason(const std::exception& error);
};

}  // namespace brivel
