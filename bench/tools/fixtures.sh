# Sourced by the comparison scripts: makes the 12-megapixel JPEG fixtures once per build folder.
# make_photo_fixtures DIR COUNT -> prints the file names, one a line.
make_photo_fixtures() {
  local dir="$1" count="$2"
  mkdir -p "$dir"
  local missing=()
  for i in $(seq -f %02g 1 "$count"); do
    [ -s "$dir/photo$i.jpg" ] || missing+=("$i")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "making ${#missing[@]} fixture photos (4032 x 3024, JPEG quality 92, 4:2:0) in $dir" >&2
    # Plasma fractals compress like photos (about 4 MB each); each seed gives another picture.
    printf '%s\n' "${missing[@]}" | xargs -P "$(nproc)" -I{} \
      convert -size 4032x3024 -seed {} plasma: -quality 92 -sampling-factor 2x2 "$dir/photo{}.tmp.jpg"
    for i in "${missing[@]}"; do
      exiftool -q -overwrite_original -Make=Vistaloom -Model="Bench Camera" -FNumber=1.8 -ExposureTime=0.008 \
        -ISO=100 -GPSLatitude=33.8688 -GPSLatitudeRef=S -GPSLongitude=151.2093 -GPSLongitudeRef=E \
        "$dir/photo$i.tmp.jpg" && mv "$dir/photo$i.tmp.jpg" "$dir/photo$i.jpg"
    done
  fi
  for i in $(seq -f %02g 1 "$count"); do echo "$dir/photo$i.jpg"; done
}

# now_ns: wall-clock nanoseconds.
now_ns() { date +%s%N; }

# best_of N CMD...: runs CMD N times and prints the fastest wall time in seconds.
best_of() {
  local n="$1"; shift
  local best=""
  for _ in $(seq 1 "$n"); do
    local t0 t1
    t0=$(now_ns)
    "$@" >/dev/null
    t1=$(now_ns)
    local dt=$(( t1 - t0 ))
    if [ -z "$best" ] || [ "$dt" -lt "$best" ]; then best=$dt; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}
