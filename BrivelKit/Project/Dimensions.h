#pragma once
// The output size of a take in pixels.

namespace brivel {

struct Dimensions {
    int width = 0;
    int height = 0;

    bool operator==(const Dimensions&) const = default;
};

}  // namespace brivel
