#!/bin/sh
# Installs every Debian 12 package the program, its tests and benchmarks need.
# Safe to run again: apt-get skips what is already installed.
set -eu
PACKAGES="build-essential cmake ninja-build pkg-config git clang-format
qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev-tools qt6-l10n-tools libqt6svg6 qt6-qpa-plugins
libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libavutil-dev ffmpeg
libpulse-dev libwebrtc-audio-processing-dev libspeexdsp-dev libebur128-dev espeak-ng
libx11-dev libxcb1-dev libxcb-keysyms1-dev libgl-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber xvfb xdotool trayer x11-utils xauth
fonts-noto-cjk sox dbus dbus-x11 time desktop-file-utils ccache
qt6-tools-dev dpkg-dev appstream man-db file
gstreamer1.0-tools gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good gstreamer1.0-libav python3-mutagen"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
