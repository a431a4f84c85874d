#!/usr/bin/env bash
# Frames of a 60-second 4K H.264 video at 1920 x 1080: our frame generator, run as the video frames
# screen runs it (vl_framegrab), against ffmpeg decoding the same stretch at its fastest (input
# seeking, default threads, output thrown away with -f null -), side by side in one run.
#   case 1: the grabber's range, 30 to 33 s every 0.05 s (60 frames)
#   case 2: one frame a second over the whole video (the range strip of a 60-second video)
# Then five frames at whole seconds are compared with ffmpeg's accurate-seek frame at that time.
# Usage: bench/frame_grab_vs_ffmpeg.sh BUILD_DIR [ROUNDS]   (scripts/bench frame_grab_vs_ffmpeg)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-3}"
source "$HERE/tools/fixtures.sh"
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (apt-get install ffmpeg)" >&2; exit 1; }
command -v compare >/dev/null || { echo "compare is missing (imagemagick)" >&2; exit 1; }
TOOL="$BUILD/bench/vl_framegrab"
[ -x "$TOOL" ] || { echo "$TOOL is not built" >&2; exit 1; }
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

# The fixture, made once per build folder: 3840 x 2160 at 30 fps, 60 s, x264 veryfast (key frames
# about 8 s apart).
FIXTURES="$BUILD/bench-fixtures"
VIDEO="$FIXTURES/testsrc2-3840x2160-60s.mp4"
mkdir -p "$FIXTURES"
if [ ! -s "$VIDEO" ]; then
  echo "making the fixture video $VIDEO (about half a minute)" >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=3840x2160:rate=30:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$VIDEO.tmp.mp4"
  mv "$VIDEO.tmp.mp4" "$VIDEO"
fi

FF=(ffmpeg -hide_banner -loglevel error -nostdin)
ours1() { "$TOOL" grab "$VIDEO" 30 33 0.05 "$1"; }
ours2() { "$TOOL" grab "$VIDEO" 0 59 1 "$1"; }
ff1() { "${FF[@]}" -ss 30 -t 3 -i "$VIDEO" -vf fps=20,scale=1920:1080 -f null -; }
ff2() { "${FF[@]}" -ss 0 -t 60 -i "$VIDEO" -vf fps=1,scale=1920:1080 -f null -; }
ours1_drop() { ours1 drop; }
ours2_drop() { ours2 drop; }

echo "commands:"
show_command "ours 1" "$TOOL" grab "$VIDEO" 30 33 0.05 "drop|keep"
show_command "ffmpeg 1" "${FF[*]}" -ss 30 -t 3 -i "$VIDEO" -vf fps=20,scale=1920:1080 -f null -
show_command "ours 2" "$TOOL" grab "$VIDEO" 0 59 1 "drop|keep"
show_command "ffmpeg 2" "${FF[*]}" -ss 0 -t 60 -i "$VIDEO" -vf fps=1,scale=1920:1080 -f null -

# Warm the file cache, and check the frame counts.
echo "case 1 (ours): $(ours1 drop | head -1)"
echo "case 2 (ours): $(ours2 drop | head -1)"
ff1; ff2

t_o1=$(best_of "$ROUNDS" ours1_drop)
t_f1=$(best_of "$ROUNDS" ff1)
t_o2=$(best_of "$ROUNDS" ours2_drop)
t_f2=$(best_of "$ROUNDS" ff2)

m_o1=$(peak_kib "$OUT/rss" "$TOOL" grab "$VIDEO" 30 33 0.05 drop)
m_o1k=$(peak_kib "$OUT/rss" "$TOOL" grab "$VIDEO" 30 33 0.05 keep)
m_f1=$(peak_kib "$OUT/rss" "${FF[@]}" -ss 30 -t 3 -i "$VIDEO" -vf fps=20,scale=1920:1080 -f null -)
m_o2=$(peak_kib "$OUT/rss" "$TOOL" grab "$VIDEO" 0 59 1 drop)
m_o2k=$(peak_kib "$OUT/rss" "$TOOL" grab "$VIDEO" 0 59 1 keep)
m_f2=$(peak_kib "$OUT/rss" "${FF[@]}" -ss 0 -t 60 -i "$VIDEO" -vf fps=1,scale=1920:1080 -f null -)
k1=$(ours1 keep | sed -n 's/^kept_bytes //p')
k2=$(ours2 keep | sed -n 's/^kept_bytes //p')

# Five frames at whole seconds (near and far past key frames) against ffmpeg's accurate seek. The
# comparison is of which frame is answered, so ffmpeg converts as our reader does: area averaging
# when reducing and BT.709 for untagged high-definition video (its own default reads untagged video
# as BT.601, which puts every pixel about 9 levels off; neighbouring frames here differ by about 3).
SECONDS_LIST=(3 7 16 31 59)
CONVERT=scale=1920:1080:flags=area:in_color_matrix=bt709
echo "frame comparison commands:"
show_command "ours" "$TOOL" dump "$VIDEO" "$OUT/ours" "${SECONDS_LIST[@]}"
show_command "ffmpeg" "${FF[*]}" -ss T -i "$VIDEO" -frames:v 1 -vf "$CONVERT" -pix_fmt rgb24 "$OUT/ffmpeg/T.ppm"
"$TOOL" dump "$VIDEO" "$OUT/ours" "${SECONDS_LIST[@]}"
mkdir -p "$OUT/ffmpeg"
diffs=()
for s in "${SECONDS_LIST[@]}"; do
  "${FF[@]}" -y -ss "$s" -i "$VIDEO" -frames:v 1 -vf "$CONVERT" -pix_fmt rgb24 "$OUT/ffmpeg/$s.ppm"
  # compare prints "ABSOLUTE (NORMALISED)"; the mean difference in 8-bit levels is NORMALISED x 255.
  mae=$(compare -metric MAE "$OUT/ours/$s.ppm" "$OUT/ffmpeg/$s.ppm" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' || true)
  [ -n "$mae" ] || { echo "frame at $s s: the pictures differ in size" >&2; mae=1; }
  diffs+=("$(awk -v m="$mae" 'BEGIN { printf "%.3f", m * 255 }')")
done

echo "3840 x 2160 H.264 (60 s, 30 fps) -> 1920 x 1080, best of $ROUNDS runs, $(nproc) cores:"
printf '  %-44s %8.3f s %6d MiB (frames kept: %6d MiB)\n' \
  "case 1, vl_framegrab (30-33 s every 0.05 s)" "$t_o1" $((m_o1 / 1024)) $((m_o1k / 1024)) \
  "case 2, vl_framegrab (0-59 s every 1 s)" "$t_o2" $((m_o2 / 1024)) $((m_o2k / 1024))
printf '  %-44s %8.3f s %6d MiB\n' \
  "case 1, ffmpeg -f null -" "$t_f1" $((m_f1 / 1024)) \
  "case 2, ffmpeg -f null -" "$t_f2" $((m_f2 / 1024))
echo "  kept frames' bytes: case 1 $((k1 / 1048576)) MiB, case 2 $((k2 / 1048576)) MiB"

wall_ratio() {
  awk -v c="$1" -v o="$2" -v f="$3" 'BEGIN {
    r = o / f
    printf "ratio wall %s ours / ffmpeg = %.2f (required: at most 1.20) %s\n", c, r, (r <= 1.2 ? "PASS" : "FAIL") }'
}
mem_ratio() {
  awk -v c="$1" -v o="$2" -v f="$3" -v k="$4" 'BEGIN {
    limit = f + k / 1024
    r = o / limit
    printf "ratio peak memory %s ours / %s = %.2f (required: at most 1.00) %s\n", c,
      (k > 0 ? "(ffmpeg + kept frames)" : "ffmpeg"), r, (r <= 1 ? "PASS" : "FAIL") }'
}
wall_ratio "case 1" "$t_o1" "$t_f1"
wall_ratio "case 2" "$t_o2" "$t_f2"
mem_ratio "case 1, frames dropped" "$m_o1" "$m_f1" 0
mem_ratio "case 1, frames kept" "$m_o1k" "$m_f1" "$k1"
mem_ratio "case 2, frames dropped" "$m_o2" "$m_f2" 0
mem_ratio "case 2, frames kept" "$m_o2k" "$m_f2" "$k2"
for i in "${!SECONDS_LIST[@]}"; do
  awk -v s="${SECONDS_LIST[$i]}" -v d="${diffs[$i]}" 'BEGIN {
    printf "frame at %2d s: mean difference from ffmpeg = %.3f levels (required: under 2) %s\n", s, d, (d < 2 ? "PASS" : "FAIL") }'
done
