// The launcher's menus and its source picker: which menu is open, the
// picker's mode and area preset, and the displays, windows and applications it
// offers (none that the capture privacy policy excludes, none of this
// application).
#include "LauncherPanelModel.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

namespace brivel {
namespace {

// Turns a UTF-8 std::string into a QString for the titles handed to QML.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// openBottomMenuName indexes this array by int(section), and sectionNamed casts the index back to
// the enum, so the order must match LauncherSettingsSection's values: "camera" at index 1 becomes
// LauncherSettingsSection(1).
const char* const sectionNames[] = {"screen", "camera", "microphone", "background"};
// capturePickerModeName and setCapturePickerModeName index this array by the value of
// CapturePickerMode, so it follows that enum's order.
const char* const pickerModeNames[] = {"display", "window", "application", "area"};

// The comparison is exact, so any other spelling or case gives nullopt.
std::optional<LauncherSettingsSection> sectionNamed(const QString& name) {
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(sectionNames[i])) return LauncherSettingsSection(i);
    return std::nullopt;
}

}  // namespace

// MARK: menus and sources

QString LauncherPanelModel::openBottomMenuName() const {
    // An empty QString means no bottom menu is open.
    return bottomMenu ? QString::fromLatin1(sectionNames[int(*bottomMenu)]) : QString();
}

void LauncherPanelModel::presentMenu(const QString& name) {
    const auto section = sectionNamed(name);
    // Unknown names and "background" return without emitting changed, so background never opens as
    // a bottom menu here.
    if (!section || *section == LauncherSettingsSection::background) return;
    // Opening a bottom menu closes the advanced menu, and toggleAdvancedMenu clears the bottom
    // menu, so these methods never leave both open.
    advancedMenu = false;
    // Naming the section already open closes it; any other section replaces it.
    bottomMenu = bottomMenu == section ? std::nullopt : section;
    emit changed();
}

void LauncherPanelModel::toggleAdvancedMenu() {
    bottomMenu.reset();
    advancedMenu = !advancedMenu;
    emit changed();
}

void LauncherPanelModel::closeBottomMenu() {
    // changed is emitted even when no menu was open.
    bottomMenu.reset();
    emit changed();
}

void LauncherPanelModel::closeAdvancedMenu() {
    advancedMenu = false;
    emit changed();
}

QString LauncherPanelModel::capturePickerModeName() const { return QString::fromLatin1(pickerModeNames[int(pickerMode)]); }

// An unknown name changes nothing and emits nothing; a known name emits changed even when it is
// already the current mode.
void LauncherPanelModel::setCapturePickerModeName(const QString& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(pickerModeNames[i])) {
            pickerMode = CapturePickerMode(i);
            emit changed();
        }
    }
}

void LauncherPanelModel::syncPickerModeWithCurrentTarget() {
    const auto target = recorder.captureTarget();
    if (!target) return;
    // The cast maps the target's kind to a picker mode by numeric value, so the two enums must
    // line up.
    pickerMode = CapturePickerMode(int(target->kind()));
    if (const auto* area = std::get_if<CaptureAreaTarget>(&target->value)) {
        for (CaptureAreaPreset p : allCaptureAreaPresets) {
            // Only an exact match with a preset's rect updates chosenAreaPreset; any other rect
            // keeps the previous preset. No changed signal is sent here.
            if (CaptureAreaPresets::normalizedRect(p) == area->normalizedRect) {
                chosenAreaPreset = p;
                break;
            }
        }
    }
}

void LauncherPanelModel::chooseAreaPreset(int index) {
    // The index is cast straight to CaptureAreaPreset and bounded only by the size of
    // allCaptureAreaPresets.
    if (index < 0 || index >= int(allCaptureAreaPresets.size())) return;
    chosenAreaPreset = CaptureAreaPreset(index);
    const auto target = recorder.captureTarget();
    // An area target is rebuilt on the same display with the new preset. For any other target,
    // only the stored preset changes, and chooseSource uses it at the next area pick.
    if (target) {
        if (const auto* area = std::get_if<CaptureAreaTarget>(&target->value))
            recorder.setCaptureTarget(CaptureTarget::area(area->displayID, chosenAreaPreset));
    }
    emit changed();
}

namespace {

// The windows the picker offers: none that the policy excludes, none of this application.
std::vector<const CaptureWindowSource*> listedWindows(const CaptureSourceCatalog& catalog, const CapturePrivacyPolicy& policy,
                                                      const std::optional<std::string>& own) {
    // chooseSource builds this same filtered list and indexes into it, so row n from sourceRows is
    // list[n] there.
    std::vector<const CaptureWindowSource*> list;
    for (const CaptureWindowSource& w : catalog.windows) {
        if (policy.excludes(w) || (own && w.owningApplicationBundleIdentifier == *own)) continue;
        list.push_back(&w);
    }
    return list;
}

std::vector<const CaptureApplicationSource*> listedApplications(const CaptureSourceCatalog& catalog,
                                                                const CapturePrivacyPolicy& policy,
                                                                const std::optional<std::string>& own) {
    std::vector<const CaptureApplicationSource*> list;
    for (const CaptureApplicationSource& a : catalog.applications) {
        // Applications without a captureDisplayID are dropped as well, so they can be neither
        // shown nor chosen.
        if (policy.excludes(a.bundleIdentifier) || (own && a.bundleIdentifier == *own) || !a.captureDisplayID) continue;
        list.push_back(&a);
    }
    return list;
}

}  // namespace

QString LauncherPanelModel::displayTitle(std::uint32_t displayID) const {
    // The title uses the display's 1-based position in the catalog. For example, the second
    // display at 1440×900 points is formatted with {2, 1440, 900}. An ID missing from the catalog
    // gives an empty title.
    for (std::size_t i = 0; i < catalog.displays.size(); ++i) {
        const CaptureDisplaySource& d = catalog.displays[i];
        if (d.displayID == displayID)
            return BrivelL10n::format(QStringLiteral("launcher.displayName"),
                                      {static_cast<int>(i + 1), d.widthInPoints, d.heightInPoints});
    }
    return {};
}

QVariantList LauncherPanelModel::sourceRows() const {
    QVariantList rows;
    const auto target = recorder.captureTarget();
    // Each row is a map with "title" and "selected" keys.
    auto row = [&](const QString& title, bool selected) { rows.append(QVariantMap{{"title", title}, {"selected", selected}}); };
    switch (pickerMode) {
    case CapturePickerMode::display:
    case CapturePickerMode::area:
        for (const CaptureDisplaySource& d : catalog.displays) {
            bool selected = false;
            // A display is marked only when the target's kind matches the mode, so an area target
            // marks no row in display mode.
            if (target && pickerMode == CapturePickerMode::display)
                if (const auto* t = std::get_if<CaptureDisplayTarget>(&target->value)) selected = t->displayID == d.displayID;
            if (target && pickerMode == CapturePickerMode::area)
                if (const auto* t = std::get_if<CaptureAreaTarget>(&target->value)) selected = t->displayID == d.displayID;
            row(displayTitle(d.displayID), selected);
        }
        break;
    case CapturePickerMode::window:
        for (const CaptureWindowSource* w :
             listedWindows(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier)) {
            bool selected = false;
            // A window matches on both its ID and its owning bundle identifier.
            if (target)
                if (const auto* t = std::get_if<CaptureWindowTarget>(&target->value))
                    selected = t->windowID == w->windowID &&
                               t->owningApplicationBundleIdentifier == w->owningApplicationBundleIdentifier;
            // An untitled window is listed under its owning application's bundle identifier.
            row(w->title ? qs(*w->title) : qs(w->owningApplicationBundleIdentifier), selected);
        }
        break;
    case CapturePickerMode::application:
        for (const CaptureApplicationSource* a :
             listedApplications(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier)) {
            bool selected = false;
            if (target)
                if (const auto* t = std::get_if<CaptureApplicationTarget>(&target->value))
                    selected = t->bundleIdentifier == a->bundleIdentifier;
            row(qs(a->applicationName), selected);
        }
        break;
    }
    return rows;
}

void LauncherPanelModel::chooseSource(int index) {
    // Negative or out-of-range indexes return early, leaving the target and the menu unchanged.
    if (index < 0) return;
    // n is a row position from sourceRows for the same mode; rows and choices line up only while
    // the catalog and policy stay the same between the two calls.
    const auto n = std::size_t(index);
    switch (pickerMode) {
    case CapturePickerMode::display:
        if (n >= catalog.displays.size()) return;
        recorder.setCaptureTarget(
            CaptureTarget{CaptureDisplayTarget{catalog.displays[n].displayID, catalog.displays[n].displayName}});
        break;
    case CapturePickerMode::area:
        if (n >= catalog.displays.size()) return;
        recorder.setCaptureTarget(CaptureTarget::area(catalog.displays[n].displayID, chosenAreaPreset));
        break;
    case CapturePickerMode::window: {
        const auto list = listedWindows(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier);
        if (n >= list.size()) return;
        recorder.setCaptureTarget(
            CaptureTarget{CaptureWindowTarget{list[n]->windowID, list[n]->owningApplicationBundleIdentifier, list[n]->title}});
        break;
    }
    case CapturePickerMode::application: {
        const auto list = listedApplications(catalog, recorder.capturePrivacyPolicy(), deps.ownApplicationBundleIdentifier);
        if (n >= list.size()) return;
        recorder.setCaptureTarget(CaptureTarget{CaptureApplicationTarget{list[n]->bundleIdentifier, list[n]->applicationName}});
        break;
    }
    }
    // The bottom menu closes only after a successful choice, and its changed signal is the only
    // one this method emits.
    closeBottomMenu();
}

}  // namespace brivel
