#!/usr/bin/env bash
# The Russian locale (ru_RU.UTF-8, comma decimals): tests switch the process to it
# to show that texts written for files and logs never take the locale's number format.
set -euo pipefail

if locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  exit 0
fi
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
# Listed in /etc/locale.gen as well, so that a later locale-gen keeps it.
if [[ -f /etc/locale.gen ]] && ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
  echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
fi
$sudo localedef -i ru_RU -c -f UTF-8 -A /usr/share/locale/locale.alias ru_RU.UTF-8
echo "setup: generated the ru_RU.UTF-8 locale"
