#!/usr/bin/env bash
# Builds the setup program of a built Vey:
#   scripts/package.sh PROGRAM VERSION OUT_FOLDER
# writes OUT_FOLDER/vey-setup-VERSION-linux-PROCESSOR.run (setup-program.sh followed by a
# gzip-compressed tar archive of the program and its icons) and prints its path. PROGRAM should
# be built with the setup mark (VEY_SETUP_MARK), as `make package` does.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 PROGRAM VERSION OUT_FOLDER" >&2; exit 2; }
program=$1
version=$2
out=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
processor=$(uname -m)
[[ $version =~ ^[0-9A-Za-z.+-]+$ ]] || { echo "package: bad version $version" >&2; exit 2; }
[ -x "$program" ] || { echo "package: $program is not a program" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
install -D -m 0755 "$program" "$work/payload/vey"
for size in 32 48 64 128 256; do
    mkdir -p "$work/payload/icons/$size"
    convert "$root/ui/public/vey.png" -resize "${size}x$size" "$work/payload/icons/$size/vey.png"
done

header=$root/scripts/setup-program.sh
payload_line=$(($(wc -l <"$header") + 1))
name=vey-setup-$version-linux-$processor.run
mkdir -p "$out"
sed -e "s/@VERSION@/$version/g" -e "s/@PROCESSOR@/$processor/g" \
    -e "s/@PAYLOAD_LINE@/$payload_line/g" "$header" >"$work/$name"
tar -C "$work/payload" --sort=name --owner=0 --group=0 --numeric-owner -czf - . >>"$work/$name"
chmod 0755 "$work/$name"
mv -f "$work/$name" "$out/$name"
echo "$out/$name"
