#!/bin/sh
# Vey @VERSION@ setup for linux-@PROCESSOR@: installs Vey for the user who runs it.
#
#   /P        passive: shows its progress and asks nothing
#   /R        starts Vey when done
#   /UPDATE   handed over by a running Vey: waits (up to 30 s) for that program to end first
#   /ARGS     everything after it is handed to Vey when /R starts it
#
# The program goes to ~/.local/opt/vey (a link to this version's folder beside it), a `vey` link
# to ~/.local/bin, the desktop entry and the icons below $XDG_DATA_HOME (~/.local/share). The new
# version is unpacked beside the old one and takes its place with one rename, so an install that
# fails leaves the earlier one as it was. Each run is noted in $XDG_STATE_HOME/vey/setup.log.
# The packed files follow this script from line @PAYLOAD_LINE@ on, as a gzip-compressed tar archive.
set -eu

version='@VERSION@'
payload_line=@PAYLOAD_LINE@
setup=$0

say() { printf 'Vey %s setup: %s\n' "$version" "$*"; }
fail() {
    echo "vey setup: $*" >&2
    exit 1
}

[ -n "${HOME:-}" ] || fail "HOME is not set"
opt=$HOME/.local/opt
bin=$HOME/.local/bin
data=${XDG_DATA_HOME:-$HOME/.local/share}
state=${XDG_STATE_HOME:-$HOME/.local/state}

# The log takes one line per argument, so that what the program handed over can be read back.
note_run() {
    mkdir -p "$state/vey"
    {
        printf '%s setup %s started with %d arguments:\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
            "$version" $#
        for argument in "$@"; do printf 'argument: %s\n' "$argument"; done
    } >>"$state/vey/setup.log"
}
note_run "$@"

passive=0
run_after=0
update=0
while [ $# -gt 0 ]; do
    case $1 in
    /P) passive=1 ;;
    /R) run_after=1 ;;
    /UPDATE) update=1 ;;
    /ARGS)
        shift
        break
        ;;
    *)
        echo "vey setup: unknown switch $1 (known: /P /R /UPDATE /ARGS ...)" >&2
        exit 2
        ;;
    esac
    shift
done

if [ $passive = 0 ] && [ -t 0 ]; then
    printf 'Install Vey %s in %s/vey? [Y/n] ' "$version" "$opt"
    read -r answer || answer=n
    case $answer in [nN]*) exit 1 ;; esac
fi

# The program that handed over is this script's parent; let it finish its own exit first.
if [ $update = 1 ]; then
    parent=$PPID
    waited=0
    while [ -r "/proc/$parent/stat" ] && [ $waited -lt 300 ]; do
        case $(sed 's/.*) //' "/proc/$parent/stat" 2>/dev/null) in Z*) break ;; esac
        sleep 0.1
        waited=$((waited + 1))
    done
fi

say "unpacking"
mkdir -p "$opt" "$bin"
staging=$(mktemp -d "$opt/vey-$version.XXXXXX")
committed=0
trap '[ $committed = 1 ] || rm -rf "$staging"' EXIT
tail -n "+$payload_line" "$setup" | tar -xzf - -C "$staging" || fail "the packed files are damaged"
[ -x "$staging/vey" ] || fail "the packed files hold no program"
chmod 0755 "$staging"

say "installing"
# Replaces `name` (in its folder) by a link to `target` with one rename.
swap_link() {
    ln -s "$1" "$2.new-$$"
    mv -T "$2.new-$$" "$2"
}
previous=
if [ -L "$opt/vey" ]; then
    previous=$(readlink "$opt/vey")
elif [ -e "$opt/vey" ]; then
    # An installation of a plain folder: kept aside until the new one is in place.
    previous=vey-previous-$$
    mv -T "$opt/vey" "$opt/$previous"
fi
swap_link "$(basename "$staging")" "$opt/vey"
committed=1
case $previous in
vey-*) [ "$previous" = "$(basename "$staging")" ] || rm -rf "${opt:?}/$previous" ;;
esac
swap_link "$opt/vey/vey" "$bin/vey"

for size in 32 48 64 128 256; do
    icons=$data/icons/hicolor/${size}x$size/apps
    mkdir -p "$icons"
    cp "$opt/vey/icons/$size/vey.png" "$icons/.vey.png.new-$$"
    mv -T "$icons/.vey.png.new-$$" "$icons/vey.png"
done
mkdir -p "$data/applications"
cat >"$data/applications/.vey.desktop.new-$$" <<ENTRY
[Desktop Entry]
Type=Application
Name=Vey
Comment=Design QR codes
Exec="$opt/vey/vey" %U
Icon=vey
Terminal=false
Categories=Graphics;Office;
ENTRY
mv -T "$data/applications/.vey.desktop.new-$$" "$data/applications/vey.desktop"
say "done"

# The updater's copy of this setup sits in a folder of its own that nothing needs any more.
if [ $update = 1 ]; then
    case $(basename "$(dirname "$setup")") in vey-setup-*) rm -rf "$(dirname "$setup")" ;; esac
fi

if [ $run_after = 1 ]; then
    cd "$HOME"
    setsid "$opt/vey/vey" "$@" </dev/null >/dev/null 2>&1 &
fi
exit 0
