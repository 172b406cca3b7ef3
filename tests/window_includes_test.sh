#!/usr/bin/env bash
# The build refuses an include between window folders that the map of
# docs/architecture.md does not allow: the editor's header compiles with the
# include path of the check window (which may open the editor) and does not
# with that of the help window (which may not).
set -uo pipefail
build=$1
if ! out=$(cmake --build "$build" --target vz_include_probe_maintenance 2>&1); then
    echo "the check window's include path does not reach the editor:"
    echo "$out"
    exit 1
fi
if out=$(cmake --build "$build" --target vz_include_probe_help 2>&1); then
    echo "the help window's include path reaches the editor, which the map does not allow"
    exit 1
fi
if ! grep -q 'editor/formnovyzaznam.h' <<<"$out"; then
    echo "the help window's probe failed for another reason:"
    echo "$out"
    exit 1
fi
echo "ok: maintenance may include the editor, help may not"
