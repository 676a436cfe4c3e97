// whisper-test-model FILE: writes the generated test model to FILE (for tests that run the
// application itself and give it this model in place of a downloaded one).
#include "WhisperTestModel.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: whisper-test-model FILE\n");
        return 2;
    }
    try {
        brivel::testing::WhisperTestModel::write(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "whisper-test-model: %s\n", e.what());
        return 1;
    }
    return 0;
}
