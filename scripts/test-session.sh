#!/usr/bin/env bash
# Runs a command in a private desktop session made for tests: a fresh HOME and
# XDG folders in a temporary directory, a private D-Bus session bus with an
# unlocked gnome-keyring serving the Secret Service, and Qt's offscreen
# platform. Tests never touch the real user's files or keyring. Every test
# program runs in a session of its own (CTest starts it through this script),
# so programs running side by side never share a keyring or a home folder.
#   scripts/test-session.sh ctest --test-dir build
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
  exit 2
fi

if [ "$1" != "--inside-session" ]; then
  session_root="$(mktemp -d "${TMPDIR:-/tmp}/quillmar-session-XXXXXX")"
  trap 'rm -rf "$session_root"' EXIT
  mkdir -p "$session_root"/{home,config,data,cache,state,runtime}
  chmod 700 "$session_root/runtime"
  export HOME="$session_root/home"
  export XDG_CONFIG_HOME="$session_root/config"
  export XDG_DATA_HOME="$session_root/data"
  export XDG_CACHE_HOME="$session_root/cache"
  export XDG_STATE_HOME="$session_root/state"
  export XDG_RUNTIME_DIR="$session_root/runtime"
  export QT_QPA_PLATFORM=offscreen
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  set +e
  dbus-run-session -- "$0" --inside-session "$@"
  status=$?
  set -e
  exit "$status"
fi

shift
# Inside the private bus: gnome-keyring creates and unlocks a throw-away login
# keyring with the password it reads on standard input (an empty one would
# make it ask through a prompter, which a test session cannot show), then the
# command takes over.
eval "$(printf 'quillmar-test-session' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
exec "$@"
