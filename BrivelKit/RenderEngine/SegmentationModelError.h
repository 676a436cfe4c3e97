#pragma once
// Why a person segmentation model could not be loaded.

#include <stdexcept>
#include <string>

namespace brivel {

class SegmentationModelError : public std::runtime_error {
public:
    enum class Kind {
        unreadable = 1,  // the file is missing or cannot be read
        damaged,         // the bytes are not a well-formed model
        unsupported,     // a well-formed model this program cannot run
    };

    static SegmentationModelError unreadable(std::string message) { return {Kind::unreadable, std::move(message)}; }
    static SegmentationModelError damaged(std::string message) { return {Kind::damaged, std::move(message)}; }
    static SegmentationModelError unsupported(std::string message) { return {Kind::unsupported, std::move(message)}; }

    Kind kind() const { return errorKind; }
    const std::string& message() const { return text; }

    bool operator==(const SegmentationModelError& other) const {
        return errorKind == other.errorKind && text == other.text;
    }

private:
    SegmentationModelError(Kind kind, std::string message)
        : std::runtime_error(message), errorKind(kind), text(std::move(message)) {}
    Kind errorKind;
    std::string text;
};

}  // namespace brivel
