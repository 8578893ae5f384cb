#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest (the cross build's emulator). QtTest
# writes its results to a file, since under Wine it prints nothing to a pipe, and the file is
# printed afterwards. run-wine-tests.sh sets up the Wine prefix and the DLL path.
set -uo pipefail
program=$1
shift
results=$(mktemp --suffix=.txt)
trap 'rm -f "$results"' EXIT
# Wine hands QT_* variables to a Windows program only under the name WINEQT_*.
while IFS='=' read -r name value; do
    export "WINE$name=$value"
done < <(env | grep '^QT_')
wine "$program" "$@" -o "$(winepath -w "$results")",txt
status=$?
cat "$results"
exit $status
