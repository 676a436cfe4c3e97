#pragma once
// The launch arguments the application acts on at start-up and when launched again:
//   --open-latest     open the newest recording in the editor
//   --panels-open     with --open-latest: the editor starts with its layout tool selected
//   --screen NAME     show "settings", "accounts" or "about"

#include "MainScreen.h"

#include <QStringList>

#include <optional>

namespace brivel {

struct LaunchArguments {
    bool openLatest = false;
    bool panelsOpen = false;
    // The screen named after the first "--screen"; none when absent, last, or unknown.
    std::optional<MainScreen> screen;
    // The value after "--screen" when it names no screen (logged, then ignored).
    std::optional<QString> unrecognizedScreen;

    static LaunchArguments parse(const QStringList& arguments);
};

}  // namespace brivel
