#pragma once
// The X server's pointer through XCB: one QueryPointer round trip (about
// 0.03 ms) per query on a connection of its own, opened on first use.

#include "PointerSource.h"

#include <memory>

namespace brivel {

class XcbConnection;

class PointerSourceLive final : public PointerSource {
public:
    PointerSourceLive();
    ~PointerSourceLive() override;

    std::optional<PointerState> query() override;

private:
    std::unique_ptr<XcbConnection> connection;  // none until the first query succeeds in connecting
    bool unavailable = false;                   // connecting failed once; not retried
};

}  // namespace brivel
