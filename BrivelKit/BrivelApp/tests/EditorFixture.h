#pragma once
// The editor of a fresh test project, with the application's texts in English, for the tests of
// the views over it: EditorInEnglish for their models, EditorScreenFixture for their QML.

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "EditorTestPackage.h"
#include "QmlFixture.h"

#include "Foundation/FileLog.h"

#include <QQmlContext>
#include <QSettings>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel::test {

// Ids counted from 1 after `prefix`: "ID1", "ID2" ...
inline EditorViewModel::IdSource countedIds(std::string prefix) {
    auto counter = std::make_shared<int>(0);
    return [counter, prefix = std::move(prefix)] { return prefix + std::to_string(++*counter); };
}

// A zoom "z" over 2 s to 4 s and a privacy region "p" over 6 s to 10 s, for the timeline's lanes.
inline void addZoomAndPrivacyRegion(EditState& state) {
    state.zoomRegions = {ZoomRegion{"z", 2, 4, 2, 50, 50, 0.5, 0.5}};
    PrivacyRegion region;
    region.id = "p";
    region.start = 6;
    region.end = 10;
    state.privacyRegions = std::vector<PrivacyRegion>{region};
}

// The application's texts in English while it lives; no log file.
class EnglishTexts {
protected:
    EnglishTexts() {
        FileLog::setEnabled(false);
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
    }
    ~EnglishTexts() { QSettings().remove(BrivelL10n::languageSettingsKey()); BrivelL10n::languageSettingChanged(); }
};

// A test package of `duration` seconds and the editor loaded over it.
class EditorInEnglish : protected EnglishTexts {
protected:
    explicit EditorInEnglish(double duration = 60, std::optional<CursorTimeline> cursor = std::nullopt,
                             EditorViewModel::IdSource ids = {})
        : package(duration, std::move(cursor)), editor(EditorViewModel::load(package.path(), std::move(ids))) {}

    void setSegments(std::vector<EditSegment> segments) {
        EditState state = editor->state();
        state.segments = std::move(segments);
        editor->commit(state);
    }

    EditorTestPackage package;
    std::unique_ptr<EditorViewModel> editor;
};

// QML over the editor, which snippets name `testEditor`. The item and its window go at TearDown,
// before the editor and anything else they show.
class EditorScreenFixture : protected EditorInEnglish, public QmlFixture {
protected:
    explicit EditorScreenFixture(double duration = 60, std::optional<CursorTimeline> cursor = std::nullopt,
                                 EditorViewModel::IdSource ids = {})
        : EditorInEnglish(duration, std::move(cursor), std::move(ids)) {
        engine.rootContext()->setContextProperty("testEditor", editor.get());
    }
    void TearDown() override { close(); }
};

}  // namespace brivel::test
