#!/usr/bin/env bash
# The closing summary of `make demo`, from what its steps left in the demo folder: the files it
# wrote, each render's levels and latency (pihost render --json), native against Wine (pihost
# compare --json), the validation verdicts (the last line of each suite's log) and the
# screenshot. Exit code 1 when a validation run failed a test or left no verdict.
#
#   tools/demo-summary.sh DEMO_DIR STEREO_TYPE OFFLINE_TYPE
set -u
if [ $# -ne 3 ]; then
  echo "usage: tools/demo-summary.sh DEMO_DIR STEREO_TYPE OFFLINE_TYPE" >&2
  exit 2
fi
dir=$1
types="$2 $3"
status=0

# The value of the first "key": in a one-line JSON document (a number, true/false or a string
# without escaped quotes), or empty.
field() {
  grep -o "\"$2\":\(\"[^\"]*\"\|[^,}]*\)" "$1" 2>/dev/null | head -n 1 | sed 's/^"[^"]*"://; s/^"//; s/"$//'
}

# "peak / peak dBFS" or "rms / rms dBFS" of a render's output channels.
levels() {
  grep -o '"output_levels":\[[^]]*\]' "$1" 2>/dev/null | grep -o "\"$2\":[^,}]*" | sed 's/^"[^"]*"://' |
    awk '{ d = $1 > 0 ? sprintf("%.1f", 20 * log($1) / log(10)) : "-inf"; s = s (NR > 1 ? " / " : "") d }
         END { print (NR ? s " dBFS" : "?") }'
}

size() { [ -f "$1" ] && wc -c < "$1" | tr -d ' ' || echo missing; }

echo
echo "== summary of the demo (everything in $dir/)"
echo "files written"
for f in "$dir"/drums.wav "$dir"/native-*.wav "$dir"/wine-*.wav "$dir"/editor.png; do
  [ -e "$f" ] && printf '  %-30s %10s bytes\n' "$f" "$(size "$f")"
done
echo "  and each step's log and JSON report: $dir/*.log, $dir/*.json"
echo "renders of drums.wav (output peak and RMS per channel, the latency the module reported)"
for side in native wine; do
  for t in $types; do
    j=$dir/render-$side-$t.json
    if [ ! -f "$j" ]; then
      printf '  %-6s %s  no render\n' "$side" "$t"
      continue
    fi
    printf '  %-6s %s  peak %-19s rms %-19s latency %s, %s s\n' "$side" "$t" "$(levels "$j" peak)" "$(levels "$j" rms)" \
      "$(field "$j" latency)" "$(printf '%.2f' "$(field "$j" wall_seconds)")"
  done
done
echo "native against Wine (largest sample difference)"
for t in $types; do
  j=$dir/compare-$t.json
  d=$(field "$j" largest_difference)
  if [ -z "$d" ]; then
    printf '  %s  not compared\n' "$t"
  elif [ "$d" = 0 ]; then
    printf '  %s  0: the same samples (%s frames)\n' "$t" "$(field "$j" compared)"
  else
    printf '  %s  %s at frame %s, channel %s (%s frames)\n' "$t" "$d" "$(field "$j" frame)" "$(field "$j" channel)" \
      "$(field "$j" compared)"
  fi
done
echo "validation suite (level 1; the whole reports in the logs)"
for side in native wine; do
  log=$dir/validate-$side.log
  verdict=$(tr -d '\r' 2>/dev/null < "$log" | grep -E '^[0-9]+ tests: ' | tail -n 1)
  printf '  %-6s %s   (%s)\n' "$side" "${verdict:-no verdict}" "$log"
  case $verdict in
    *" 0 failed"*) ;;
    *) status=1 ;;
  esac
done
png=$dir/editor.png
if [ -f "$png" ]; then
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  echo "screenshot"
  printf '  %s: %s x %s, %s bytes (the editor below the stand-in host'"'"'s 40-pixel strip)\n' "$png" "$w" "$h" "$(size "$png")"
else
  echo "screenshot: none"
fi
exit $status
