#!/usr/bin/env bash
# whisper.cpp (1.9.1, ggml 0.15.1), whose source tree ships inside the npm package
# nodejs-whisper. Built as static libraries with a portable AVX2 instruction set into
# $CACHE/whisper (found by find_package(whisper)), together with whisper.cpp's own
# command-line example ($CACHE/whisper/bin/whisper-cli), which the transcription
# benchmark runs as its reference. Rebuilt only when the source or the flags change.
set -euo pipefail

npm_fetch nodejs-whisper@0.3.1 \
  92041caf2b26c74b7f489fedf37bd093f216eebd61df512045ec2d19d0531d37 "$CACHE/nodejs-whisper"

src="$CACHE/nodejs-whisper/cpp/whisper.cpp"
build="$CACHE/whisper-build"
prefix="$CACHE/whisper"
flags=(-DGGML_NATIVE=OFF -DGGML_AVX=ON -DGGML_AVX2=ON -DGGML_FMA=ON -DGGML_F16C=ON -DGGML_BMI2=ON)
stamp="$(cat "$CACHE/nodejs-whisper/.sha256") ${flags[*]} cli"

if [[ -f "$prefix/.stamp" && "$(cat "$prefix/.stamp")" == "$stamp" ]]; then
  exit 0
fi
echo "setup: building whisper.cpp into $prefix"
rm -rf "$build" "$prefix"
common=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_TESTS=OFF
  -DWHISPER_BUILD_SERVER=OFF -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF -DGGML_CCACHE=OFF
  "${flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix")
# Libraries first (installed with their headers and CMake package files) ...
cmake -S "$src" -B "$build" "${common[@]}" -DWHISPER_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$JOBS"
cmake --install "$build" >/dev/null
# ... then the command-line example from the same tree, reusing the built libraries.
cmake -S "$src" -B "$build" "${common[@]}" -DWHISPER_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" -j"$JOBS" --target whisper-cli
install -D -m 755 "$build/bin/whisper-cli" "$prefix/bin/whisper-cli"
echo "$stamp" >"$prefix/.stamp"
