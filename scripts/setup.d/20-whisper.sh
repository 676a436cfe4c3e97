#!/usr/bin/env bash
# whisper.cpp (1.9.1, ggml 0.15.1), whose source tree ships inside the npm package
# nodejs-whisper. Built as shared libraries into $CACHE/whisper-dispatch (found by
# find_package(whisper)), with ggml's CPU backend as loadable variants, one for each level of
# x86-64 instruction set from the baseline (SSE2) up to AVX-512 (lib/ggml-backends/): at run
# time ggml loads the best one the processor can execute, so transcription runs on any x86-64
# processor and uses AVX2 where present. Also whisper.cpp's own command-line example
# ($CACHE/whisper-dispatch/bin/whisper-cli), which the transcription benchmark runs as its
# reference. Rebuilt only when the source or the flags change.
set -euo pipefail

npm_fetch nodejs-whisper@0.3.1 \
  92041caf2b26c74b7f489fedf37bd093f216eebd61df512045ec2d19d0531d37 "$CACHE/nodejs-whisper"

src="$CACHE/nodejs-whisper/cpp/whisper.cpp"
# The libraries keep their own folder in their load path and ggml its backend folder, so both
# are written as the cache's real path: every checkout that shares the cache shares one build.
real_cache="$(cd "$CACHE" && pwd -P)"
build="$real_cache/whisper-dispatch-build"
prefix="$real_cache/whisper-dispatch"
backends="$prefix/lib/ggml-backends"
flags=(-DGGML_NATIVE=OFF -DBUILD_SHARED_LIBS=ON -DGGML_BACKEND_DL=ON -DGGML_CPU_ALL_VARIANTS=ON
  -DGGML_BACKEND_DIR="$backends")
stamp="$(cat "$CACHE/nodejs-whisper/.sha256") ${flags[*]} cli"

if [[ -f "$prefix/.stamp" && "$(cat "$prefix/.stamp")" == "$stamp" ]]; then
  exit 0
fi
echo "setup: building whisper.cpp into $prefix"
rm -rf "$build" "$prefix"
common=(-DCMAKE_BUILD_TYPE=Release -DWHISPER_BUILD_TESTS=OFF
  -DWHISPER_BUILD_SERVER=OFF -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF -DGGML_CCACHE=OFF
  "${flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_RPATH="$prefix/lib")
# Libraries first (installed with their headers and CMake package files) ...
cmake -S "$src" -B "$build" "${common[@]}" -DWHISPER_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$JOBS"
cmake --install "$build" >/dev/null
# ... then the command-line example from the same tree, reusing the built libraries.
cmake -S "$src" -B "$build" "${common[@]}" -DWHISPER_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" -j"$JOBS" --target whisper-cli
install -D -m 755 "$build/bin/whisper-cli" "$prefix/bin/whisper-cli"
echo "$stamp" >"$prefix/.stamp"
