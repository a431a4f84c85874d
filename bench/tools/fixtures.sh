# Sourced by the benchmarks: the 12-megapixel JPEG fixtures (made once per build folder) and the
# timing helpers of the side-by-side comparisons.

# make_photo_fixtures DIR COUNT -> prints the file names, one a line.
# Each is a camera-like street scene of 4032 x 3024 at JPEG quality 92, 4:2:0 (about 2.4 MB, as a
# phone's photo): a smooth sky, flat walls with sharp-edged windows, detailed foliage and a little
# sensor noise, so that entropy decoding meets the mix of flat and busy blocks real photos have.
# Each number seeds its own foliage and noise; the files carry camera metadata.
make_photo_fixtures() {
  local dir="$1" count="$2"
  mkdir -p "$dir"
  local missing=()
  for i in $(seq -f %02g 1 "$count"); do
    [ -s "$dir/scene$i.jpg" ] || missing+=("$i")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "making ${#missing[@]} fixture photos (4032 x 3024, JPEG quality 92, 4:2:0) in $dir" >&2
    printf '%s\n' "${missing[@]}" | xargs -P "$(nproc)" -I{} convert \
      \( -size 4032x1200 gradient:'#5b8fd6'-'#dfe9f5' \) \
      \( -size 4032x900 xc:'#8a8f96' \
         -fill '#3d4650' -draw 'rectangle 200,100 900,900' -fill '#c9b79c' -draw 'rectangle 1100,0 1900,900' \
         -fill '#6b2f2a' -draw 'rectangle 2100,250 2700,900' -fill '#e8e2d6' -draw 'rectangle 2900,50 3800,900' \
         -fill '#20262c' -draw 'rectangle 300,200 380,300 rectangle 500,200 580,300 rectangle 700,200 780,300' \
         -draw 'rectangle 1200,100 1280,200 rectangle 1400,100 1480,200 rectangle 3000,150 3100,260' \) \
      \( -size 4032x924 -seed {} plasma:'#2f5d1e'-'#86a84a' \) -append \
      -seed {} -attenuate 0.2 +noise Gaussian -quality 92 -sampling-factor 2x2 "$dir/scene{}.tmp.jpg"
    for i in "${missing[@]}"; do
      exiftool -q -overwrite_original -Make=Vistaloom -Model="Bench Camera" -FNumber=1.8 -ExposureTime=0.008 \
        -ISO=100 -GPSLatitude=33.8688 -GPSLatitudeRef=S -GPSLongitude=151.2093 -GPSLongitudeRef=E \
        "$dir/scene$i.tmp.jpg" && mv "$dir/scene$i.tmp.jpg" "$dir/scene$i.jpg"
    done
  fi
  for i in $(seq -f %02g 1 "$count"); do echo "$dir/scene$i.jpg"; done
}

# bench_setup BUILD_DIR TOOL...: the common start of a comparison script. Checks that the other
# people's tools are installed, then sets TOOL (our batch tool), JOBS (cores), FILES (16 fixture
# photos) and OUT (a scratch folder removed on exit).
bench_setup() {
  local build="$1"; shift
  for t in "$@"; do
    command -v "$t" >/dev/null || { echo "$t is missing (libvips-tools)" >&2; exit 1; }
  done
  TOOL="$build/bench/vl_imagetool"
  JOBS="$(nproc)"
  mapfile -t FILES < <(make_photo_fixtures "$build/bench-fixtures" 16)
  OUT="$(mktemp -d)"
  trap 'rm -rf "$OUT"' EXIT
}

# expect_outputs DIR...: every folder holds 16 pictures, else the run stops.
expect_outputs() {
  for d in "$@"; do
    local n
    n=$(ls "$OUT/$d" | wc -l)
    [ "$n" -eq 16 ] || { echo "$d wrote $n of 16 pictures" >&2; exit 1; }
  done
}

# print_ratio NAME THEIRS OURS: their time over ours, which must be at least 1.
print_ratio() {
  awk -v name="$1" -v v="$2" -v o="$3" 'BEGIN {
    r = v / o
    printf "ratio %s / ours = %.2f (required: at least 1.00) %s\n", name, r, (r >= 1 ? "PASS" : "FAIL") }'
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

# peak_kib OUTFILE CMD...: runs CMD (its output discarded) under GNU time and prints its peak
# resident memory in KiB (getrusage max RSS of that process).
peak_kib() {
  local file="$1"; shift
  /usr/bin/time -f %M -o "$file" "$@" >/dev/null 2>&1
  tail -1 "$file"
}

# show_command LABEL CMD...: prints a command line as the benchmark runs it.
show_command() {
  local label="$1"; shift
  printf '  %-14s %s\n' "$label:" "$*"
}
