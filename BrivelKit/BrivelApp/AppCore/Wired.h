#pragma once
// The check that a view model's or controller's collaborators are all given: each Dependencies
// struct lists its empty fields (unset()), and its owner refuses to be made with any. The live
// collaborators come from the composition root's makeLive…() functions (Shell/LiveDependencies.h).

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brivel {

// The names of the fields whose flag is false, in the order given.
inline std::vector<const char*> unsetFields(std::initializer_list<std::pair<const char*, bool>> fields) {
    std::vector<const char*> unset;
    for (const auto& [name, given] : fields)
        if (!given) unset.push_back(name);
    return unset;
}

// Throws std::invalid_argument naming `owner` and the fields left empty, if any.
inline void requireWired(const char* owner, const std::vector<const char*>& unset) {
    if (unset.empty()) return;
    std::string message = std::string(owner) + " is made without";
    for (const char* name : unset) message += std::string(" ") + name;
    throw std::invalid_argument(message);
}

// `dependencies` as given, once requireWired found none of its fields (unset()) empty: for an
// owner's initializer list.
template <typename Dependencies>
Dependencies wired(const char* owner, Dependencies dependencies) {
    requireWired(owner, dependencies.unset());
    return dependencies;
}

}  // namespace brivel
