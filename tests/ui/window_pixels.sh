# Shared by the window tests of this folder (sourced after window_common.sh): screenshots of the
# program's window and counts of their bright pixels. The caller sets shots (the folder).

# count_bright file x0 y0 x1 y1 step limit: pixels of the rectangle (every step-th row and column)
# with a channel above limit, in a binary PPM whose header is "P6\n<w> <h>\n255\n".
count_bright() {
    local file=$1 x0=$2 y0=$3 x1=$4 y1=$5 step=$6 limit=$7 header width
    header=$(head -c 32 "$file" | head -3 | wc -c)
    width=$(sed -n 2p "$file" | cut -d' ' -f1)
    for (( y = y0; y < y1; y += step )); do
        od -An -tu1 -v -j $(( header + (y * width + x0) * 3 )) -N $(( (x1 - x0) * 3 )) "$file"
    done | awk -v step="$step" -v limit="$limit" '
        { for (i = 1; i <= NF; ++i) { n = int(c / 3); if (n % step == 0 && $i > limit) { bright[n] = 1 } ; c++ } }
        END { print length(bright) }'
}
shot() { x_tool shot "$title" "$shots/$1.ppm"; }

# lit name x0 y0 x1 y1 [least] [limit]: a fresh screenshot whose rectangle holds at least least (20)
# pixels brighter than limit (200); dark name ...: one whose rectangle holds none.
lit() { shot "$1" && [ "$(count_bright "$shots/$1.ppm" "$2" "$3" "$4" "$5" 2 "${7:-200}")" -ge "${6:-20}" ]; }
dark() { shot "$1" && [ "$(count_bright "$shots/$1.ppm" "$2" "$3" "$4" "$5" 2 "${6:-200}")" = 0 ]; }

# flat_face file x0 y0 x1 y1: the rectangle (every second row and column) holds no pixel darker
# than 30 and one grey covers at least four fifths of it: a face drawn without shading.
flat_face() {
    local file=$1 x0=$2 y0=$3 x1=$4 y1=$5 header width
    header=$(head -c 32 "$file" | head -3 | wc -c)
    width=$(sed -n 2p "$file" | cut -d' ' -f1)
    for (( y = y0; y < y1; y += 2 )); do
        od -An -tu1 -v -j $(( header + (y * width + x0) * 3 )) -N $(( (x1 - x0) * 3 )) "$file"
    done | awk -v row=$(( (x1 - x0) * 3 )) '
        { for (i = 1; i <= NF; ++i) { k = c % row; if (k % 6 == 0) { n++; level[$i]++; if ($i < 30) dark++ } ; c++ } }
        END { most = 0; for (v in level) if (level[v] > most) most = level[v]; exit !(dark == 0 && most * 5 >= n * 4) }'
}

# text_contrast file x0 y0 x1 y1: the contrast ratio (relative luminance, (L1 + 0.05) / (L2 + 0.05))
# between the rectangle's most common colour, its ground, and the colour farthest from it in
# luminance, its text.
text_contrast() {
    local file=$1 x0=$2 y0=$3 x1=$4 y1=$5 header width
    header=$(head -c 32 "$file" | head -3 | wc -c)
    width=$(sed -n 2p "$file" | cut -d' ' -f1)
    for (( y = y0; y < y1; ++y )); do
        od -An -tu1 -v -j $(( header + (y * width + x0) * 3 )) -N $(( (x1 - x0) * 3 )) "$file"
    done | awk '
        function linear(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : exp(2.4 * log((v + 0.055) / 1.055)) }
        { for (i = 1; i <= NF; ++i) { rgb[c % 3] = $i; if (c % 3 == 2) { k = rgb[0] " " rgb[1] " " rgb[2]; n[k]++;
              if (!(k in lum)) lum[k] = 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]) } ; c++ } }
        END { most = 0; for (k in n) if (n[k] > most) { most = n[k]; ground = lum[k] }
              far = ground; for (k in lum) if ((lum[k] - ground) ^ 2 > (far - ground) ^ 2) far = lum[k]
              hi = far > ground ? far : ground; lo = far > ground ? ground : far
              printf "%.2f\n", (hi + 0.05) / (lo + 0.05) }'
}

# text_lines file x0 y0 x1 y1 [limit]: how many bands of rows holding a pixel brighter than limit
# (200), each parted from the next by a row without one: the lines of text in the rectangle.
text_lines() {
    local file=$1 x0=$2 y0=$3 x1=$4 y1=$5 limit=${6:-200} header width
    header=$(head -c 32 "$file" | head -3 | wc -c)
    width=$(sed -n 2p "$file" | cut -d' ' -f1)
    for (( y = y0; y < y1; ++y )); do
        od -An -tu1 -v -j $(( header + (y * width + x0) * 3 )) -N $(( (x1 - x0) * 3 )) "$file" | tr -s ' \n' '  '
        echo
    done | awk -v limit="$limit" '{ lit = 0; for (i = 1; i <= NF; ++i) if ($i > limit) { lit = 1; break } ; if (lit && !before) ++bands; before = lit }
               END { print bands + 0 }'
}
