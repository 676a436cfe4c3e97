#pragma once
// Keeps the machine and the display awake while a take records. Best effort:
// a desktop without the services records all the same.
//
// acquire() and release() are called from one thread at a time (the session
// handle's worker); acquire() while held and release() while not held do nothing.

#include <string>

namespace brivel {

class PowerAssertion {
public:
    virtual ~PowerAssertion() = default;
    virtual void acquire(const std::string& reason) = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
};

}  // namespace brivel
