#pragma once
// The desktop's file choosers, shown without waiting for them: the answer comes later, from the
// event loop.
//
// Main thread.

#include <QString>

#include <functional>

class QFileDialog;

namespace brivel::FileDialogs {

// Shows `dialog` (made with new; it is deleted once closed) in front of the other windows and
// calls `answer` once: with the chosen file, or with an empty text when the user cancels.
void present(QFileDialog* dialog, std::function<void(const QString& file)> answer);

}  // namespace brivel::FileDialogs
