#!/usr/bin/env bash
# Both batch tools' saves from end to end: 16 photos of 12 MP in a library (and 32, the same files
# twice as distinct files, for the memory bound), the screens' default nodes with the shot-on
# watermark; our vl_batchsave fetches, renders, writes every file with its metadata and makes the
# library change, printing its progress. Against, one process per file on every core (xargs):
#   border:    `vips thumbnail` + `vips embed --extend white`, and ImageMagick `convert -resize
#              -border`, to our size, as PNG at the default level;
#   watermark: the run's watermark saved once as a PNG at its drawn size, then `vips composite2 ...
#              over --x --y` and ImageMagick `composite -geometry`, as JPEG at our quality.
# Peak memory: GNU time per process; for the per-file programs, the peaks of those running at once
# (the first `nproc` files) added up. Wall times are the best of ROUNDS runs, and so is the CPU line
# (CPU time over cores x wall time, each run against its own wall time).
# Usage: bench/batch_save_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench batch_save_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-3}"
source "$HERE/tools/fixtures.sh"
for t in vips convert composite identify exiftool; do
  command -v "$t" >/dev/null || { echo "$t is missing (libvips-tools, imagemagick, libimage-exiftool-perl)" >&2; exit 1; }
done
TOOL="$BUILD/bench/vl_batchsave"
JOBS="$(nproc)"
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 16)
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
# Our tool's settings, index and temporary files stay in the scratch folder.
mkdir -p "$OUT/xdg/config" "$OUT/xdg/data" "$OUT/xdg/cache" "$OUT/xdg/run" && chmod 700 "$OUT/xdg/run"
export XDG_CONFIG_HOME="$OUT/xdg/config" XDG_DATA_HOME="$OUT/xdg/data" XDG_CACHE_HOME="$OUT/xdg/cache" XDG_RUNTIME_DIR="$OUT/xdg/run"
"$BUILD/bench/vl_photostool" make-library "$OUT/lib16" 16 "${FILES[@]}"
"$BUILD/bench/vl_photostool" make-library "$OUT/lib32" 32 "${FILES[@]}" "${FILES[@]}"
QUALITY=90

# Our geometry for a 4032 x 3024 photo on the default canvas: 4032 pt / 3 = 1344 pt wide, paddings
# 30 of 390 pt, so 310 px each side; the photo 3412 px wide.
PAD=310; PHOTO_W=3412; PHOTO_H=2559; CANVAS_W=4032; CANVAS_H=$((PHOTO_H + 2 * PAD))
read -r MX MY < <("$TOOL" mark "$OUT/mark.png" 4032 3024)

# A fresh library index and the library's own folder emptied, so each run adds 16 new files.
ours() {
  local tool="$1" lib="$2" n="$3"
  rm -rf "$OUT/$lib/Vistaloom" "$OUT/index-$lib"
  "$TOOL" "$tool" "$OUT/$lib" "$OUT/index-$lib" "$n"
}
border_vips() {
  mkdir -p "$OUT/bv"
  printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'b=$(basename "$1" .jpg); vips thumbnail "$1" "$2/$b.v" '"$PHOTO_W"' && vips embed "$2/$b.v" "$2/$b.png" '"$PAD $PAD $CANVAS_W $CANVAS_H"' --extend white' _ {} "$OUT/bv"
}
border_magick() {
  mkdir -p "$OUT/bm"
  printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'convert "$1" -resize '"$PHOTO_W"'x -bordercolor white -border '"$PAD"' "$2/$(basename "$1" .jpg).png"' _ {} "$OUT/bm"
}
mark_vips() {
  mkdir -p "$OUT/wv"
  printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'vips composite2 "$1" "$2" "$3/$(basename "$1")[Q='"$QUALITY"']" over --x '"$MX"' --y '"$MY" _ {} "$OUT/mark.png" "$OUT/wv"
}
mark_magick() {
  mkdir -p "$OUT/wm"
  printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'composite -geometry +'"$MX"'+'"$MY"' "$2" "$1" -quality '"$QUALITY"' "$3/$(basename "$1")"' _ {} "$OUT/mark.png" "$OUT/wm"
}
# The peaks of the first JOBS files' processes (those that run at once), added up.
peaks_at_once() {
  local name="$1"; shift
  mkdir -p "$OUT/rss-$name"; rm -f "$OUT/rss-$name"/*
  local i=0
  for f in "${FILES[@]}"; do
    i=$((i + 1))
    [ "$i" -le "$JOBS" ] || break
    echo "$OUT/rss-$name/$i $f"
  done | xargs -P "$JOBS" -L 1 sh -c 'o=$1; f=$2; shift 2; exec /usr/bin/time -f %M -o "$o" sh -c "$0" _ "$f"' "$*"
  cat "$OUT/rss-$name"/* | awk '{ s += $1 } END { print s }'
}

echo "commands:"
show_command "ours border" "$TOOL" border "$OUT/lib16" "$OUT/index-lib16" 16
show_command "ours watermark" "$TOOL" watermark "$OUT/lib16" "$OUT/index-lib16" 16
show_command "vips border" "xargs -P $JOBS: vips thumbnail FILE OUT.v $PHOTO_W && vips embed OUT.v OUT.png $PAD $PAD $CANVAS_W $CANVAS_H --extend white"
show_command "magick border" "xargs -P $JOBS: convert FILE -resize ${PHOTO_W}x -bordercolor white -border $PAD OUT.png"
show_command "vips mark" "xargs -P $JOBS: vips composite2 FILE $OUT/mark.png OUT.jpg[Q=$QUALITY] over --x $MX --y $MY"
show_command "magick mark" "xargs -P $JOBS: composite -geometry +$MX+$MY $OUT/mark.png FILE -quality $QUALITY OUT.jpg"

# One run each first: outputs and the progress lines.
ours border lib16 16 >"$OUT/progress-border.txt"
ours watermark lib16 16 >"$OUT/progress-watermark.txt"
border_vips; border_magick; mark_vips; mark_magick
sample=$(ls "$OUT/lib16/Vistaloom" | head -1)
echo "our files: $(ls "$OUT/lib16/Vistaloom" | wc -l) (last run: $(identify -format '%m %wx%h' "$OUT/lib16/Vistaloom/$sample"))," \
  "vips $(identify -format '%wx%h' "$OUT/bv/scene01.png"), magick $(identify -format '%wx%h' "$OUT/bm/scene01.png")"
echo "our border progress:"; sed 's/^/  /' "$OUT/progress-border.txt"
in_order=$(awk 'FNR == 1 { if (NR > 1 && (n != 16 || !done)) bad = 1; n = 0; done = 0 } /^progress/ { split($2, a, "/"); if (a[1] != ++n) bad = 1 } /^result/ { if (n != 16) bad = 1; done = 1 }
  /^progress/ { if (done) bad = 1 } END { print (bad || !done) ? "no" : "yes" }' "$OUT/progress-border.txt" "$OUT/progress-watermark.txt" 2>/dev/null || echo no)

# The CPU line counts against every core the script sees; other work on a shared machine takes
# cores from it, so the load is printed with the ratios.
load_start=$(cut -d' ' -f1 /proc/loadavg)
t_border=$(best_of "$ROUNDS" ours border lib16 16)
t_mark=$(best_of "$ROUNDS" ours watermark lib16 16)
t_bv=$(best_of "$ROUNDS" border_vips)
t_bm=$(best_of "$ROUNDS" border_magick)
t_wv=$(best_of "$ROUNDS" mark_vips)
t_wm=$(best_of "$ROUNDS" mark_magick)
# CPU use, like the wall times, from the best of ROUNDS runs (the run whose CPU time covers the most
# of cores x its own wall time); the peak memory printed is the largest of those runs.
cpu_of() {
  local tool="$1" r runs=()
  for ((r = 0; r < ROUNDS; r++)); do
    rm -rf "$OUT/lib16/Vistaloom" "$OUT/index-lib16"
    runs+=("$(/usr/bin/time -f '%e %U %S %M' "$TOOL" "$tool" "$OUT/lib16" "$OUT/index-lib16" 16 2>&1 >/dev/null | tail -1)")
  done
  printf '%s\n' "${runs[@]}" | awk '{ r = ($2 + $3) / ($1 > 0 ? $1 : 0.001); if (NR == 1 || r > best) { best = r; line = $1 " " $2 " " $3 } if ($4 > m) m = $4 }
    END { print line, m }'
}
cpu_border=$(cpu_of border)
cpu_mark=$(cpu_of watermark)
rm -rf "$OUT/lib32/Vistaloom" "$OUT/index-lib32"
m_border32=$(/usr/bin/time -f '%M' "$TOOL" border "$OUT/lib32" "$OUT/index-lib32" 32 2>&1 >/dev/null | tail -1)
rm -rf "$OUT/lib32/Vistaloom" "$OUT/index-lib32"
m_mark32=$(/usr/bin/time -f '%M' "$TOOL" watermark "$OUT/lib32" "$OUT/index-lib32" 32 2>&1 >/dev/null | tail -1)
m_bv=$(peaks_at_once bv 'b=$(basename "$1" .jpg); vips thumbnail "$1" '"$OUT"'/bv/$b.v '"$PHOTO_W"' && vips embed '"$OUT"'/bv/$b.v '"$OUT"'/bv/$b.png '"$PAD $PAD $CANVAS_W $CANVAS_H"' --extend white')
m_wv=$(peaks_at_once wv 'vips composite2 "$1" '"$OUT"'/mark.png '"$OUT"'/wv/$(basename "$1")[Q='"$QUALITY"'] over --x '"$MX"' --y '"$MY")
read -r e_b u_b s_b m_border <<<"$cpu_border"
read -r e_w u_w s_w m_mark <<<"$cpu_mark"

load_end=$(cut -d' ' -f1 /proc/loadavg)
echo "16 photos of 12 MP, best of $ROUNDS runs, $JOBS cores (load average $load_start at the start, $load_end at the end):"
printf '  %-40s %8.3f s %8d MiB\n' "vl_batchsave border (PNG)" "$t_border" $((m_border / 1024)) \
  "vips thumbnail + embed (PNG)" "$t_bv" $((m_bv / 1024)) \
  "ImageMagick convert -resize -border (PNG)" "$t_bm" 0 \
  "vl_batchsave watermark (JPEG)" "$t_mark" $((m_mark / 1024)) \
  "vips composite2 (JPEG)" "$t_wv" $((m_wv / 1024)) \
  "ImageMagick composite (JPEG)" "$t_wm" 0
printf '  %-40s %8s   %8d MiB\n' "vl_batchsave border, 32 photos" "" $((m_border32 / 1024)) \
  "vl_batchsave watermark, 32 photos" "" $((m_mark32 / 1024))
echo "progress of every photo in order, before the result: $in_order"
awk -v tb="$t_border" -v tbv="$t_bv" -v tbm="$t_bm" -v tm="$t_mark" -v twv="$t_wv" -v twm="$t_wm" \
    -v mb="$m_border" -v mbv="$m_bv" -v mm="$m_mark" -v mwv="$m_wv" -v mb32="$m_border32" -v mm32="$m_mark32" \
    -v eb="$e_b" -v cb="$(awk -v u="$u_b" -v s="$s_b" 'BEGIN { print u + s }')" \
    -v ew="$e_w" -v cw="$(awk -v u="$u_w" -v s="$s_w" 'BEGIN { print u + s }')" -v cores="$JOBS" 'BEGIN {
  line = "%-44s = %.2f (required: %s) %s\n"
  r = tb / tbv;        printf line, "border wall time / vips", r, "at most 1.00", (r <= 1 ? "PASS" : "FAIL")
  r = tm / twv;        printf line, "watermark wall time / vips", r, "at most 1.00", (r <= 1 ? "PASS" : "FAIL")
  r = mb / (1.5 * mbv); printf line, "border peak / (1.5 x vips at once)", r, "at most 1.00", (r <= 1 ? "PASS" : "FAIL")
  r = mm / (1.5 * mwv); printf line, "watermark peak / (1.5 x vips at once)", r, "at most 1.00", (r <= 1 ? "PASS" : "FAIL")
  r = mb32 / mb;       printf line, "border peak, 32 / 16 photos", r, "at most 1.10", (r <= 1.1 ? "PASS" : "FAIL")
  r = mm32 / mm;       printf line, "watermark peak, 32 / 16 photos", r, "at most 1.10", (r <= 1.1 ? "PASS" : "FAIL")
  r = cb / (cores * eb); printf line, "border CPU time / (cores x wall time)", r, "at least 0.70", (r >= 0.7 ? "PASS" : "FAIL")
  r = cw / (cores * ew); printf line, "watermark CPU time / (cores x wall time)", r, "at least 0.70", (r >= 0.7 ? "PASS" : "FAIL")
  printf "%-44s = %.2f\n", "ImageMagick border / ours", tbm / tb
  printf "%-44s = %.2f\n", "ImageMagick watermark / ours", twm / tm }'
