#!/usr/bin/env bash
# Installs the Debian packages Corvane 2 builds, runs and tests with; calls apt-get only
# when something is missing, so a second run does nothing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config ccache
    juce-modules-source fst-dev libjack-jackd2-dev libasound2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    zlib1g-dev libxxhash-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev libcurl4-gnutls-dev
    libgtest-dev libbenchmark-dev
    jackd2 xvfb xauth x11-apps imagemagick liblo-tools
    openbox     # the window manager the tests of window stacking run under
    dpf-plugins-vst iem-plugin-suite-vst    # real plug-ins the tests host (IEM's keep edits made in their editors to themselves)
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    # jackd2 asks about realtime priority; take the default without asking.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
