#pragma once
// Delivers one usage event to the events endpoint.

#include "Foundation/Json.h"

#include <functional>

namespace brivel {

class UsageEventSending {
public:
    // `done` runs once on the caller's thread, later: true only when the endpoint answered the
    // POST with status 204. Any other answer, a transport error or a time-out gives false. Once
    // the sender is destroyed no answer comes.
    using Done = std::function<void(bool delivered)>;
    virtual ~UsageEventSending() = default;
    virtual void send(const Json& body, Done done) = 0;
};

}  // namespace brivel
