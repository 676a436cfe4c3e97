#pragma once
// Shows a file or folder selected in the desktop's file manager, through its D-Bus interface
// (org.freedesktop.FileManager1 ShowItems); without a file manager on the bus, or when the call
// fails, the folder that holds it opens instead. Returns at once: the call is asynchronous.

#include <QString>

namespace brivel {

void revealInFileManager(const QString& path);

}  // namespace brivel
