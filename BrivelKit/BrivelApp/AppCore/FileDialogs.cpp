/*
 * Shows a file dialog without blocking and reports its outcome at most once through a callback;
 * the dialog deletes itself when closed.
 */
#include "BrivelApp/AppCore/FileDialogs.h"

#include <QFileDialog>

#include <memory>

namespace brivel::FileDialogs {

void present(QFileDialog* dialog, std::function<void(const QString& file)> answer) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The shared flag lets only the first of fileSelected and rejected call `answer`, whichever
    // fires first.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& file) {
        if (*answered) return;
        *answered = true;
        answer(file);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer, answered] {
        if (*answered) return;
        *answered = true;
        answer(QString());
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace brivel::FileDialogs
