#pragma once
// QML's `BrivelL10n` singleton. A binding that shows a text names the language property, so that
// it is evaluated again when the language changes:
//     text: BrivelL10n.tr("editor.closePanel", BrivelL10n.language)

#include <QObject>
#include <QQmlEngine>

namespace brivel {

class BrivelL10nSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrivelL10n)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageDidChange)
public:
    // The one instance of the process; QML receives it as the singleton.
    static BrivelL10nSingleton* instance();
    static BrivelL10nSingleton* create(QQmlEngine*, QJSEngine*);

    // Tells every view that the interface language setting has changed: bindings that read
    // `language` are evaluated again. Main thread.
    static void postLanguageDidChange();

    QString language() const;
    Q_INVOKABLE QString tr(const QString& key, const QString& locale) const;

signals:
    void languageDidChange();

private:
    // Private, so that QML takes the shared instance from create() instead of making its own.
    explicit BrivelL10nSingleton(QObject* parent = nullptr);
};

}  // namespace brivel
