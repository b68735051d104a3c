#!/usr/bin/env bash
# Runs a command inside a private session bus with a fresh gnome-keyring whose login keyring is
# unlocked with a test password, in a throw-away home, so that tests never meet the user's own
# keyring. Usage: scripts/keyring-session.sh COMMAND [ARGUMENTS...]
set -euo pipefail

home=$(mktemp -d /tmp/vey-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/share" XDG_RUNTIME_DIR="$home/run"
# shellcheck disable=SC2016 # expanded by the inner shell
exec dbus-run-session -- sh -c '
    printf test | gnome-keyring-daemon --unlock >/dev/null &&
    gnome-keyring-daemon --start --components=secrets >/dev/null &&
    exec "$@"' keyring-session "$@"
