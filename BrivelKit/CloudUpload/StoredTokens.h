#pragma once
// The Google Drive connection as it is kept between runs: tokens, expiry and account address.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace brivel {

struct StoredTokens {
    QString access;
    QString refresh;
    QDateTime expiryDate;  // UTC; when the access token stops being accepted
    QString email;

    // A compact JSON object {"access","refresh","expiryDate","email"}; "expiryDate" is a number:
    // seconds, with fraction, since 2001-01-01 00:00:00 UTC.
    QByteArray toJson() const;
    // Nothing unless all four members are there with those types.
    static std::optional<StoredTokens> fromJson(const QByteArray& json);

    bool operator==(const StoredTokens&) const = default;
};

// Where the Drive tokens are kept. Every call may block briefly (the secret store is another
// process): call it off the GUI thread.
class TokenStoring {
public:
    virtual ~TokenStoring() = default;
    // Replaces the stored record. On failure the earlier record, if any, stays stored.
    // Returns an error text for the log, or nothing on success.
    virtual std::optional<QString> save(const StoredTokens& tokens) = 0;
    // The stored record; nothing when there is none or it is unreadable.
    virtual std::optional<StoredTokens> load() = 0;
    virtual void remove() = 0;
};

}  // namespace brivel
