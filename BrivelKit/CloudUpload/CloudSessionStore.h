#pragma once
// Where the Brivel Cloud session lives between runs: the whole "Cookie" header value
// ("brivel_session=…") in one Secret Service item (service "app.brivel.Brivel.cloud",
// account "session"). Calls block on the secret service: keep them off the GUI thread.

#include <QString>

#include <optional>

namespace brivel {

class CloudSessionStoring {
public:
    virtual ~CloudSessionStoring() = default;
    virtual std::optional<QString> load() = 0;
    // Replaces the stored value; on failure the earlier one stays. Returns the failure's text.
    virtual std::optional<QString> save(const QString& cookie) = 0;
    virtual void remove() = 0;
};

class CloudSessionStoreLive final : public CloudSessionStoring {
public:
    std::optional<QString> load() override;
    std::optional<QString> save(const QString& cookie) override;
    void remove() override;
};

}  // namespace brivel
