#!/usr/bin/env bash
# Signs a setup program and prints the update manifest that offers it:
#   scripts/release-manifest.sh PACKAGE SECRET_KEY URL [NOTES_FILE]
# PACKAGE is a vey-setup-VERSION-linux-PROCESSOR.run made by `make package`, SECRET_KEY the
# minisign secret key whose public half the program trusts, URL where PACKAGE will be served.
# The manifest names the version, the notes (NOTES_FILE's text, if given), the date and, under
# the platform key "linux-PROCESSOR-setup", the URL and the base64 of the minisign signature.
set -euo pipefail

[ $# -ge 3 ] && [ $# -le 4 ] || { echo "usage: $0 PACKAGE SECRET_KEY URL [NOTES_FILE]" >&2; exit 2; }
package=$1
secret=$2
url=$3
notes_file=${4:-}
name=$(basename "$package")
[[ $name =~ ^vey-setup-(.+)-linux-([^-]+)\.run$ ]] || {
    echo "release-manifest: $name is not named like vey-setup-VERSION-linux-PROCESSOR.run" >&2
    exit 2
}
version=${BASH_REMATCH[1]}
platform=linux-${BASH_REMATCH[2]}-setup

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
minisign -S -s "$secret" -m "$package" -x "$work/signature" \
    -t "vey $version $name" >/dev/null
signature=$(base64 -w0 "$work/signature")

# A JSON string of the file's text (or of nothing): quotes, backslashes and line ends escaped;
# other control characters are refused.
json_text() {
    local text=""
    [ -z "$1" ] || text=$(cat "$1")
    if [[ $text =~ [[:cntrl:]] ]] && [[ ${text//[$'\n\t']/} =~ [[:cntrl:]] ]]; then
        echo "release-manifest: the notes hold control characters" >&2
        exit 2
    fi
    text=${text//\\/\\\\}
    text=${text//\"/\\\"}
    text=${text//$'\t'/\\t}
    text=${text//$'\n'/\\n}
    printf '"%s"' "$text"
}

url_json=$(printf '%s' "$url" | sed 's/\\/\\\\/g; s/"/\\"/g')
printf '{\n  "version": "%s",\n  "notes": %s,\n  "pub_date": "%s",\n' "$version" \
    "$(json_text "$notes_file")" "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
printf '  "platforms": {\n    "%s": {\n      "url": "%s",\n      "signature": "%s"\n    }\n  }\n}\n' \
    "$platform" "$url_json" "$signature"
