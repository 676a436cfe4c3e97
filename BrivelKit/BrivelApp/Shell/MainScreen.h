#pragma once
// The screens of the main window. Two editor screens are equal only when they edit the same
// project package.

#include <QObject>
#include <QString>
#include <QUrl>

namespace brivel {

class MainScreen {
    Q_GADGET
public:
    // Declaration order is the navigation order of the screens.
    enum class Kind { editor, library, record, settings, accounts, about };
    Q_ENUM(Kind)

    MainScreen() = default;
    static MainScreen editor(const QUrl& project) { return MainScreen(Kind::editor, project); }
    static MainScreen library() { return MainScreen(Kind::library); }
    static MainScreen record() { return MainScreen(Kind::record); }
    static MainScreen settings() { return MainScreen(Kind::settings); }
    static MainScreen accounts() { return MainScreen(Kind::accounts); }
    static MainScreen about() { return MainScreen(Kind::about); }

    Kind kind() const { return screenKind; }
    QUrl project() const { return projectUrl; }  // empty unless editor
    bool isEditor() const { return screenKind == Kind::editor; }

    // "editor:" and the project's path, or "library", "record", "settings", "accounts", "about".
    QString identity() const;

    bool operator==(const MainScreen& other) const {
        return screenKind == other.screenKind && (screenKind != Kind::editor || projectUrl == other.projectUrl);
    }

private:
    explicit MainScreen(Kind kind, QUrl project = {}) : screenKind(kind), projectUrl(std::move(project)) {}

    Kind screenKind = Kind::library;
    QUrl projectUrl;
};

}  // namespace brivel
