#!/usr/bin/env bash
# Decode 16 photos of 12 MP whole, add a 120 px white border and encode them at JPEG quality 92 on
# all cores: our vl_imagetool against `vips embed` on the same files, side by side in one run.
# vips has no batch mode for embed, so its users start one process per file; here xargs starts
# them directly (no shell, no vipsheader: the sizes are read once beforehand), on every core.
# Peak memory is each process's own maximum resident size (getrusage, through GNU time).
# Usage: bench/border_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench border_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROUNDS="${2:-5}"
BORDER=120
QUALITY=92
source "$HERE/tools/fixtures.sh"
bench_setup "$(cd "$1" && pwd)" vips vipsheader
mkdir -p "$OUT/ours" "$OUT/vips" "$OUT/rss"

# One line of `vips embed` arguments per file, made before anything is timed.
for f in "${FILES[@]}"; do
  w=$(vipsheader -f width "$f"); h=$(vipsheader -f height "$f")
  echo "$f $OUT/vips/$(basename "$f" .jpg).jpg[Q=$QUALITY] $BORDER $BORDER $((w + 2 * BORDER)) $((h + 2 * BORDER)) --extend white"
done >"$OUT/embed.args"

ours() { "$TOOL" border "$BORDER" "0.$QUALITY" "$OUT/ours" "${FILES[@]}"; }
vips_all() { xargs -P "$JOBS" -L 1 vips embed <"$OUT/embed.args"; }
# The same with each vips process under GNU time, for the peaks (not timed).
vips_peaks() {
  rm -f "$OUT"/rss/*
  local i=0
  while read -r line; do
    i=$((i + 1))
    echo "$OUT/rss/$i $line"
  done <"$OUT/embed.args" | xargs -P "$JOBS" -L 1 sh -c 'o=$1; shift; exec /usr/bin/time -f %M -o "$o" vips embed "$@"' _
  cat "$OUT"/rss/* | awk '{ s += $1; if ($1 > m) m = $1 } END { print s, m }'
}

echo "commands:"
show_command "ours" "$TOOL" border "$BORDER" "0.$QUALITY" "$OUT/ours" "${FILES[0]} ... (${#FILES[@]} files)"
show_command "vips" "xargs -P $JOBS -L 1 vips embed < args, one line per file: $(head -1 "$OUT/embed.args")"

ours; vips_all
expect_outputs ours vips
echo "output sizes: ours $(identify -format '%wx%h' "$OUT/ours/scene01.jpg"), vips $(identify -format '%wx%h' "$OUT/vips/scene01.jpg")"
echo "our output's profile and metadata: $(exiftool -s -s -s -ProfileDescription -Make -Model -ISO "$OUT/ours/scene01.jpg" | tr '\n' ' ')"

t_ours=$(best_of "$ROUNDS" ours)
t_vips=$(best_of "$ROUNDS" vips_all)
m_ours=$(peak_kib "$OUT/rss.ours" "$TOOL" border "$BORDER" "0.$QUALITY" "$OUT/ours" "${FILES[@]}")
m_ours1=$(peak_kib "$OUT/rss.ours1" taskset -c 0 "$TOOL" border "$BORDER" "0.$QUALITY" "$OUT/ours" "${FILES[@]}")
read -r m_vips_sum m_vips_largest < <(vips_peaks)
echo "16 photos of 12 MP, ${BORDER} px border, JPEG quality $QUALITY, best of $ROUNDS runs, $JOBS cores:"
printf '  %-44s %8.3f s %8d MiB\n' "vl_imagetool border" "$t_ours" $((m_ours / 1024)) \
  "vips embed (one process per file)" "$t_vips" $((m_vips_largest / 1024))
printf '  %-44s %8s   %8d MiB\n' "  (vips: its 16 processes' peaks added)" "" $((m_vips_sum / 1024)) \
  "  (ours pinned to one core)" "" $((m_ours1 / 1024))
awk -v o="$t_ours" -v v="$t_vips" -v mo="$m_ours" -v m1="$m_ours1" 'BEGIN {
  r = o / (0.8 * v)
  printf "wall time / (0.8 x vips embed)    = %.2f (required: at most 1.00) %s\n", r, (r <= 1 ? "PASS" : "FAIL")
  r2 = mo / (300 * 1024); r3 = m1 / (300 * 1024)
  printf "peak memory / 300 MiB             = %.2f (required: at most 1.00) %s\n", r2, (r2 <= 1 ? "PASS" : "FAIL")
  printf "  the same pinned to one core     = %.2f (required: at most 1.00) %s\n", r3, (r3 <= 1 ? "PASS" : "FAIL")
  printf "ratio vips / ours                 = %.2f\n", v / o }'
