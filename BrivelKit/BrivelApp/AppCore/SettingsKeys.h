/*
 * Names every settings key as a string constant of one struct, so that readers and writers share
 * one spelling, and gathers them all in `all`.
 */
#pragma once
// Every key the application keeps in its settings scope. Keys ending in ".v1" hold structured
// values as compact JSON text.

#include <array>

namespace brivel {

struct SettingsKeys {
    // AppSettings
    static constexpr const char* recordingsDirectory = "settings.recordingsDirectory";
    // Keys without ".v1" hold plain values; renaming any key here makes values stored under the
    // old name go unread.
    static constexpr const char* countdownSeconds = "settings.countdownSeconds";
    static constexpr const char* appLanguage = "settings.appLanguage.v1";
    static constexpr const char* focusReminderEnabled = "settings.focusReminderEnabled.v1";
    static constexpr const char* captureTarget = "settings.captureTarget.v1";
    static constexpr const char* capturePrivacyPolicy = "settings.capturePrivacyPolicy.v1";
    // These two carry no "settings." prefix; a stored value is found only under the exact text, so
    // the spelling must stay as it is.
    static constexpr const char* launcherSelfViewShape = "launcherSelfViewShape";
    static constexpr const char* launcherSelfViewSize = "launcherSelfViewSize";
    // OnboardingViewModel
    static constexpr const char* onboardingHasCompletedOnce = "onboarding.hasCompletedOnce";
    // UsageMeasurement
    static constexpr const char* measurementMilestones = "measurement.milestones.v1";

    // Its size is fixed at 10; a key added above needs adding here and the count raising, while a
    // shorter list still compiles and fills the rest with null pointers.
    static constexpr std::array<const char*, 10> all = {
        recordingsDirectory, countdownSeconds,      appLanguage,          focusReminderEnabled,
        captureTarget,       capturePrivacyPolicy,  launcherSelfViewShape, launcherSelfViewSize,
        onboardingHasCompletedOnce, measurementMilestones,
    };
};

}  // namespace brivel
