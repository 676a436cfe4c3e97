#pragma once
// Fetches a speech model file into the download folder.

#include "Foundation/FailureKind.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace brivel {

// A download that failed: what the user is told (the network, the server, the disk) and a text
// for the log (the address and the network library's words).
class ModelDownloadError : public std::runtime_error {
public:
    explicit ModelDownloadError(const std::string& message, FailureKind failure = FailureKind::unexpected)
        : std::runtime_error(message), failureKind(failure) {}
    FailureKind failure() const { return failureKind; }

private:
    FailureKind failureKind;
};

class ModelDownloading {
public:
    virtual ~ModelDownloading() = default;
    // Fetches the model file named `fileName` to `destination`. The file appears there
    // only complete and checked; on any failure nothing is left behind. Throws ModelDownloadError.
    virtual void download(const std::string& fileName, const std::filesystem::path& destination,
                          std::stop_token stop = {}) = 0;
};

// Over HTTPS from the public ggml model files of whisper.cpp, or from the address in
// BRIVEL_MODEL_BASE_URL (tests point it at a server on 127.0.0.1).
class ModelDownloaderLive final : public ModelDownloading {
public:
    static constexpr const char* baseAddressVariable = "BRIVEL_MODEL_BASE_URL";
    static constexpr const char* defaultBaseAddress = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

    // `progress` gets the fraction received, 0...1, on the downloading thread.
    explicit ModelDownloaderLive(std::function<void(double)> progress = {},
                                 std::optional<std::string> baseAddress = std::nullopt);

    // The base address in use: the one given, else the environment's, else the default.
    const std::string& baseAddress() const { return base; }

    void download(const std::string& fileName, const std::filesystem::path& destination,
                  std::stop_token stop = {}) override;

private:
    std::function<void(double)> progress;
    std::string base;
};

}  // namespace brivel
