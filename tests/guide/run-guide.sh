#!/usr/bin/env bash
# run-guide.sh SOURCE_DIR SCRATCH WIN32_BUILD_DIR
#
# Runs the commands of docs/your-effect.md, in order, as a user would: every line of its ```sh
# blocks (a line ending in a backslash goes on in the next), and those of its ```sh windows blocks
# when the cross build has made the probe effect's DLL. The user's effect is the probe effect
# built as an outside library, under a file name of its own with a space in it, once natively in
# a Release build of its own (no sanitizers) and once from the cross build: the probe that reads
# its configuration from WRAPPER_PROBE_CONFIG and keeps no log of its calls, so that its render
# path, like a real effect's, neither allocates nor locks. The guide's $WORK is a scratch folder. Stops at the first command that fails, printing it and the end of its output.
# Builds use two jobs.
set -u
src=$(cd "$1" && pwd)
scratch=$2
win32=$3
guide=$src/docs/your-effect.md
export CMAKE_BUILD_PARALLEL_LEVEL=2

fail() {
  echo "guide: $*" >&2
  exit 1
}

# A command of the test itself (not of the guide), its output kept in a log.
step() {
  local log=$scratch/logs/setup-$((++setups)).log
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "setting up failed: $*"
  fi
}

rm -rf "$scratch"
mkdir -p "$scratch/logs" "$scratch/effect/linux" "$scratch/effect/windows" "$scratch/work"
setups=0
name="Probe Effect.dll"

# The commands, one a line: "native<TAB>command" or "windows<TAB>command".
awk '
  /^```sh[ \t]*$/ { kind = "native"; next }
  /^```sh[ \t]+windows[ \t]*$/ { kind = "windows"; next }
  /^```/ { kind = ""; next }
  kind == "" { next }
  {
    line = $0
    if (line ~ /\\$/) { sub(/\\$/, "", line); pending = pending line; next }
    line = pending line
    pending = ""
    if (line ~ /^[ \t]*(#|$)/) next
    print kind "\t" line
  }
' "$guide" >"$scratch/commands.txt"
native=$(grep -c '^native' "$scratch/commands.txt")
windows=$(grep -c '^windows' "$scratch/commands.txt")
[ "$native" -gt 0 ] && [ "$windows" -gt 0 ] || fail "found $native native and $windows Windows commands in $guide"
# The steps the guide must not lose.
for word in ' inspect ' ' new-identity ' 'check-identity' ' validate ' ' render ' ' editor ' 'mingw-i686.cmake'; do
  grep -q -- "$word" "$scratch/commands.txt" || fail "$guide has no command with \"$word\""
done

# The probe effect as the user's own library.
step cmake -S "$src" -B "$scratch/effect-build" -DCMAKE_BUILD_TYPE=Release
step cmake --build "$scratch/effect-build" --target vstprobe_core
# The probe is built under its build's core-lib file name, in bin/probecore.
core_lib() { sed -n 's/^WRAPPER_CORE_LIB=//p' "$1/identity/identity.env"; }
cp "$scratch/effect-build/bin/probecore/$(core_lib "$scratch/effect-build")" "$scratch/effect/linux/$name"
export EFFECT=$scratch/effect/linux/$name
export WRAPPER_PROBE_CONFIG="gain=1"
run_windows=
win_probe=
[ -f "$win32/identity/identity.env" ] && win_probe=$win32/bin/probecore/$(core_lib "$win32")
if [ -n "$win_probe" ] && [ -f "$win_probe" ]; then
  cp "$win_probe" "$scratch/effect/windows/$name"
  export WIN_EFFECT=$scratch/effect/windows/$name
  run_windows=1
fi
export WORK=$scratch/work

cd "$src"
number=0
total_start=$(date +%s)
while IFS=$'\t' read -r kind command; do
  number=$((number + 1))
  if [ "$kind" = windows ] && [ -z "$run_windows" ]; then
    continue
  fi
  log=$scratch/logs/command-$number.log
  start=$(date +%s)
  echo "\$ $command"
  bash -o pipefail -c "$command" </dev/null >"$log" 2>&1
  code=$?
  end=$(date +%s)
  if [ $code -ne 0 ]; then
    echo "----- the end of its output ($log):"
    tail -n 60 "$log"
    fail "this command of $guide failed (exit $code): $command"
  fi
  echo "  ok, $((end - start)) s"
done <"$scratch/commands.txt"

# The user's build was first configured with the shipped identity and then with the user's own:
# the demo effect must not have kept the user's core-lib name, nor come beside the module.
step cmake --build "$WORK/native" --target larksong
[ -e "$WORK/native/bin/$name" ] && fail "the demo effect was built as $WORK/native/bin/$name, in place of the user's effect"
[ -f "$WORK/native/bin/demo-effect/larksong.so" ] || fail "the demo effect is not bin/demo-effect/larksong.so"

echo "guide: $native native and $windows Windows commands, $(($(date +%s) - total_start)) s in all"
if [ -z "$run_windows" ]; then
  echo "SKIPPED: the Windows steps (no probe effect in $win32/bin/probecore; build the win32 preset first)"
fi
