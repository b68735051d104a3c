#!/usr/bin/env bash
# Runs a command inside a private session bus with a fresh gnome-keyring whose login keyring is
# unlocked with a test password, so that tests never meet the user's own keyring. The keyring
# lives in a throw-away folder; the command keeps its environment apart from the session bus.
# Usage: scripts/keyring-session.sh COMMAND [ARGUMENTS...]
set -euo pipefail

keyring_home=$(mktemp -d /tmp/vey-keyring.XXXXXX)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -m 700 "$keyring_home/run"
export VEY_KEYRING_HOME="$keyring_home"
# shellcheck disable=SC2016 # expanded by the inner shell
dbus-run-session -- sh -c '
    keyring() {
        env HOME="$VEY_KEYRING_HOME" XDG_DATA_HOME="$VEY_KEYRING_HOME/share" \
            XDG_RUNTIME_DIR="$VEY_KEYRING_HOME/run" gnome-keyring-daemon "$@" >/dev/null
    }
    printf test | keyring --unlock && keyring --start --components=secrets &&
    unset VEY_KEYRING_HOME && "$@"' keyring-session "$@"
