#pragma once
// Text from outside (a package's name, a file name inside it, an error that
// quotes one) made safe to print on a line of its own: control characters are
// written as escapes (\n, \r, \t, \xNN), so a name cannot start a line of its own
// that would pass for the program's output or a log entry.

#include <string>
#include <string_view>

namespace brivel {

std::string printableText(std::string_view text);

}  // namespace brivel
