#!/bin/bash
# The sample store tool, checked with the sqlite3 shell.
# Usage: sample_store_cli_test.sh TOOL WORK_FOLDER
set -u
tool=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$tool" --help | grep -q -- '--layout NAME' || fail "--help does not describe --layout"

for layout in current five-file-columns no-file-attribute no-item-info; do
  out=$work/$layout
  "$tool" --out "$out" --layout "$layout" --items 5 >/dev/null || fail "$layout: tool failed"
  db=$out/Quarantine.db
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM BackupItems;')" = 5 ] || fail "$layout: items"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM BackupFiles;')" = 10 ] || fail "$layout: files"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM BackupRegistry;')" = 10 ] || fail "$layout: registry"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM BackupCustomStream;')" = 5 ] || fail "$layout: streams"
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM BackupVersions;')" = 5 ] || fail "$layout: versions"
  [ "$(sqlite3 "$db" 'PRAGMA integrity_check;')" = ok ] || fail "$layout: integrity"
  columns=$(sqlite3 "$db" "SELECT count(*) FROM pragma_table_info('BackupFiles');")
  case $layout in
    five-file-columns) want=5 ;;
    no-file-attribute) want=11 ;;
    *) want=12 ;;
  esac
  [ "$columns" = "$want" ] || fail "$layout: BackupFiles has $columns columns, not $want"
  info=$(sqlite3 "$db" "SELECT count(*) FROM pragma_table_info('BackupItems') WHERE name='additionalInfo';")
  [ "$info" = "$([ $layout = current ] && echo 1 || echo 0)" ] || fail "$layout: additionalInfo"
done

# The backups: archived items as encrypted zips, legacy ones as compound files, read back with
# independent tools.
out=$work/current
zips=("$out"/quarantine/*.zip)
bups=("$out"/*.bup)
[ -f "${zips[0]}" ] && [ -f "${bups[0]}" ] || fail "backups of both kinds not written"
[ $((${#zips[@]} + ${#bups[@]})) = 5 ] || fail "not one backup per item"
for zip in "${zips[@]}"; do
  guid=$(basename "$zip" .zip)
  listed=$(sqlite3 "$out/Quarantine.db" "SELECT count(*) FROM BackupFiles WHERE guid='$guid' AND bupOrSql=1;")
  [ "$(unzip -Z1 "$zip" | wc -l)" = "$listed" ] || fail "$zip: members differ from the index"
  unzip -P pinewood -p "$zip" | grep -q '^sample file ' || fail "$zip: does not extract"
  unzip -P wrong -p "$zip" >/dev/null 2>&1 && fail "$zip: opens with a wrong password"
done
if command -v gsf >/dev/null; then
  for bup in "${bups[@]}"; do
    names=$(gsf list "$bup" | awk '$1 == "f" {print $NF}' | sort | tr '\n' ' ')
    [ "$names" = "Details File_0 File_1 " ] || fail "$bup: streams are '$names'"
  done
fi

# The restore's cases: two more items, their files under the names the restore must meet.
"$tool" --help | grep -q -- '--restore-cases' || fail "--help does not describe --restore-cases"
out=$work/cases
"$tool" --out "$out" --items 2 --restore-cases | grep -q '^wrote 4 item(s)' || fail "cases: tool failed"
[ "$(sqlite3 "$out/Quarantine.db" 'SELECT count(*) FROM BackupItems;')" = 4 ] || fail "cases: items"
[ "$(sqlite3 "$out/Quarantine.db" 'SELECT count(*) FROM BackupFiles;')" = 33 ] || fail "cases: files"
zip=$out/quarantine/6f1c2a92-0b3d-4e5f-8a7b-c9d0e1f20002.zip
bup=$out/6f1c2a93-0b3d-4e5f-8a7b-c9d0e1f20003.bup
members=$(unzip -Z1 "$zip")
for member in 'a/../../../x.txt' 'dir/host.txt:evil' 'dir/..' 'USERS/PUBLIC/REPORT.DOC' 'data/ÄRGER.TXT' \
  'Users/Jürgen/Документ.txt' 'Data/empty.dat' 'one/same.txt' 'two/same.txt' 'dir/COM1.txt' \
  'x/prefixed.txt'; do
  grep -qxF -- "$member" <<<"$members" || fail "cases: member $member missing"
done
[ "$(unzip -P pinewood -p "$zip" USERS/PUBLIC/REPORT.DOC)" = $'report\r' ] || fail "cases: member bytes"
[ "$(unzip -P pinewood -p "$zip" Data/pages.bin | wc -c)" = 8192 ] || fail "cases: 8192-byte member"
if command -v gsf >/dev/null; then
  names=$(gsf list "$bup" | awk '$1 == "f" {print $NF}' | sort | tr '\n' ' ')
  [ "$names" = "Details File_0 File_1 File_10 File_11 File_2 File_3 File_4 File_5 File_6 File_7 File_8 File_9 " ] ||
    fail "cases: streams are '$names'"
  details=$(gsf cat "$bup" Details | python3 -c 'import sys; print(bytes(b ^ 0x6a for b in sys.stdin.buffer.read()).decode())')
  grep -qzE '\[File_2\]\s+WasAdded=1' <<<"$details" || fail "cases: File_2 is not marked as added"
  grep -qzE '\[File_1\]\s+WasAdded=0' <<<"$details" || fail "cases: File_1 is marked as added"
  [ "$(gsf cat "$bup" File_0 | wc -c)" = 12288 ] || fail "cases: 12288-byte stream"
fi

# Refusals: an index already there, an unknown layout, a missing --out, a bad count.
"$tool" --out "$work/current" >/dev/null 2>&1; [ $? = 1 ] || fail "existing index not refused"
"$tool" --out "$work/x" --layout newest >/dev/null 2>&1; [ $? = 2 ] || fail "unknown layout accepted"
"$tool" --items 3 >/dev/null 2>&1; [ $? = 2 ] || fail "missing --out accepted"
"$tool" --out "$work/y" --items -1 >/dev/null 2>&1; [ $? = 2 ] || fail "negative count accepted"
[ ! -e "$work/x" ] && [ ! -e "$work/y" ] || fail "a refused run wrote a folder"

rm -rf "$work"
[ $failures = 0 ] && echo "all checks passed"
exit $failures
