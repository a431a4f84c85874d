#!/usr/bin/env bash
# The filter catalogue against the tools a user would otherwise pick, as whole processes, side by
# side in one run, on the 12 MP bench fixture and a 1080 x 1080 crop of it:
# - the strip: the 18 FilterHelper calls of the filter strip in order on the crop, then on its
#   150 x 150 px reduction (timed inside vl_filtertool; the one-time decode of the look pictures
#   timed apart), against one `convert` process applying 18 comparable transforms to clones of
#   the crop: a -hald-clut per look with a Hald picture our tool bakes by running the identity Hald
#   through that look's colour part, and -gaussian-blur 0x20 for the blur;
# - full resolution, JPEG in, raw pixels out: type 18 (curves) against `vips maplut` with the same
#   curves as a 256 x 1 LUT; type 3 (a Hald look-up) against `convert -hald-clut` with the same
#   picture and against `vips maplut`; type 15 (the blur of radius 20) against `vips gaussblur 20`;
# - peak memory of each of ours against the vips run's, and how far types 18 and 3 are from the
#   peers' pictures.
# Usage: bench/filters_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench filters_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROUNDS="${2:-3}"
source "$HERE/tools/fixtures.sh"
BUILD="$(cd "$1" && pwd)"
for t in vips convert; do command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 1; }; done
TOOL="$BUILD/bench/vl_filtertool"
[ -x "$TOOL" ] || { echo "$TOOL is missing (build the benchmarks)" >&2; exit 1; }
export VISTALOOM_RESOURCES="$(cd "$HERE/.." && pwd)/resources"
MAPS="$BUILD/resources/filters"
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 1)
PHOTO="${FILES[0]}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
CROP="$OUT/crop.jpg"
convert "$PHOTO" -gravity center -crop 1080x1080+0+0 +repage -quality 92 "$CROP"

# The peer's strip: a Hald picture per look, baked from ours.
STRIP_TYPES=(15 3 5 8 9 21 18 22 23 6 20 16 4 19 17 2 12 13)
PEER=(convert "$CROP")
for t in "${STRIP_TYPES[@]}"; do
  if [ "$t" = 15 ]; then
    PEER+=("(" -clone 0 -gaussian-blur 0x20 ")")
  else
    "$TOOL" bake "$t" "$OUT/hald$t.png"
    PEER+=("(" -clone 0 "$OUT/hald$t.png" -hald-clut ")")
  fi
done
PEER+=(null:)
"$TOOL" lut 18 "$OUT/lut18.png"

echo "commands:"
show_command "strip" "$TOOL" strip "$CROP"
show_command "peer" "convert crop.jpg ( -clone 0 haldN.png -hald-clut ) ... ( -clone 0 -gaussian-blur 0x20 ) ... null: (18 clones)"
show_command "type 18" "$TOOL" look 18 "$PHOTO" out.rgb
show_command "maplut" vips maplut "$PHOTO" out.v lut18.png
show_command "type 3" "$TOOL" look 3 "$PHOTO" out.rgb
show_command "hald-clut" convert "$PHOTO" "$MAPS/lookup-tressolin.png" -hald-clut -depth 8 rgb:out.rgb
show_command "type 15" "$TOOL" look 15 "$PHOTO" out.rgb
show_command "gaussblur" vips gaussblur "$PHOTO" out.v 20

# The strip, timed inside the tool: the best of the rounds for each part.
best_strip() {
  local d="" b="" s=""
  for _ in $(seq 1 "$ROUNDS"); do
    read -r d1 b1 s1 made < <("$TOOL" strip "$CROP")
    if [ -z "$b" ] || awk -v x="$b1" -v y="$b" 'BEGIN { exit !(x < y) }'; then b=$b1; fi
    if [ -z "$s" ] || awk -v x="$s1" -v y="$s" 'BEGIN { exit !(x < y) }'; then s=$s1; fi
    if [ -z "$d" ] || awk -v x="$d1" -v y="$d" 'BEGIN { exit !(x < y) }'; then d=$d1; fi
  done
  echo "$d $b $s $made"
}
read -r t_decode t_strip t_strip150 made < <(best_strip)
t_peer=$(best_of "$ROUNDS" "${PEER[@]}")

look() { "$TOOL" look "$1" "$PHOTO" "$OUT/ours$1.rgb"; }
maplut() { vips maplut "$PHOTO" "$OUT/maplut.v" "$OUT/lut18.png"; }
hald() { convert "$PHOTO" "$MAPS/lookup-tressolin.png" -hald-clut -depth 8 "rgb:$OUT/peer3.rgb"; }
maplut3() { vips maplut "$PHOTO" "$OUT/maplut3.v" "$OUT/lut18.png"; }
gauss() { vips gaussblur "$PHOTO" "$OUT/gauss.v" 20; }
t18=$(best_of "$ROUNDS" look 18)
t_maplut=$(best_of "$ROUNDS" maplut)
t3=$(best_of "$ROUNDS" look 3)
t_hald=$(best_of 1 hald)
t15=$(best_of "$ROUNDS" look 15)
t_gauss=$(best_of "$ROUNDS" gauss)
m18=$(peak_kib "$OUT/rss18" "$TOOL" look 18 "$PHOTO" "$OUT/ours18.rgb")
m3=$(peak_kib "$OUT/rss3" "$TOOL" look 3 "$PHOTO" "$OUT/ours3.rgb")
m15=$(peak_kib "$OUT/rss15" "$TOOL" look 15 "$PHOTO" "$OUT/ours15.rgb")
m_maplut=$(peak_kib "$OUT/rssm" vips maplut "$PHOTO" "$OUT/maplut.v" "$OUT/lut18.png")
m_gauss=$(peak_kib "$OUT/rssg" vips gaussblur "$PHOTO" "$OUT/gauss.v" 20)
m_hald=$(peak_kib "$OUT/rssh" convert "$PHOTO" "$MAPS/lookup-tressolin.png" -hald-clut -depth 8 "rgb:$OUT/peer3.rgb")
vips rawsave "$OUT/maplut.v" "$OUT/peer18.raw"
read -r d18_mean d18_max < <("$TOOL" diff "$OUT/ours18.rgb" "$OUT/peer18.raw")
read -r d3_mean d3_max < <("$TOOL" diff "$OUT/ours3.rgb" "$OUT/peer3.rgb")

echo "12 MP fixture and its 1080 px crop, best of $ROUNDS runs ($(nproc) cores):"
printf '  %-46s %8.4f s\n' "look pictures, decoded once" "$t_decode" \
  "strip on the 1080 px crop ($made looks made)" "$t_strip" "strip on 150 x 150 px" "$t_strip150" \
  "convert, 18 transforms of the crop" "$t_peer"
printf '  %-46s %8.3f s %6d MiB\n' "type 18 (curves)" "$t18" $((m18 / 1024)) "vips maplut" "$t_maplut" $((m_maplut / 1024)) \
  "type 3 (Hald look-up)" "$t3" $((m3 / 1024)) "convert -hald-clut" "$t_hald" $((m_hald / 1024)) \
  "type 15 (blur 20)" "$t15" $((m15 / 1024)) "vips gaussblur 20" "$t_gauss" $((m_gauss / 1024))
awk -v s="$t_strip" -v p="$t_peer" -v s150="$t_strip150" -v t18="$t18" -v tm="$t_maplut" -v t3="$t3" -v th="$t_hald" \
    -v t15="$t15" -v tg="$t_gauss" -v m18="$m18" -v m3="$m3" -v m15="$m15" -v mm="$m_maplut" -v mg="$m_gauss" \
    -v d18="$d18_mean" -v x18="$d18_max" -v d3="$d3_mean" -v x3="$d3_max" '
  function line(name, value, want, ok) { printf "  %-52s = %7.2f (%s) %s\n", name, value, want, ok ? "PASS" : "FAIL" }
  BEGIN {
    print "ratios:"
    line("convert strip / our 1080 px strip", p / s, "at least 20", p / s >= 20)
    line("150 px strip / one 60 Hz frame", s150 * 60, "at most 1", s150 * 60 <= 1)
    line("type 18 / vips maplut", t18 / tm, "at most 1.2", t18 / tm <= 1.2)
    line("convert -hald-clut / type 3", th / t3, "at least 8", th / t3 >= 8)
    line("type 3 / vips maplut", t3 / tm, "at most 1.5", t3 / tm <= 1.5)
    line("type 15 / vips gaussblur", t15 / tg, "at most 1", t15 / tg <= 1)
    line("peak memory, type 18 / vips maplut", m18 / mm, "at most 2.5", m18 / mm <= 2.5)
    line("peak memory, type 3 / vips maplut", m3 / mm, "at most 2.5", m3 / mm <= 2.5)
    line("peak memory, type 15 / vips gaussblur", m15 / mg, "at most 2.5", m15 / mg <= 2.5)
    line("type 18 against maplut, mean level difference", d18, "at most 1", d18 <= 1)
    line("type 18 against maplut, largest level difference", x18, "at most 4", x18 <= 4)
    line("type 3 against -hald-clut, mean level difference", d3, "at most 1", d3 <= 1)
    line("type 3 against -hald-clut, largest level difference", x3, "at most 4", x3 <= 4)
  }'
