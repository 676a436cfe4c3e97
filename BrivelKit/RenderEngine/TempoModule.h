#pragma once
// Sound played faster or slower with its pitch kept, done with FFmpeg's filter library (atempo).
// It lives in a module library of its own, libbrivel-tempo.so, which the application opens when
// the work is first needed (ModuleLoader), so that libavfilter and the thirty libraries
// Debian builds it against (speech synthesis, Vulkan, LAPACK...) are not mapped before main().
// The module is built with the application; its entry, `brivel_tempo_module`, returns the one
// TempoModule it holds.
//
// Nothing here throws or logs: a failure gives no result. Any thread.

#include <optional>
#include <vector>

namespace brivel {

class TempoModule {
public:
    // Interleaved stereo samples at `rate` played through atempo at each of `tempos` in turn
    // (each within 0.5 ... 100), the whole output the filters give; none when the filters
    // cannot be set up or refuse a block.
    virtual std::optional<std::vector<float>> changeTempo(const std::vector<float>& samples, int rate,
                                                          const std::vector<double>& tempos) const = 0;

protected:
    ~TempoModule() = default;
};

// The module's entry: extern "C" const TempoModule* brivel_tempo_module().
using TempoModuleEntry = const TempoModule* (*)();
inline constexpr const char* tempoModuleEntryName = "brivel_tempo_module";

}  // namespace brivel
