#!/usr/bin/env bash
# The Grid editor's export of 100 photos of 12 MP from the library (distinct fixture files), on the
# 390-point phone profile with the default settings (resolution 3024, no spacing or paddings), in
# two layouts:
#   - a waterfall of 2 columns: the output is held at the 500 MiB budget (about 2,640 x 49,600 px);
#   - the vertical strip: the longest canvas, held at the JPEG side limit of 65,500 px.
# Ours (vl_grid: prepare on the main thread, render on "renderQueue", the JPEG with metadata added
# to the library) against, at the same output size and JPEG quality 90:
#   - ImageMagick `convert` with `-define jpeg:size=` and resize on read (`file[WxH!]`), `-append`
#     for each column, `+append` to join them, cropped to our size;
#   - the libvips pipeline, for the waterfall only: `vipsthumbnail` in parallel, then
#     `vips arrayjoin --across 2` (its arrayjoin crashes writing the 65,500 px strip).
# Debian's ImageMagick policy refuses sides over 16K px and images over 128 MP, so ImageMagick runs
# with a policy file of our own (MAGICK_CONFIGURE_PATH) whose limits are raised.
# Peak memory is each process's getrusage maximum (GNU time).
# Usage: bench/grid_vs_montage.sh BUILD_DIR [ROUNDS]   (scripts/bench grid_vs_montage)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-3}"
COUNT=100
source "$HERE/tools/fixtures.sh"
for tool in convert identify vipsthumbnail vips; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (imagemagick, libvips-tools)" >&2; exit 1; }
done
TOOL="$BUILD/bench/vl_grid"
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" "$COUNT")
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/magick"
cat >"$OUT/magick/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="width" value="128KP"/>
  <policy domain="resource" name="height" value="128KP"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="64GiB"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH="$OUT/magick"
"$BUILD/bench/vl_photostool" make-library "$OUT/library" "$COUNT" "${FILES[@]}"
# The peers take the library's files by name. (The fixtures are all 4032 x 3024, so which photo
# lands in which cell changes neither the sizes nor the work.)
mapfile -t LIBFILES < <(find "$OUT/library" -name 'IMG_*.jpg' -printf '%f %p\n' | sort | cut -d' ' -f2)

# ours LAYOUT: one export; its "key value" lines go to $OUT/ours-LAYOUT.txt.
ours() { "$TOOL" export "$OUT/library" "$OUT/index" "$1" "$COUNT" >"$OUT/ours-$1.txt" 2>/dev/null; }
ours_key() { awk -v k="$2" '$1 == k { print $2 }' "$OUT/ours-$1.txt"; }

# The peers' commands for a layout of COLUMNS columns at our output size W x H: photo k goes to
# column k mod COLUMNS, each cell is the column's width and an equal share of its height (the
# fixtures are all 4032 x 3024), both rounded up so that the columns reach our size before the crop.
rows_of() { echo $(( (COUNT + $1 - 1) / $1 )); }
magick_args() {
  local columns="$1" w="$2" h="$3"
  local cw=$(( (w + columns - 1) / columns )) rows ch
  rows=$(rows_of "$columns")
  ch=$(( (h + rows - 1) / rows ))
  local args=(-define "jpeg:size=${cw}x${ch}")
  for c in $(seq 0 $((columns - 1))); do
    args+=("(")
    for k in $(seq "$c" "$columns" $((COUNT - 1))); do args+=("${LIBFILES[$k]}[${cw}x${ch}!]"); done
    args+=(-append ")")
  done
  args+=(+append -crop "${w}x${h}+0+0" +repage -quality 90 "$OUT/magick-$columns.jpg")
  printf '%s\n' "${args[@]}"
}
magick_grid() { mapfile -t a < <(magick_args "$@"); convert "${a[@]}"; }
vips_thumbs() {
  local cw="$1" ch="$2"
  rm -f "$OUT"/vips/*
  printf '%s\n' "${LIBFILES[@]}" | xargs -P "$(nproc)" -I{} vipsthumbnail {} -s "${cw}x${ch}!" -o "$OUT/vips/%s.v"
}
vips_join() {
  # In the library's order: the across-2 rows put photo k in column k mod 2.
  local list=()
  for f in "${LIBFILES[@]}"; do list+=("$OUT/vips/$(basename "${f%.jpg}").v"); done
  vips arrayjoin "${list[*]}" "$OUT/vips.jpg[Q=90]" --across 2
}
vips_grid() { vips_thumbs "$@"; vips_join; }

# Warm the file cache and the library index; learn our output sizes.
ours 2
ours 1
read -r W2 H2 <<<"$(ours_key 2 size | tr x ' ')"
read -r W1 H1 <<<"$(ours_key 1 size | tr x ' ')"
CW2=$(( (W2 + 1) / 2 )); R2=$(rows_of 2); CH2=$(( (H2 + R2 - 1) / R2 ))
magick_grid 2 "$W2" "$H2"
magick_grid 1 "$W1" "$H1"
vips_grid "$CW2" "$CH2"
for f in "$(ours_key 2 asset)" "$(ours_key 1 asset)" "$OUT/magick-2.jpg" "$OUT/magick-1.jpg" "$OUT/vips.jpg"; do
  echo "  $(basename "$f"): $(identify -format '%wx%h' "$f")"
done

echo "commands:"
show_command "ours" "$TOOL" export "$OUT/library" "$OUT/index" "2|1" "$COUNT"
show_command "ImageMagick" "MAGICK_CONFIGURE_PATH=$OUT/magick convert -define jpeg:size=CWxCH ( FILE[CWxCH!] ... -append ) ... +append -crop WxH+0+0 +repage -quality 90 OUT.jpg"
show_command "  waterfall" "convert $(magick_args 2 "$W2" "$H2" | head -4 | tr '\n' ' ')... (${COUNT} files)"
show_command "  strip" "convert $(magick_args 1 "$W1" "$H1" | head -4 | tr '\n' ' ')... (${COUNT} files)"
show_command "libvips" "xargs -P $(nproc) vipsthumbnail FILE -s ${CW2}x${CH2}! -o $OUT/vips/%s.v; vips arrayjoin 'the ${COUNT} .v' $OUT/vips.jpg[Q=90] --across 2"

t_ours2=1e9; t_ours1=1e9
for _ in $(seq 1 "$ROUNDS"); do
  ours 2; t=$(ours_key 2 seconds); t_ours2=$(awk -v a="$t" -v b="$t_ours2" 'BEGIN { print (a < b ? a : b) }')
  ours 1; t=$(ours_key 1 seconds); t_ours1=$(awk -v a="$t" -v b="$t_ours1" 'BEGIN { print (a < b ? a : b) }')
done
# The process's whole run, for comparison with the peers' whole runs.
t_proc2=$(best_of "$ROUNDS" ours 2)
t_proc1=$(best_of "$ROUNDS" ours 1)
t_magick2=$(best_of "$ROUNDS" magick_grid 2 "$W2" "$H2")
t_magick1=$(best_of "$ROUNDS" magick_grid 1 "$W1" "$H1")
t_vips=$(best_of "$ROUNDS" vips_grid "$CW2" "$CH2")
m_ours2=$(peak_kib "$OUT/t.ours2" "$TOOL" export "$OUT/library" "$OUT/index" 2 "$COUNT")
m_ours1=$(peak_kib "$OUT/t.ours1" "$TOOL" export "$OUT/library" "$OUT/index" 1 "$COUNT")
mapfile -t A2 < <(magick_args 2 "$W2" "$H2")
mapfile -t A1 < <(magick_args 1 "$W1" "$H1")
m_magick2=$(peak_kib "$OUT/t.m2" convert "${A2[@]}")
m_magick1=$(peak_kib "$OUT/t.m1" convert "${A1[@]}")
vips_thumbs "$CW2" "$CH2"
list=(); for f in "${LIBFILES[@]}"; do list+=("$OUT/vips/$(basename "${f%.jpg}").v"); done
m_join=$(peak_kib "$OUT/t.join" vips arrayjoin "${list[*]}" "$OUT/vips.jpg[Q=90]" --across 2)
ours 2
budget=$(ours_key 2 budget); bytes2=$(ours_key 2 bitmap-bytes)
ours 1
bytes1=$(ours_key 1 bitmap-bytes)

echo "Grid export of $COUNT photos of 12 MP, best of $ROUNDS runs, $(nproc) cores:"
printf '  %-44s %8.3f s %8d MiB\n' \
  "waterfall ${W2} x ${H2}: vl_grid (Album tap to saved)" "$t_ours2" $((m_ours2 / 1024)) \
  "  (vl_grid's whole process)" "$t_proc2" 0 \
  "  ImageMagick convert" "$t_magick2" $((m_magick2 / 1024)) \
  "  vipsthumbnail in parallel + vips arrayjoin" "$t_vips" $((m_join / 1024)) \
  "strip ${W1} x ${H1}: vl_grid (Album tap to saved)" "$t_ours1" $((m_ours1 / 1024)) \
  "  (vl_grid's whole process)" "$t_proc1" 0 \
  "  ImageMagick convert" "$t_magick1" $((m_magick1 / 1024))
echo "  budget $((budget / 1048576)) MiB; output bitmaps $((bytes2 / 1048576)) MiB (waterfall), $((bytes1 / 1048576)) MiB (strip)"
awk -v b="$budget" -v m2="$m_ours2" -v m1="$m_ours1" -v b2="$bytes2" -v b1="$bytes1" \
    -v o2="$t_proc2" -v o1="$t_proc1" -v i2="$t_magick2" -v i1="$t_magick1" -v v="$t_vips" 'BEGIN {
  mem = (m2 > m1 ? m2 : m1) * 1024 / b; out = (b2 > b1 ? b2 : b1) / b
  r2 = i2 / o2; r1 = i1 / o1; rv = o2 / v
  printf "peak memory / budget               = %.2f (required: at most 1.30) %s\n", mem, (mem <= 1.3 ? "PASS" : "FAIL")
  printf "output bitmap / budget             = %.2f (required: at most 1.00) %s\n", out, (out <= 1 ? "PASS" : "FAIL")
  printf "ImageMagick / ours, waterfall      = %.2f (required: at least 4.00) %s\n", r2, (r2 >= 4 ? "PASS" : "FAIL")
  printf "ImageMagick / ours, strip          = %.2f (required: at least 4.00) %s\n", r1, (r1 >= 4 ? "PASS" : "FAIL")
  printf "ours / libvips pipeline, waterfall = %.2f (required: at most 1.25) %s\n", rv, (rv <= 1.25 ? "PASS" : "FAIL") }'
