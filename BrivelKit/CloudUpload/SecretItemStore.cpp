/*
 * Keeps one secret for each service and account pair in the Secret Service, using libsecret's
 * synchronous password calls under one schema with two string attributes. Each call converts both
 * names to UTF-8 and finds the item by them. Every GError these calls return is freed through
 * ErrorFree.
 */
#include "SecretItemStore.h"

// GLib names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

namespace brivel {
namespace {

const SecretSchema* schema() {
    // The schema is static, so it is built once and shared by every call; the entry with a null
    // name ends the attribute list.
    static const SecretSchema itemSchema = {
        "app.brivel.Brivel.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &itemSchema;
}

// A unique_ptr with this deleter frees a libsecret error on every return path.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

SecretItemStore::SecretItemStore(QString service, QString account)
    : service(std::move(service)), account(std::move(account)) {}

std::optional<QString> SecretItemStore::store(const QString& label, const QByteArray& secret) const {
    GError* raw = nullptr;
    // The UTF-8 copies stay in locals so that their pointers outlive the blocking call.
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    // The password call takes a C string, so the bytes get a terminating zero.
    const QByteArray text = secret + '\0';
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(),
                                                   text.constData(), nullptr, &raw, "service", serviceUtf8.constData(),
                                                   "account", accountUtf8.constData(), nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (ok && !error) return std::nullopt;
    // A failure without a GError still yields a text, so a nonempty result always means failure.
    return error ? QString::fromUtf8(error->message) : QStringLiteral("the secret service refused the item");
}

std::optional<QByteArray> SecretItemStore::lookup() const {
    GError* raw = nullptr;
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &raw, "service", serviceUtf8.constData(), "account",
                                               accountUtf8.constData(), nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (!value) return std::nullopt;
    // The value is copied up to its first zero byte before libsecret frees it. A lookup error is
    // dropped and also gives nothing.
    QByteArray result(value);
    secret_password_free(value);
    return result;
}

void SecretItemStore::clear() const {
    GError* raw = nullptr;
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &raw, "service", serviceUtf8.constData(), "account",
                               accountUtf8.constData(), nullptr);
    // Any error here is freed but not reported.
    std::unique_ptr<GError, ErrorFree> error(raw);
}

}  // namespace brivel
