#!/usr/bin/env bash
# The medium widget-style plug-in answering its options from a stored list of 200 entries, against
# jq making the same JSON line from the same settings file: wall time of one call (process start
# included, best of ROUNDS) and peak resident memory.
# Usage: bench/style_options_vs_jq.sh BUILD_DIR [ROUNDS]   (scripts/bench style_options_vs_jq)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-20}"
source "$HERE/tools/fixtures.sh"
command -v jq >/dev/null || { echo "jq is missing" >&2; exit 1; }
PROGRAM="$BUILD/extensions/widget-style-options/vistaloom-style-options-medium"
[ -x "$PROGRAM" ] || { echo "$PROGRAM is not built" >&2; exit 1; }
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export HOME="$OUT/home" XDG_DATA_HOME="$OUT/home/.local/share" XDG_CONFIG_HOME="$OUT/home/.config"
SUITE="$XDG_DATA_HOME/vistaloom/group/group.app.vistaloom.json"
mkdir -p "$(dirname "$SUITE")"
# 200 entries as the application stores them: newest first, picture groups and single pictures.
awk 'BEGIN {
  printf "{\"Medium\":["
  for (i = 200; i >= 1; i--) {
    if (i < 200) printf ","
    if (i % 2) printf "{\"name\":\"Medium%d\",\"filename\":\"%d.jpg\",\"layout\":\"8\"}", i, 700000000 + i
    else printf "{\"name\":\"Medium%d\",\"filename\":\"%d\",\"group\":\"a%d.jpg,b%d.jpg\",\"layout\":\"9\"}", i, 700000000 + i, i, i
  }
  printf "]}\n" }' >"$SUITE"
FILTER='{intent:"MediumWidgetIntent",parameter:"widgetStyle",sections:[{title:null,items:[.Medium[] | select(type == "object" and (.name | type) == "string") | {identifier:.name,displayString:.name}]}]}'

ours() { "$PROGRAM" options; }
theirs() { jq -c "$FILTER" "$SUITE"; }

echo "commands:"
show_command "ours" "$PROGRAM" options
show_command "jq" jq -c "'$FILTER'" "$SUITE"
[ "$(ours)" = "$(theirs)" ] || { echo "the two answers differ" >&2; exit 1; }
echo "both print the same line of $(ours | wc -c) bytes"

t_ours=$(best_of "$ROUNDS" ours)
t_jq=$(best_of "$ROUNDS" theirs)
m_ours=$(peak_kib "$OUT/rss.ours" "$PROGRAM" options)
m_jq=$(peak_kib "$OUT/rss.jq" jq -c "$FILTER" "$SUITE")
echo "one options call on 200 stored entries, best of $ROUNDS runs:"
printf '  %-36s %8.3f s %8d KiB\n' "vistaloom-style-options-medium" "$t_ours" "$m_ours" "jq" "$t_jq" "$m_jq"
awk -v o="$t_ours" -v j="$t_jq" -v mo="$m_ours" -v mj="$m_jq" 'BEGIN {
  r = o / j
  printf "wall time / jq           = %.2f (required: at most 1.00) %s\n", r, (r <= 1 ? "PASS" : "FAIL")
  r2 = mo / (2 * mj)
  printf "peak memory / (2 x jq)   = %.2f (required: at most 1.00) %s\n", r2, (r2 <= 1 ? "PASS" : "FAIL")
  printf "ratio jq / ours          = %.2f\n", j / o }'
