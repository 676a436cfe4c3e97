#!/usr/bin/env bash
# The Russian and German locales (ru_RU.UTF-8 and de_DE.UTF-8, comma decimals): the test
# passes run under them to show that numbers written for files, FFmpeg and logs never take
# the locale's number format.
set -euo pipefail

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
for name in ru_RU de_DE; do
  if locale -a 2>/dev/null | grep -qix "${name}\.utf-\?8"; then
    continue
  fi
  # Listed in /etc/locale.gen as well, so that a later locale-gen keeps it.
  if [[ -f /etc/locale.gen ]] && ! grep -q "^${name}.UTF-8 UTF-8" /etc/locale.gen; then
    echo "${name}.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo localedef -i "$name" -c -f UTF-8 -A /usr/share/locale/locale.alias "${name}.UTF-8"
  echo "setup: generated the ${name}.UTF-8 locale"
done
