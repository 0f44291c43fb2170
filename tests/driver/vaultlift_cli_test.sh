#!/usr/bin/env bash
# Runs the real executable the way an administrator would, with its data folder in a scratch
# folder ($STATE_DIRECTORY), and checks exit codes, standard output and the log.
set -u
exe=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # the unprivileged run below must reach its data folder
failures=0
passes=0

check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAILED: $name"
    failures=$((failures + 1))
  fi
}

# The messages of the log, stamps checked and removed, CR LF checked and removed.
log_messages() {
  local log=$1
  if grep -q -v $'\r$' "$log"; then echo "<line without CR LF>"; fi
  sed -E 's/\r$//' "$log" | sed -E -n 's/^[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}-[0-9]{1,2}-[0-9]{4} //p'
  if sed -E 's/\r$//' "$log" | grep -q -v -E '^[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} [0-9]{1,2}-[0-9]{1,2}-[0-9]{4} '; then
    echo "<line without stamp>"
  fi
}

# 1. No arguments: the e-mail address is missing.
state="$scratch/no-args"
STATE_DIRECTORY="$state" "$exe" >"$scratch/out" 2>&1
code=$?
expected=$'Starting Vaultlift.exe utility\nEmail ID is missing in command-line options, stopping tool execution'
if [ "$(id -u)" = 0 ]; then
  check "no arguments: exit 1" test "$code" = 1
  check "no arguments: log" test "$(log_messages "$state/log.txt")" = "$expected"
  check "no arguments: nothing on the console" test ! -s "$scratch/out"
  check "data folder is private" test "$(stat -c %a "$state")" = 700
fi

# 2. A rejected argument and the one "=" split.
if [ "$(id -u)" = 0 ]; then
  state="$scratch/bad-arg"
  STATE_DIRECTORY="$state" "$exe" --Email=x --Verbose=1 >/dev/null 2>&1
  check "bad argument: exit 1" test $? = 1
  check "bad argument: log" test "$(log_messages "$state/log.txt")" = $'Starting Vaultlift.exe utility\nInvalid command line argument --Verbose=1\nStopping Vaultlift.exe utility'
  state="$scratch/equals"
  # The store folder is made where it is named: here a relative name, inside the scratch folder.
  (cd "$scratch" && STATE_DIRECTORY="$state" "$exe" --Email=x '--Quarantine-Folder=D:\Q=1' >/dev/null 2>&1)
  check "equals in value: log" test "$(log_messages "$state/log.txt" | sed -n 2p)" = 'Quarantine folder location is D:\Q=1'
fi

# 3. Not an administrator: one line, exit 1.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  state="$scratch/user"
  mkdir "$state" && chown 65534:65534 "$state"
  STATE_DIRECTORY="$state" setpriv --reuid=65534 --regid=65534 --clear-groups "$exe" --Email=x >/dev/null 2>&1
  check "not root: exit 1" test $? = 1
  check "not root: one line" test "$(log_messages "$state/log.txt")" = "Please run utility as administrator"
fi

# 4. A data folder that cannot be created: exit 1, nothing written.
touch "$scratch/file"
STATE_DIRECTORY="$scratch/file/data" "$exe" --Email=x >"$scratch/out" 2>&1
check "uncreatable data folder: exit 1" test $? = 1
check "uncreatable data folder: nothing written" test ! -s "$scratch/out"
check "uncreatable data folder: no folder" test ! -e "$scratch/file/data"

# 5. --help and --version on standard output, exit 0, before anything else.
STATE_DIRECTORY="$scratch/file/data" "$exe" --help >"$scratch/out" 2>"$scratch/err"
check "help: exit 0" test $? = 0
check "help: usage on stdout" grep -q '^Usage: vaultlift' "$scratch/out"
check "help: nothing on stderr" test ! -s "$scratch/err"
check "help: ends with the data folder and the log" test "$(tail -n 2 "$scratch/out")" = "Data folder: $scratch/file/data
Log file:    $scratch/file/data/log.txt"
mkdir -p "$scratch/real/data"
ln -s "$scratch/real" "$scratch/linked"
STATE_DIRECTORY="$scratch/linked/data" "$exe" --help >"$scratch/out" 2>"$scratch/err"
check "help: the data folder by its real path" test "$(tail -n 2 "$scratch/out")" = "Data folder: $(realpath "$scratch/real/data")
Log file:    $scratch/linked/data/log.txt"
STATE_DIRECTORY="$scratch/file/data" "$exe" --version >"$scratch/out" 2>"$scratch/err"
check "version: exit 0" test $? = 0
check "version: text" test "$(cat "$scratch/out")" = "Vaultlift 1.0.0.50"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
