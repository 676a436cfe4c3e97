#pragma once
// The interface language the user chose in the settings, stored by its raw text.

#include <QString>

#include <array>
#include <optional>

namespace brivel {

enum class AppLanguage { system, english, russian };

// In the order the settings screen offers them.
inline constexpr std::array<AppLanguage, 3> allAppLanguages = {AppLanguage::system, AppLanguage::english,
                                                              AppLanguage::russian};

// "system", "english", "russian".
QString rawValue(AppLanguage language);
// Exact, case-sensitive match of a raw text; anything else gives no value.
std::optional<AppLanguage> appLanguageFromRawValue(const QString& text);

}  // namespace brivel
