#pragma once
// The application-wide notifications. Anyone may post from any thread; every observer receives
// the signal later, queued, on the main thread (never inside the post call), so observers may
// change models and views freely.
//
//   notification                             post                        signal
//   "Brivel.recoveryDidFinish"               postRecoveryDidFinish()     recoveryDidFinish()
//   "BrivelLanguageDidChangeNotification"    postLanguageDidChange()     languageDidChange()
//   "BrivelTranscriptDidChange"              postTranscriptDidChange(p)  transcriptDidChange(p)
//
// QML reaches the same object as the singleton `AppNotifications`:
//     Connections { target: AppNotifications; function onRecoveryDidFinish() { ... } }

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace brivel {

class AppNotifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr const char* recoveryDidFinishName = "Brivel.recoveryDidFinish";
    static constexpr const char* languageDidChangeName = "BrivelLanguageDidChangeNotification";
    static constexpr const char* transcriptDidChangeName = "BrivelTranscriptDidChange";

    // The one instance of the process; it lives on the main thread.
    static AppNotifications* instance();
    static AppNotifications* create(QQmlEngine*, QJSEngine*);

    // Any thread.
    static void postRecoveryDidFinish();
    // Post right after storing a new interface language: every text is looked up again.
    static void postLanguageDidChange();
    // `projectPath`: the package whose saved transcript changed.
    static void postTranscriptDidChange(const QString& projectPath);

signals:
    void recoveryDidFinish();
    void languageDidChange();
    void transcriptDidChange(const QString& projectPath);

private:
    explicit AppNotifications(QObject* parent = nullptr);
};

}  // namespace brivel
