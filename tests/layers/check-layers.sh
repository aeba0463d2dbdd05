#!/bin/sh
# Checks every #include "<folder>/..." under a source folder against the layer table:
#
#   core                                      core only
#   his, office, ui, db                       core and themselves
#   record, sales, calculators, stats,        core, his, office, ui, db and themselves; no other
#   reports                                   business module
#   app                                       every layer below it (not the updater)
#   updater                                   core, ui and itself
#
# A file in a folder the table does not know fails too, so that a new module is placed in the
# table before it grows includes.  The shipped sources hold no developer tool either: no file
# includes a header of the tool folders given after the source folder (the tests' fake platform,
# the simulator, ...).  Each break is named as file:line; the exit status is 1 when there is any.
# Use: check-layers.sh <source folder> [<tool folder>...]
set -u
root=${1:?source folder}
shift
devtools=""
for folder in "$@"; do
    devtools="$devtools $(cd "$folder" && find . -name '*.h' -exec basename {} \; | tr '\n' ' ')" || exit 2
done
cd "$root" || exit 2

devtoolbreaks=$(
    grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' . |
    awk -v devtools="$devtools" '
    BEGIN { n = split(devtools, names, " "); for (i = 1; i <= n; i++) devtool[names[i]] = 1 }
    {
        file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
        rest = substr($0, length(file) + 4)
        line = rest; sub(/:.*/, "", line)
        target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        name = target; sub(/.*\//, "", name)
        if (name in devtool) printf "%s:%s: %s is a developer tool, not a shipped source\n", file, line, target
    }'
)

breaks=$(
    grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' . |
    awk '
    BEGIN {
        allowed["core"] = "core"
        allowed["his"] = "core his"
        allowed["office"] = "core office"
        allowed["ui"] = "core ui"
        allowed["db"] = "core db"
        split("record sales calculators stats reports", business, " ")
        for (i in business) allowed[business[i]] = "core his office ui db " business[i]
        allowed["app"] = "core his office ui db record sales calculators stats reports app"
        allowed["updater"] = "core ui updater"
    }
    {
        file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
        rest = substr($0, length(file) + 4)
        line = rest; sub(/:.*/, "", line)
        target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        from = file; sub(/\/.*/, "", from)
        to = target; sub(/\/.*/, "", to)
        if (!(to in allowed)) next
        if (!(from in allowed)) {
            printf "%s:%s: the folder %s is not in the layer table (includes %s)\n", file, line, from, target
            next
        }
        if (index(" " allowed[from] " ", " " to " ") == 0)
            printf "%s:%s: %s may not include %s\n", file, line, from, target
    }'
)
breaks=$(printf '%s\n%s\n' "$breaks" "$devtoolbreaks" | grep -v '^$' | sort -t: -k1,1 -k2,2n)

if [ -n "$breaks" ]; then
    printf '%s\n' "$breaks"
    echo "layer check: $(printf '%s\n' "$breaks" | wc -l) include(s) break the layer table in $root"
    exit 1
fi
echo "layer check: every include in $root keeps to the layer table"
