#pragma once
// Names the calling thread after a dotted label, cut to what Linux keeps.

#include <string_view>

namespace brivel {

void setCurrentThreadName(std::string_view label);

}  // namespace brivel
