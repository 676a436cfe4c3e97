#pragma once
// What every editor page of the main window is given: the one playback engine, the sound output
// of each play and, for each editor window, its own services (the exporter, the speech engine,
// the save panel, the clock, the notice of a finished export). Made once by the start-up
// (makeLiveEditorPageDependencies) and published by the main window's model (`editorPages`), to
// which each editor page binds; tests give fakes.
//
// GUI thread only.

#include "AudioOutput.h"
#include "EditorWindowModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace brivel {

class EditorPageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
public:
    struct Dependencies {
        std::shared_ptr<Playback> playback;
        AudioOutputFactory audioOutputs;
        // Each editor window's own services; the Drive account is the page's.
        std::function<EditorWindowModel::Services()> windowServices;

        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    // Throws std::invalid_argument naming the empty fields, if any.
    explicit EditorPageServices(Dependencies dependencies, QObject* parent = nullptr);

    const Dependencies& dependencies() const { return deps; }

private:
    Dependencies deps;
};

}  // namespace brivel
