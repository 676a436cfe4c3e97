#pragma once
// QML's `BrivelL10n` singleton. A binding that shows a text names the language property, so that
// it is evaluated again when the language changes:
//     text: BrivelL10n.tr("editor.closePanel", BrivelL10n.language)
//     text: BrivelL10n.format("settings.seconds", [3], BrivelL10n.language)
// `language` announces a change when AppNotifications delivers "BrivelLanguageDidChangeNotification".

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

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

    // Posts the language change (AppNotifications::postLanguageDidChange): bindings that read
    // `language` are evaluated again once the notification is delivered. Any thread.
    static void postLanguageDidChange();

    QString language() const;
    Q_INVOKABLE QString tr(const QString& key, const QString& locale) const;
    Q_INVOKABLE QString format(const QString& key, const QVariantList& arguments, const QString& locale) const;

signals:
    void languageDidChange();

private:
    // Private, so that QML takes the shared instance from create() instead of making its own.
    explicit BrivelL10nSingleton(QObject* parent = nullptr);
};

}  // namespace brivel
