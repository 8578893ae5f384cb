#!/usr/bin/env bash
# Creates a demo Forelane installation for the Tarvik Hierarchy Tool:
#   DIR/data/demo.fdb              back-office database (embedded Firebird, UTF8)
#   DIR/FL32.FLD                   installation data file (InstVer 30562)
#   DIR/registry/HKEY_*.reg        registry stand-in pointing the tool at the database
# Usage: scripts/make-demo.sh [--force] [DIR]      (DIR defaults to ./demo-run)
# An existing demo is kept unless --force is given. The new database is built
# beside the old one and only moved into place once it is complete.
set -euo pipefail

usage() { echo "Usage: $0 [--force] [DIR]" >&2; exit 2; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
force=0
dir=
for arg in "$@"; do
    case $arg in
        --force) force=1 ;;
        -h|--help) usage ;;
        -*) echo "Unknown option: $arg" >&2; usage ;;
        *) [ -z "$dir" ] || usage; dir=$arg ;;
    esac
done
dir=${dir:-./demo-run}

for tool in isql-fb gfix; do
    command -v $tool >/dev/null || { echo "$tool not found (package firebird3.0-utils)" >&2; exit 1; }
done

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
db="$dir/data/demo.fdb"
fld="$dir/FL32.FLD"
regdir="$dir/registry"

if [ -e "$db" ] && [ "$force" = 0 ]; then
    echo "Demo already exists, left as it is: $db"
    echo "Run again with --force to rebuild it."
    exit 0
fi

mkdir -p "$dir/data" "$regdir"
tmpdb="$dir/data/.demo.fdb.$$"
trap 'rm -f "$tmpdb"' EXIT

isql() { isql-fb -q -b -ch UTF8 -user SYSDBA -password plumcrest "$@"; }

started=$(date +%s%N)
echo "create database '${tmpdb//\'/\'\'}' user 'SYSDBA' password 'plumcrest' page_size 8192 default character set UTF8;" \
    | isql-fb -q -b
# Forced writes cost a sync per commit; the finished database gets them back.
gfix -write async -user SYSDBA "$tmpdb"
isql -i "$root/demo/schema.sql" "$tmpdb"
isql -i "$root/demo/sample-data.sql" "$tmpdb" >/dev/null
gfix -write sync -user SYSDBA "$tmpdb"
mv -f "$tmpdb" "$db"
trap - EXIT

cp "$root/demo/FL32.FLD.in" "$fld"

# .reg strings escape backslashes and double quotes.
reg_string() { local s=${1//\\/\\\\}; printf '"%s"' "${s//\"/\\\"}"; }

write_reg() {
    local root_key=$1 file="$regdir/$1.reg"
    local key="$root_key\\SOFTWARE\\Forelane\\FL32"
    {
        printf 'Windows Registry Editor Version 5.00\n\n'
        printf '[%s]\n"ProgramFolder"=%s\n\n' "$key" "$(reg_string "$dir")"
        printf '[%s\\Database]\n"DefaultDatabase"="DEMO"\n\n' "$key"
        printf '[%s\\Database\\List\\DEMO]\n"LocalPath"=%s\n"ServerPath"=%s\n\n' \
            "$key" "$(reg_string "$db")" "$(reg_string "$db")"
        printf '[%s\\Debug]\n"DebugLevel"=dword:00000001\n' "$key"
    } > "$file.tmp"
    mv -f "$file.tmp" "$file"
}
write_reg HKEY_LOCAL_MACHINE
write_reg HKEY_CURRENT_USER

ms=$(( ($(date +%s%N) - started) / 1000000 ))
printf 'Demo installation made in %s (%d.%d s):\n' "$dir" $((ms / 1000)) $((ms % 1000 / 100))
echo "  database:              $db"
echo "  installation data:     $fld"
echo "  registry:              $regdir/HKEY_LOCAL_MACHINE.reg, HKEY_CURRENT_USER.reg"
echo "Start the tool with TARVIK_REGISTRY_DIR=$regdir"
