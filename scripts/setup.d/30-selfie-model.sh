#!/usr/bin/env bash
# The person segmentation model of the camera background effect: MediaPipe's selfie
# segmentation (selfie_segmentation.tflite, 256x256 RGB in, person probability out,
# Apache-2.0), shipped inside the npm package @mediapipe/selfie_segmentation. The
# application reads the .tflite file and converts it itself when it loads it.
set -euo pipefail

npm_fetch @mediapipe/selfie_segmentation@0.1.1675465747 \
  7767b33eaa68990ee06c28bbb89f39a13a47ebb07ff0f1fd4947d9e817bb9bf9 "$CACHE/selfie_segmentation"

chmod -R u+rwX,go+rX "$CACHE/selfie_segmentation"
model="$CACHE/selfie_segmentation/selfie_segmentation.tflite"
echo "8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27  $model" | sha256sum -c --quiet -
