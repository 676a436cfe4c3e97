/*
 * load() names the stored file by the SHA-256 of the .tflite bytes. It uses the stored copy only
 * when the first line's name, version, sizes and checksum all match, and otherwise converts and
 * stores anew. A stored file is one text line of header, checksum and sizes, followed by the raw
 * ONNX bytes. Every problem in reading gives no copy, so the model is converted again, and a
 * failed store is ignored.
 */
#include "RenderEngine/ConvertedModelCache.h"

#include "Foundation/DurableFile.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace brivel {
namespace {

// The first line of a stored conversion (with its checksum and the network's sizes); the ONNX
// bytes follow it.
constexpr std::string_view header = "brivel-converted-segmentation-model 1";
// 128 MiB; a larger file is treated as absent, converted again and overwritten.
constexpr std::uintmax_t maxStoredBytes = 128u << 20;

std::string sha256(std::string_view bytes) {
    // 64 lowercase hex digits, used both as the file name and as the stored checksum.
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The network's sizes as stored; the checksum covers them and the ONNX bytes alike.
std::string sizes(const ConvertedNetwork& network) {
    std::ostringstream text;
    text << network.inputWidth << ' ' << network.inputHeight << ' ' << network.inputChannels << ' '
         << network.outputChannels << ' ' << network.outputWidth << ' ' << network.outputHeight;
    return text.str();
}

// The newline separates the sizes from the ONNX bytes, so a changed size field fails the checksum
// too.
std::string checksum(const ConvertedNetwork& network) { return sha256(sizes(network) + '\n' + network.onnx); }

std::optional<ConvertedNetwork> readStored(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file sets `error` and gives no copy.
    if (error || size > maxStoredBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    std::istringstream fields(line);
    std::string name, version, expected;
    ConvertedNetwork network;
    // The header is two words, so name and version are read apart and rejoined; another version
    // fails the comparison.
    if (!(fields >> name >> version >> expected >> network.inputWidth >> network.inputHeight >> network.inputChannels >>
          network.outputChannels >> network.outputWidth >> network.outputHeight) ||
        name + " " + version != header)
        return std::nullopt;
    // Everything after the first line's newline is the ONNX model.
    network.onnx.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // An empty model is rejected even when its checksum matches.
    if (network.onnx.empty() || checksum(network) != expected) return std::nullopt;
    return network;
}

// Replaced whole (a reader never sees half of one); nothing to flush, since a copy lost to a power
// failure is only converted again. A failure keeps nothing.
void store(const ConvertedNetwork& network, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Without the folder nothing is stored; the caller still has its conversion.
    if (error) return;
    std::string bytes = std::string(header) + ' ' + checksum(network) + ' ' + sizes(network) + '\n';
    bytes += network.onnx;
    try {
        DurableFile::write(path.parent_path(), path.filename().string(), bytes, DurableFile::Flush::skipped);
    } catch (const std::filesystem::filesystem_error&) {
    }
}

}  // namespace

ConvertedModelCache::Loaded ConvertedModelCache::load(std::span<const std::uint8_t> tflite,
                                                      const std::filesystem::path& folder) {
    // An empty folder means no cache: every call converts.
    if (folder.empty()) return {TfliteOnnxConverter::convert(tflite), Source::converted};
    const std::filesystem::path path =
        folder / (sha256({reinterpret_cast<const char*>(tflite.data()), tflite.size()}) + ".onnx");
    if (std::optional<ConvertedNetwork> stored = readStored(path)) return {std::move(*stored), Source::stored};
    Loaded loaded{TfliteOnnxConverter::convert(tflite), Source::converted};
    store(loaded.network, path);
    return loaded;
}

std::filesystem::path ConvertedModelCache::defaultFolder() {
    // An empty variable counts as unset.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::filesystem::path(cache) / "Brivel" / "models";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache" / "Brivel" / "models";
    return {};
}

}  // namespace brivel
