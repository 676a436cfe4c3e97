#pragma once
// Fans each value out to named subscribers (the camera frames go to the bubble window this way).
//
// broadcast() calls, synchronously, every handler subscribed when it begins, each exactly once, in
// no particular order among subscribers. A handler that subscribes or unsubscribes during a
// broadcast changes only later broadcasts: a handler just removed is still called by the running
// one, a handler just added is not.
//
// No lock: every call comes from one thread (the main thread in the application). A broadcast
// during which nobody changes the subscribers copies nothing: the handlers are shared with the
// running broadcasts and copied only when changed.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace brivel {

template <class Value, class Key = std::string, class Hash = std::hash<Key>>
class Multicast {
public:
    using Handler = std::function<void(const Value&)>;

    // Stores `handler` under `key`, replacing a handler already stored under an equal key.
    void subscribe(const Key& key, Handler handler) { writable()[key] = std::move(handler); }
    // Removes the handler under `key`; nothing happens when there is none.
    void unsubscribe(const Key& key) {
        if (subscribers->count(key)) writable().erase(key);
    }
    std::size_t subscriberCount() const { return subscribers->size(); }

    void broadcast(const Value& value) const {
        const std::shared_ptr<const Table> snapshot = subscribers;
        for (const auto& [key, handler] : *snapshot) handler(value);
    }

private:
    using Table = std::unordered_map<Key, Handler, Hash>;

    // The table to change: copied first while a broadcast still reads it.
    Table& writable() {
        if (subscribers.use_count() > 1) subscribers = std::make_shared<Table>(*subscribers);
        return *subscribers;
    }

    std::shared_ptr<Table> subscribers = std::make_shared<Table>();
};

}  // namespace brivel
