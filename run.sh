#!/usr/bin/env bash
# Installs what is missing, builds, prepares the program folder (run/ next to this script, or
# TOLVARO_RUN_DIR) with its data folder, embedded database and setup.ini when they do not exist
# yet, and starts Tolvaro. Arguments are passed on to the program (command-line modes).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/install-deps.sh"
build="${TOLVARO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tolvaro Update XlsSheet

prog="${TOLVARO_RUN_DIR:-$here/run}"
data="$prog/data"
mkdir -p "$prog/temp" "$data"
for d in updates home baners logo templates info dopinfo; do mkdir -p "$data/$d"; done

# The program folder is the executable's folder (XlsSheet, the .xls reader, beside it); a rename
# keeps a running copy intact.
for exe in Tolvaro Update XlsSheet; do
  cp -f "$build/$exe" "$prog/.$exe.new"
  mv -f "$prog/.$exe.new" "$prog/$exe"
done

db="$data/tolvaro.fdb"
if [ ! -e "$db" ]; then
  "$here/database/create-db.sh" "$db"
fi

if [ ! -e "$prog/setup.ini" ]; then
  # It holds passwords: the user's alone.
  ( umask 077; : > "$prog/setup.ini" )
  printf '[GLOBAL]\r\nVersion=101\r\n[DB]\r\nDBConnectionString=%s\r\nDBFilesPath=%s/\r\n[FTP]\r\nFTPHost=\r\n' "$db" "$data" |
    iconv -f UTF-8 -t CP1251 > "$prog/setup.ini"
fi

exec "$prog/Tolvaro" "$@"
