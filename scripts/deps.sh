#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are there: installs the
# missing ones when running as root, otherwise prints the one line to run.
# Usage: scripts/deps.sh [--tests]
set -euo pipefail

# cairo and the DejaVu fonts make the PDF printer's documents (their photos
# too: a JPEG's size is read from its own header); hunspell with its US
# English dictionary checks spelling; nlohmann-json reads and writes reviews
# as JSON. poppler's tools and qpdf read the documents back in the tests,
# which make their JPEG photos with libjpeg.
packages=(cmake g++ make pkg-config libncurses-dev libinih-dev libcairo2-dev fonts-dejavu-core
  libhunspell-dev hunspell-en-us nlohmann-json3-dev)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(googletest libgtest-dev libbenchmark-dev tmux poppler-utils qpdf libjpeg-dev xvfb xterm xdotool
    x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" </dev/null ||
    { apt-get update </dev/null && apt-get install -y --no-install-recommends "${missing[@]}" </dev/null; }
else
  echo "Some packages are missing. Run this once, then try again:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
