#pragma once
// Qt's own texts (the file dialog's buttons and labels, standard button names) in the
// application's language, not the system's: Qt's translation of its base module for the
// current locale is installed at start-up and replaced whenever the language changes.

#include <QObject>
#include <QString>

class QTranslator;

namespace brivel {

class StandardDialogTexts : public QObject {
public:
    // Installs the texts for the current language and follows later changes.
    explicit StandardDialogTexts(QObject* parent = nullptr);
    ~StandardDialogTexts() override;

    // Installs the texts for `locale` ("en", "ru"); English needs none. False when Qt's
    // translation for it is not on this machine (its texts then stay English).
    bool install(const QString& locale);

private:
    QTranslator* installed = nullptr;
};

}  // namespace brivel
