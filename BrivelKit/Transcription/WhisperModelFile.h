#pragma once
// A structural check of a ggml Whisper model file before the engine sees it.
//
// whisper.cpp trusts the file: a truncated header, a huge length field or an
// unexpected tensor layout can abort or hang the process instead of failing the
// load. The check walks every field (header, mel filters, vocabulary, each
// tensor's header and size) without reading the weights, and accepts a file
// only when it ends exactly after the last expected tensor.

#include <filesystem>
#include <optional>
#include <string>

namespace brivel {

struct WhisperModelFile {
    // Empty when the file is a well-formed model; otherwise why it is not (English).
    static std::optional<std::string> problem(const std::filesystem::path& file);
};

}  // namespace brivel
