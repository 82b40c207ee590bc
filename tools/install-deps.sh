#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tolvaro need (only the missing ones).
set -euo pipefail
pkgs=(
  g++ cmake make pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  libzip-dev zip unzip libsodium-dev
  libgmime-3.0-dev libcurl4-openssl-dev libjpeg62-turbo-dev
  libxlsxwriter-dev libfreexl-dev
  libgtest-dev libgmock-dev
  python3 python3-aiosmtpd python3-pyftpdlib python3-openpyxl python3-xlwt python3-dbf python3-openssl openssl
  ca-certificates dovecot-pop3d
  poppler-utils xvfb xauth fonts-dejavu-core fonts-liberation qt6-translations-l10n
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  # The tests start their own dovecot on a free port: installing it must not start the system one.
  policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  [ -z "$policy" ] || $SUDO rm -f "$policy"
fi
