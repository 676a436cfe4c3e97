/*
 * Presents one GoogleDriveController to the accounts page. setDriveController swaps the watched
 * controller and re-emits changed whenever its connection or readiness changes. The getters turn
 * the controller's state into the row name, the connected-as line and the last sign-in error. A
 * disconnect runs through the confirming flag: requestDisconnect sets it, and confirmDisconnect,
 * cancelDisconnect or leaving the connected row clears it.
 */
#include "AccountsScreenModel.h"

#include "BrivelL10n.h"

namespace brivel {

AccountsScreenModel::AccountsScreenModel(QObject* parent) : QObject(parent) {}

void AccountsScreenModel::setDriveController(GoogleDriveController* next) {
    if (controller == next) return;
    // Drops the watches on the previous controller first, so a replaced controller no longer
    // refreshes this page; setting the same controller again has already returned above.
    disconnect(watch);
    disconnect(readyWatch);
    controller = next;
    if (controller) {
        watch = connect(controller, &GoogleDriveController::connectionChanged, this, [this] {
            // The confirmation belongs to the disconnect button, shown only while connected.
            if (driveRow() != QLatin1String("connected")) confirming = false;
            emit changed();
        });
        readyWatch = connect(controller, &GoogleDriveController::readyChanged, this, &AccountsScreenModel::changed);
    }
    emit changed();
}

QString AccountsScreenModel::driveRow() const {
    using State = GoogleDriveController::ConnectionState;
    // Until the stored account has been read, neither "not connected" nor a Connect button.
    if (controller && !controller->isReady()) return QStringLiteral("reading");
    // A null controller reads as missingClientID. The return after the switch covers a state value
    // outside the listed cases.
    switch (controller ? controller->connectionState() : State::missingClientID) {
    case State::disconnected: return QStringLiteral("disconnected");
    case State::connecting: return QStringLiteral("connecting");
    case State::missingClientID: return QStringLiteral("missingClientID");
    case State::connected: return QStringLiteral("connected");
    }
    return QStringLiteral("disconnected");
}

QString AccountsScreenModel::connectedAsText() const {
    if (!controller || controller->connectionState() != GoogleDriveController::ConnectionState::connected) return {};
    return BrivelL10n::format(QStringLiteral("accounts.connectedAs"), {controller->email()});
}

QString AccountsScreenModel::connectError() const { return controller ? controller->connectError() : QString(); }

void AccountsScreenModel::connectDrive() {
    if (controller) controller->connectAccount();
}

void AccountsScreenModel::requestDisconnect() {
    // Only the connected row offers a disconnect, so a request in any other row is ignored and
    // confirming stays false.
    if (driveRow() != QLatin1String("connected")) return;
    confirming = true;
    emit changed();
}

void AccountsScreenModel::confirmDisconnect() {
    if (!confirming) return;
    confirming = false;
    if (controller) controller->disconnectAccount();
    emit changed();
}

void AccountsScreenModel::cancelDisconnect() {
    if (!confirming) return;
    confirming = false;
    emit changed();
}

}  // namespace brivel
