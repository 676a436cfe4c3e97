#pragma once
// The application's icon in the desktop's tray: a click brings the main window forward (or, while
// a take is being recorded, the recording's own panel); its menu opens the library, the settings
// and the about page, or quits. The menu is built anew each time it opens, so its titles follow
// the interface language. GUI thread only; lives as long as the process.

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <vector>
#include <memory>

class QMenu;

namespace brivel {

class StatusItemController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> showMainWindow;
        std::function<void()> showLibrary;
        std::function<void()> showSettings;
        std::function<void()> showAbout;
        std::function<void()> quit;
        // While recording, a click brings this forward instead of the main window.
        std::function<void()> focusRecording;
        // The names of the hooks left empty; the controller is made with none.
        std::vector<const char*> unset() const;
    };

    explicit StatusItemController(Hooks hooks, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Filled icon while recording, outline otherwise.
    void setRecording(bool recording);
    bool isRecording() const { return recording; }
    bool isVisible() const;

    // The menu as it would open now: titles in the current language.
    QMenu* menu() const { return trayMenu.get(); }
    void rebuildMenu();

    // What a primary click does.
    void handleClick();

private:
    static QIcon icon(bool recording);

    Hooks hooks;
    bool recording = false;
    std::unique_ptr<QMenu> trayMenu;
    std::unique_ptr<QSystemTrayIcon> tray;
};

}  // namespace brivel
