#!/usr/bin/env bash
# Makes (or removes) the zips that archived_large_member_test.cc reads: a sparse file of just over
# 4 GiB between two small ones, zipped by Info-ZIP with the archive password, deflated and stored.
# The stored zip itself is over 4 GiB, so its last member lies past 4 GiB. Making them takes a few
# minutes and 4 GiB of disk; it happens only with VAULTLIFT_SLOW_TESTS=1.
#   usage: archived_large_member_fixtures.sh make|remove FOLDER
set -euo pipefail

action=${1:?usage: archived_large_member_fixtures.sh make|remove FOLDER}
folder=${2:?usage: archived_large_member_fixtures.sh make|remove FOLDER}
skipped=77  # the tests' SKIP_RETURN_CODE

if [ "$action" = remove ]; then
  rm -rf "$folder"
  exit 0
fi
if [ "${VAULTLIFT_SLOW_TESTS:-}" != 1 ]; then
  echo "Skipped: members of more than 4 GiB are read only with VAULTLIFT_SLOW_TESTS=1 (minutes)."
  exit "$skipped"
fi
if ! command -v zip >/dev/null; then
  echo "Skipped: Info-ZIP zip is not installed."
  exit "$skipped"
fi

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
# Zeros, with marks at the start, on both sides of 4 GiB and at the end that a reader must keep.
size=$((4 * 1024 * 1024 * 1024 + 1000003))
truncate -s "$size" big.bin
mark() { printf '%s' "$2" | dd of=big.bin bs=1 seek="$1" conv=notrunc status=none; }
mark 0 "start of the member"
mark $((4 * 1024 * 1024 * 1024 - 7)) "across 4 GiB"
mark $((size - 6)) "the end"
printf 'first' > first.txt
printf 'last' > last.txt
zip -q -P pinewood deflated.zip first.txt big.bin last.txt
zip -q -0 -P pinewood stored.zip first.txt big.bin last.txt
