/*
 * Puts the tray icon up at construction, but only after checking that every hook is set. A tray
 * click goes to handleClick, which picks the recording hook or the main-window hook by the flag
 * setRecording keeps. The menu is emptied and refilled from translation keys before every opening.
 * The icon is drawn from a symbol at six sizes, then tinted with the accent colour.
 */
#include "StatusItemController.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/Wired.h"
#include "BrivelApp/InterfaceKit/SymbolIcons.h"
#include "BrivelApp/InterfaceKit/Theme.h"

#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>

namespace brivel {

std::vector<const char*> StatusItemController::Hooks::unset() const {
    // Pairs each hook's name with whether it holds a target; requireWired is given the names that
    // come back.
    return unsetFields({{"showMainWindow", bool(showMainWindow)},
                        {"showLibrary", bool(showLibrary)},
                        {"showSettings", bool(showSettings)},
                        {"showAbout", bool(showAbout)},
                        {"quit", bool(quit)},
                        {"focusRecording", bool(focusRecording)}});
}

StatusItemController::StatusItemController(Hooks h, QObject* parent)
    : QObject(parent), hooks(std::move(h)), trayMenu(std::make_unique<QMenu>()),
      tray(std::make_unique<QSystemTrayIcon>()) {
    // Checked before any menu entry or click can reach a hook.
    requireWired("StatusItemController", hooks.unset());
    // Built once up front so menu() has entries before the menu is first opened.
    rebuildMenu();
    connect(trayMenu.get(), &QMenu::aboutToShow, this, &StatusItemController::rebuildMenu);
    // The menu stays owned by trayMenu; the tray only shows it.
    tray->setContextMenu(trayMenu.get());
    tray->setIcon(icon(false));
    tray->setToolTip(QStringLiteral("Brivel"));
    connect(tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Single and double clicks act alike; other activations, such as the one that opens the
        // context menu, do nothing here.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) handleClick();
    });
    tray->show();
}

StatusItemController::~StatusItemController() = default;

bool StatusItemController::isVisible() const { return tray->isVisible(); }

void StatusItemController::setRecording(bool value) {
    recording = value;
    // The whole icon set is drawn again on every call, even when the value did not change.
    tray->setIcon(icon(recording));
}

void StatusItemController::handleClick() {
    if (recording)
        hooks.focusRecording();
    else
        hooks.showMainWindow();
}

void StatusItemController::rebuildMenu() {
    // Clearing deletes the previous actions, and their connections go with them, so hooks are
    // never connected twice.
    trayMenu->clear();
    const auto add = [this](const char* key, const std::function<void()>& hook, const QKeySequence& shortcut = {}) {
        QAction* action = trayMenu->addAction(BrivelL10n::tr(QLatin1String(key)));
        action->setShortcut(shortcut);
        // connect keeps its own copy of the hook, so the action does not depend on the reference
        // passed to add.
        connect(action, &QAction::triggered, this, hook);
    };
    add("library.myRecordings", hooks.showLibrary);
    add("settings.menu", hooks.showSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add("about.appMenu", hooks.showAbout);
    trayMenu->addSeparator();
    add("launcher.quit", hooks.quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

QIcon StatusItemController::icon(bool recording) {
    QSvgRenderer renderer(SymbolIcons::svg(recording ? QStringLiteral("record.circle.fill")
                                                     : QStringLiteral("record.circle"),
                                           QFont::DemiBold));
    QIcon result;
    // Several ready-made sizes let the tray pick one that fits its panel instead of scaling a
    // single picture.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // Tint: the symbol's shape in the accent colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // With SourceIn, only the symbol's coverage is kept: a pixel half covered by the symbol
        // stays half covered, now in the accent colour.
        painter.fillRect(image.rect(), Theme::accent());
        painter.end();
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

}  // namespace brivel
