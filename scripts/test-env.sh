#!/bin/bash
# Runs a command inside a private test environment and tears it down afterwards:
#   - a private PulseAudio server (user mode, no hardware) with two null sinks:
#     "speakers" (default sink; its monitor is the system sound) and "micsink"
#     (its monitor is the default source, i.e. the microphone), left idle and suspended
#     when idle, as a desktop's sinks are;
#   - Xvfb on a free display, a session D-Bus and a tray host (trayer);
#   - temporary HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR;
#   - when mounting is allowed (root), four 4 MiB tmpfs in the folder $SONAVERK_TEST_TMPFS_POOL,
#     one for each test that fills a disk at the same time as another (tests/support/SmallDisk.h
#     claims one); otherwise those tests are skipped.
# With --pipewire, the sound server is PipeWire with its PulseAudio server and WirePlumber
# (Debian 12's desktop default) on the session bus, laid out the same way, and the tests'
# own servers are PipeWire too (SONAVERK_SOUND_SERVER=pipewire).
# Usage: scripts/test-env.sh [--pipewire] <command> [args...]
set -u
SOUND_SERVER=pulseaudio
if [ "${1:-}" = "--pipewire" ]; then
  SOUND_SERVER=pipewire
  shift
fi
export SONAVERK_SOUND_SERVER="$SOUND_SERVER"
ROOT="$(mktemp -d /tmp/sonaverk-env.XXXXXX)"
export HOME="$ROOT/home" XDG_DATA_HOME="$ROOT/data" XDG_CONFIG_HOME="$ROOT/config"
export XDG_RUNTIME_DIR="$ROOT/runtime" XDG_MUSIC_DIR="$ROOT/music"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_MUSIC_DIR" "$ROOT/pulse"
chmod 700 "$XDG_RUNTIME_DIR"
PIDS=()
MOUNTED=()

cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  for mounted in "${MOUNTED[@]}"; do umount "$mounted" 2>/dev/null; done
  rm -rf "$ROOT"
}
trap cleanup EXIT INT TERM

# --- Sound server ------------------------------------------------------------
DBUS_STARTED=""
if [ "$SOUND_SERVER" = "pipewire" ]; then
  # PipeWire and WirePlumber need the session bus.
  eval "$(dbus-launch --sh-syntax 2>/dev/null)" && PIDS+=("$DBUS_SESSION_BUS_PID") && DBUS_STARTED=1
  export PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
  for program in pipewire wireplumber pipewire-pulse; do
    "$program" >>"$ROOT/pulse/log" 2>&1 &
    PIDS+=($!)
    sleep 0.3
  done
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  for _ in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  if ! pactl info >/dev/null 2>&1; then
    echo "test-env: PipeWire did not start" >&2
    cat "$ROOT/pulse/log" >&2 2>/dev/null
    exit 1
  fi
  pactl load-module module-null-sink sink_name=speakers sink_properties=device.description=speakers >/dev/null
  pactl load-module module-null-sink sink_name=micsink sink_properties=device.description=micsink >/dev/null
  sleep 0.5
  pactl set-default-sink speakers
  pactl set-default-source micsink.monitor
else
cat > "$ROOT/pulse/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$ROOT/pulse/native
load-module module-null-sink sink_name=speakers sink_properties=device.description=speakers
load-module module-null-sink sink_name=micsink sink_properties=device.description=micsink
set-default-sink speakers
set-default-source micsink.monitor
load-module module-suspend-on-idle
PA
cat > "$ROOT/pulse/daemon.conf" <<PA
exit-idle-time = -1
flat-volumes = no
PA
export PULSE_SERVER="unix:$ROOT/pulse/native"
export PULSE_RUNTIME_PATH="$ROOT/pulse" PULSE_STATE_PATH="$ROOT/pulse"
pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit=yes \
  --disallow-module-loading=no --log-target=file:"$ROOT/pulse/log" \
  --system=no -F "$ROOT/pulse/default.pa" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do
  if pactl info >/dev/null 2>&1; then break; fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "test-env: PulseAudio did not start" >&2
  cat "$ROOT/pulse/log" >&2 2>/dev/null
  exit 1
fi
fi

# The sinks behave as a desktop's: nothing keeps them busy. An idle null sink renders in long
# blocks and is suspended when idle (module-suspend-on-idle here, WirePlumber's timeout under
# PipeWire); with only large-buffer players it renders up to two seconds ahead. Tests that
# need a sink on a short period play their own low-latency stream into it.

# --- X display, session bus, tray host ---------------------------------------
exec 5>"$ROOT/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do
  if [ -s "$ROOT/display" ]; then break; fi
  sleep 0.1
done
exec 5>&-
export DISPLAY=":$(head -n1 "$ROOT/display")"
if [ -z "$DBUS_STARTED" ] && command -v dbus-daemon >/dev/null; then
  eval "$(dbus-launch --sh-syntax 2>/dev/null)" && PIDS+=("$DBUS_SESSION_BUS_PID")
fi
if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype pixel --width 100 >/dev/null 2>&1 &
  PIDS+=($!)
fi

# --- small filesystems for the full-disk tests -------------------------------
# Each test that fills a disk claims one of its own, so two of them running side by side never
# fill each other's.
if [ "$(id -u)" = "0" ]; then
  for n in 0 1 2 3; do
    mkdir -p "$ROOT/tmpfs/$n"
    if mount -t tmpfs -o size=4m tmpfs "$ROOT/tmpfs/$n" 2>/dev/null; then
      MOUNTED+=("$ROOT/tmpfs/$n")
    else
      rmdir "$ROOT/tmpfs/$n"
    fi
  done
  if [ "${#MOUNTED[@]}" -gt 0 ]; then export SONAVERK_TEST_TMPFS_POOL="$ROOT/tmpfs"; fi
fi
export SONAVERK_TEST_ROOT="$ROOT"

"$@"
rc=$?
exit $rc
