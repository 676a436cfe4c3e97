/*
 * Checks that an editor page's services are all given: the constructor passes its Dependencies
 * through wired(), which throws naming each field unset() reports empty.
 */
#include "EditorPageServices.h"

#include "BrivelApp/AppCore/Wired.h"

namespace brivel {

std::vector<const char*> EditorPageServices::Dependencies::unset() const {
    // A field counts as given when it converts to true: a non-null pointer or a non-empty
    // function.
    return unsetFields({{"playback", bool(playback)},
                        {"audioOutputs", bool(audioOutputs)},
                        {"windowServices", bool(windowServices)}});
}

EditorPageServices::EditorPageServices(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps(wired("EditorPageServices", std::move(dependencies))) {}

}  // namespace brivel
