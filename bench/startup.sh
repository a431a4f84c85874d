#!/usr/bin/env bash
# Start-up: `vistaloom --snapshot` (start, first frame of the default screen, PNG written, exit) on
# the offscreen platform, against what loading the video and HEIF libraries alone costs: an empty
# program linked with FFmpeg and libheif, measured in the same run beside an empty program linked
# with nothing. Loading those libraries only when first needed is worth it when they take more than
# a fifth of the start-up.
# Usage: bench/startup.sh BUILD_DIR [ROUNDS]   (scripts/bench startup)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-9}"
source "$HERE/tools/fixtures.sh"
APP="$BUILD/app/vistaloom"
[ -x "$APP" ] || { echo "$APP is missing (build the application)" >&2; exit 1; }
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=offscreen

echo 'int main(void) { return 0; }' >"$OUT/empty.c"
cc "$OUT/empty.c" -o "$OUT/empty"
cc "$OUT/empty.c" -o "$OUT/empty-media" -Wl,--no-as-needed -lavformat -lavcodec -lavutil -lswscale -lswresample -lheif

snapshot() { "$APP" --snapshot "$OUT/snap.png" 2>/dev/null; }
empty() { "$OUT/empty"; }
media() { "$OUT/empty-media"; }
echo "commands:"
show_command "snapshot" "$APP" --snapshot "$OUT/snap.png"
show_command "media libs" "$OUT/empty-media (an empty program linked with -lavformat -lavcodec -lavutil -lswscale -lswresample -lheif)"

snapshot >/dev/null 2>&1; media
t_snap=$(best_of "$ROUNDS" snapshot)
t_empty=$(best_of "$ROUNDS" empty)
t_media=$(best_of "$ROUNDS" media)
m_snap=$(peak_kib "$OUT/rss.snap" "$APP" --snapshot "$OUT/snap.png")
m_media=$(peak_kib "$OUT/rss.media" "$OUT/empty-media")
echo "start-up, best of $ROUNDS runs, $(nproc) cores:"
printf '  %-44s %8.3f s %6d MiB (%d libraries)\n' "vistaloom --snapshot" "$t_snap" $((m_snap / 1024)) "$(ldd "$APP" | wc -l)" \
  "empty program + FFmpeg and libheif" "$t_media" $((m_media / 1024)) "$(ldd "$OUT/empty-media" | wc -l)"
printf '  %-44s %8.3f s\n' "empty program" "$t_empty"
# Whether the application still loads them at start (it opens them when a video or a HEIF file is
# first read).
linked=$(ldd "$APP" | grep -c -E 'libavformat|libavcodec|libheif' || true)
# Their share of a start-up that loads them: the snapshot's own when it does, else the snapshot's
# with their cost added back.
awk -v s="$t_snap" -v m="$t_media" -v e="$t_empty" -v l="$linked" 'BEGIN {
  r = l > 0 ? (m - e) / s : (m - e) / (s + m - e)
  printf "start-up loads them: %s\n", (l > 0 ? "yes" : "no")
  printf "video and HEIF libraries / start-up loading them = %.2f (lazy loading pays from 0.20) %s\n", r, (r > 0.2 ? "WORTH IT" : "NOT WORTH IT") }'
