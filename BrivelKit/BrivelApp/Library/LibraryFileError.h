#pragma once
// Why a rename, a move to the trash or a deletion of a recording failed.

#include <QString>

namespace brivel {

struct LibraryFileError {
    enum class Kind {
        invalidFileName = 1,  // an empty title, or a package whose project.json cannot be read
        noSuchFile,           // the item is not a project package
        writeUnknown,         // the file system refused; `detail` says what it said
    };
    Kind kind = Kind::writeUnknown;
    QString detail;  // the file system's words, for the log only

    // The text shown to the user, in the interface language.
    QString localizedDescription() const;
};

}  // namespace brivel
