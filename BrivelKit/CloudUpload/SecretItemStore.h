#pragma once
// Generic secret items in the desktop's Secret Service (GNOME Keyring, KWallet's bridge),
// identified by a service name and an account, as the keychain of the desktop keeps them.
// Every call is a blocking D-Bus round trip: call it off the GUI thread.

#include <QByteArray>
#include <QString>

#include <optional>

namespace brivel {

class SecretItemStore {
public:
    SecretItemStore(QString service, QString account);

    // Stores `secret`, replacing the item with the same service and account in one step: on
    // failure the earlier item stays. Returns the failure's text, or nothing on success.
    std::optional<QString> store(const QString& label, const QByteArray& secret) const;
    // The stored secret; nothing when there is no item or the service cannot be reached.
    std::optional<QByteArray> lookup() const;
    // Removes the item; no item, or no service, is no error.
    void clear() const;

private:
    QString service;
    QString account;
};

}  // namespace brivel
