#!/bin/bash
# Keeps the host's folders in their layers: a file of src/ includes from its own folder and from
# the layers below its folder's, never from a layer above it or from another folder of its own
# layer. So the start-up sits on top, the core and the services side by side under it (neither
# includes the other, and no service another service's folder), and the shared helpers at the
# bottom. A folder that is in no layer fails too, so that a new one is placed on purpose.
# Prints each include against the layers and fails; prints nothing when there is none.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Top to bottom, one layer a line; "services/*" is every service's own folder.
layers='
lib
shell/gtk
core services/*
bridge
config net scope
base
'

# Includes against the layers that are known and still to be moved down, as "from -> to".
allowed_for_now='
'

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
    --include='*.c' --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.inc' \
    --include='*.in' . | sed 's|^\./||' | sort |
    awk -v layers="$layers" -v allowed_for_now="$allowed_for_now" '
    function folder_of(path, parts, count) {
        count = split(path, parts, "/")
        if (count > 2 && (parts[1] == "services" || parts[1] == "shell")) {
            return parts[1] "/" parts[2]
        }
        return count > 1 ? parts[1] : "."
    }
    function layer_of(folder, parts) {
        if (folder in layer) {
            return layer[folder]
        }
        if (split(folder, parts, "/") == 2 && ((parts[1] "/*") in layer)) {
            return layer[parts[1] "/*"]
        }
        return -1
    }
    BEGIN {
        count = split(layers, rows, "\n")
        for (row = 1; row <= count; row++) {
            words = split(rows[row], names, " ")
            for (word = 1; word <= words; word++) {
                layer[names[word]] = row
            }
        }
        count = split(allowed_for_now, rows, "\n")
        for (row = 1; row <= count; row++) {
            if (rows[row] != "") {
                exception[rows[row]] = 0
            }
        }
    }
    {
        split($0, fields, ":")
        file = fields[1]
        number = fields[2]
        included = $0
        sub(/^[^"]*"/, "", included)
        sub(/".*$/, "", included)
        from = folder_of(file)
        if (layer_of(from) < 0) {
            if (!(from in reported)) {
                printf "src/%s: its folder %s is in no layer of scripts/check-layers.sh\n",
                    file, from
                reported[from] = 1
            }
            failed = 1
            next
        }
        if (included !~ /\//) {
            next
        }
        to = folder_of(included)
        if (to == from || layer_of(to) > layer_of(from)) {
            next
        }
        if ((from " -> " to) in exception) {
            exception[from " -> " to]++
            next
        }
        if (layer_of(to) < 0) {
            why = "whose folder " to " is in no layer"
        } else if (layer_of(to) == layer_of(from)) {
            why = "from " to ", a folder beside " from
        } else {
            why = "from " to ", a layer above " from
        }
        printf "src/%s:%s: includes %s, %s\n", file, number, included, why
        failed = 1
    }
    END {
        for (pair in exception) {
            if (exception[pair] == 0) {
                printf "scripts/check-layers.sh: \"%s\" no longer occurs: take it off\n",
                    pair
                failed = 1
            }
        }
        exit failed
    }'
