#!/usr/bin/env bash
# Builds the setup program of a built Vey:
#   scripts/package.sh [--allow-automation] PROGRAM VERSION OUT_FOLDER
# writes OUT_FOLDER/vey-setup-VERSION-linux-PROCESSOR.run (the template setup-program.sh.in
# filled in, with the identifier that build-settings.env sets for the build, followed by a
# gzip-compressed tar archive of the program and its icons) and prints its path. PROGRAM should
# be built with the setup mark (VEY_SETUP_MARK), as `make package` does.
# A program built with automation (VEY_TEST_AUTOMATION, which trusts a test key and test servers
# from its environment) is refused unless --allow-automation is given, as the host tests do.
set -euo pipefail

allow_automation=0
if [ "${1:-}" = --allow-automation ]; then
    allow_automation=1
    shift
fi
[ $# -eq 3 ] || { echo "usage: $0 [--allow-automation] PROGRAM VERSION OUT_FOLDER" >&2; exit 2; }
program=$1
version=$2
out=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
processor=$(uname -m)
[[ $version =~ ^[0-9A-Za-z.+-]+$ ]] || { echo "package: bad version $version" >&2; exit 2; }
[ -x "$program" ] || { echo "package: $program is not a program" >&2; exit 2; }
# The build's own setting (IDENTIFIER), which names the program's folders.
identifier=
while IFS='=' read -r name value; do
    [ "$name" != IDENTIFIER ] || identifier=$value
done <"$root/build-settings.env"
[[ $identifier =~ ^[0-9A-Za-z._-]+$ ]] ||
    { echo "package: no identifier (IDENTIFIER) in $root/build-settings.env" >&2; exit 2; }
# The program file carries the mark of its build (build_settings.hpp.in's build_mark).
if [ $allow_automation = 0 ] && LC_ALL=C grep -aqF 'vey-build-mark: automation=true' "$program"; then
    echo "package: $program is built with automation (VEY_TEST_AUTOMATION); a release must not" \
        "be (--allow-automation packs it for tests)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
install -D -m 0755 "$program" "$work/payload/vey"
for size in 32 48 64 128 256; do
    mkdir -p "$work/payload/icons/$size"
    convert "$root/ui/public/vey.png" -resize "${size}x$size" "$work/payload/icons/$size/vey.png"
done

template=$root/scripts/setup-program.sh.in
payload_line=$(($(wc -l <"$template") + 1))
name=vey-setup-$version-linux-$processor.run
mkdir -p "$out"
sed -e "s/@VERSION@/$version/g" -e "s/@IDENTIFIER@/$identifier/g" \
    -e "s/@PROCESSOR@/$processor/g" -e "s/@PAYLOAD_LINE@/$payload_line/g" "$template" >"$work/$name"
tar -C "$work/payload" --sort=name --owner=0 --group=0 --numeric-owner -czf - . >>"$work/$name"
chmod 0755 "$work/$name"
mv -f "$work/$name" "$out/$name"
echo "$out/$name"
