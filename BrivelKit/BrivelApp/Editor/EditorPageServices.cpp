#include "EditorPageServices.h"

#include "BrivelApp/AppCore/Wired.h"

namespace brivel {
namespace {

EditorPageServices::Dependencies required(EditorPageServices::Dependencies d) {
    requireWired("EditorPageServices", d.unset());
    return d;
}

}  // namespace

std::vector<const char*> EditorPageServices::Dependencies::unset() const {
    return unsetFields({{"playback", bool(playback)},
                        {"audioOutputs", bool(audioOutputs)},
                        {"windowServices", bool(windowServices)}});
}

EditorPageServices::EditorPageServices(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps(required(std::move(dependencies))) {}

}  // namespace brivel
