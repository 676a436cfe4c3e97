#pragma once
// Identifier generation, injected so that tests get predictable ids.

#include <string>

namespace brivel {

class IdGenerator {
public:
    virtual ~IdGenerator() = default;
    // A random (version 4) UUID in canonical upper-case form,
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". Callers that store lower-case ids lower it.
    virtual std::string makeUuid() = 0;

    static std::string lowercased(std::string uuid);
};

class IdGeneratorLive final : public IdGenerator {
public:
    std::string makeUuid() override;
};

}  // namespace brivel
