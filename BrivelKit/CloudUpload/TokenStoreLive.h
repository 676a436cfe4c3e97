#pragma once
// The Drive tokens as one Secret Service item (service "app.brivel.Brivel.google-drive",
// account "default") holding the record's JSON.

#include "CloudUpload/StoredTokens.h"
#include "SecretItemStore.h"

namespace brivel {

class TokenStoreLive final : public TokenStoring {
public:
    TokenStoreLive();
    std::optional<QString> save(const StoredTokens& tokens) override;
    std::optional<StoredTokens> load() override;
    void remove() override;

private:
    SecretItemStore item;
};

}  // namespace brivel
