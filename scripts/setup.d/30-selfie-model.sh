#!/usr/bin/env bash
# The person segmentation model of the camera background effect: MediaPipe's selfie
# segmentation (selfie_segmentation.tflite, 256x256 RGB in, person probability out,
# Apache-2.0), shipped inside the npm package @mediapipe/selfie_segmentation. The
# application converts the .tflite file at its first load and keeps the conversion
# (README: Person segmentation model).
set -euo pipefail

npm_fetch @mediapipe/selfie_segmentation@0.1.1675465747 \
  7767b33eaa68990ee06c28bbb89f39a13a47ebb07ff0f1fd4947d9e817bb9bf9 "$CACHE/selfie_segmentation"

chmod -R u+rwX,go+rX "$CACHE/selfie_segmentation"
model="$CACHE/selfie_segmentation/selfie_segmentation.tflite"
echo "8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27  $model" | sha256sum -c --quiet -

# A photo of a person for the segmentation tests: scikit-image's astronaut.png, taken out
# of Debian's python3-skimage package, which is downloaded and unpacked here, not installed.
photo="$CACHE/test-photos/astronaut.png"
photo_sha=88431cd9653ccd539741b555fb0a46b61558b301d4110412b5bc28b5e3ea6cb5
if ! echo "$photo_sha  $photo" | sha256sum -c --status - 2>/dev/null; then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  work=$(mktemp -d)
  chmod 755 "$work"
  if ! (cd "$work" && apt-get download -q python3-skimage >/dev/null 2>&1); then
    $sudo apt-get update -q
    (cd "$work" && apt-get download -q python3-skimage >/dev/null)
  fi
  dpkg-deb -x "$work"/python3-skimage_*.deb "$work/unpacked"
  mkdir -p "$CACHE/test-photos"
  cp "$work/unpacked/usr/lib/python3/dist-packages/skimage/data/astronaut.png" "$photo.part"
  rm -rf "$work"
  if ! echo "$photo_sha  $photo.part" | sha256sum -c --quiet -; then
    rm -f "$photo.part"
    echo "setup: checksum mismatch for the test photo astronaut.png" >&2
    exit 1
  fi
  mv "$photo.part" "$photo"
fi
