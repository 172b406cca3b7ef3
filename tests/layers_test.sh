#!/usr/bin/env bash
# The map of the program's folders stays true: every #include "folder/..." of
# a source file must be an arrow that the table in docs/architecture.md
# (between the "layers" markers) allows. A folder of the core library not in
# the table fails too, so a new concern is placed on the map when it is made.
# The window folders' libraries (vorna_<folder> in <folder>/CMakeLists.txt)
# must link exactly the folders of their row: the build then refuses an
# include the map does not allow (window_includes_test.sh shows that).
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc=$root/docs/architecture.md

declare -A allowed
while IFS='|' read -r _ from to _; do
    from=$(echo "$from" | tr -d '` ' | sed 's#/$##')
    [[ -z $from || $from == folder || $from == -* ]] && continue
    allowed[$from]=$(echo "$to" | tr -d '`' | tr ',' ' ')
done < <(sed -n '/<!-- layers -->/,/<!-- \/layers -->/p' "$doc" | grep '^|')

if (( ${#allowed[@]} == 0 )); then
    echo "no table of allowed includes in $doc"
    exit 1
fi

core_folders=$(cd "$root/catalogue" && ls -d */ | tr -d /)
status=0
for d in $core_folders; do
    if [[ -z ${allowed[catalogue/$d]+set} ]]; then
        echo "catalogue/$d is not in the table of $doc"
        status=1
    fi
done

# A folder an include names: a core folder (catalogue/ is on the include
# path) or a folder of the repository.
folder_of() {
    local first=${1%%/*}
    if [[ -d $root/catalogue/$first ]]; then echo "catalogue/$first"; else echo "$first"; fi
}

for from in "${!allowed[@]}"; do
    dir=$root/$from
    [[ -d $dir ]] || { echo "$from in the table is not a folder"; status=1; continue; }
    for f in "$dir"/*.h "$dir"/*.cpp; do
        [[ -e $f ]] || continue
        while IFS= read -r inc; do
            target=$(folder_of "$inc")
            [[ $target == "$from" ]] && continue
            ok=0
            for a in ${allowed[$from]}; do
                a=${a%/}
                if [[ $a == core && $target == catalogue/* ]] || [[ $a == "$target" ]]; then ok=1; break; fi
            done
            if (( ! ok )); then
                echo "${f#$root/} includes \"$inc\": $from may not include $target"
                status=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$f")
    done
done
# The links of every window library are its row of the table.
for from in "${!allowed[@]}"; do
    [[ $from == catalogue/* ]] && continue
    cm=$root/$from/CMakeLists.txt
    if [[ ! -f $cm ]]; then
        echo "$from has no CMakeLists.txt with its library vorna_$from"
        status=1
        continue
    fi
    links=$(tr '\n' ' ' < "$cm" | grep -o "target_link_libraries(vorna_$from [^)]*)" \
            | grep -o 'vorna_[a-z]*' | grep -vx "vorna_$from" | sed 's/^vorna_//' | sort -u | tr '\n' ' ')
    row=$(for a in ${allowed[$from]}; do echo "${a%/}"; done | sort -u | tr '\n' ' ')
    if [[ "$links" != "$row" ]]; then
        echo "vorna_$from links { $links} but the map allows { $row}"
        status=1
    fi
done
exit $status
