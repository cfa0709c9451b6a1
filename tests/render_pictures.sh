#!/usr/bin/env bash
# Writes the dendrogram and heat map of 2, 21 (the built-in set) and 510 (the
# whole libavogadro-data collection) structures and renders each SVG to PNG
# with rsvg-convert: every picture must be a valid drawing of a sensible size.
set -euo pipefail
cli="$1"
corpus=/usr/share/avogadro2/crystals
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (Debian package librsvg2-bin)"; exit 1; }
[ -d "$corpus" ] || { echo "skipped: $corpus absent"; exit 0; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cli" compare --method histogram --dendrogram "$work/d2.svg" --heatmap "$work/h2.svg" \
  "$corpus/oxides/TiO2-Rutile.cif" "$corpus/oxides/TiO2-Anatase.cif" >/dev/null 2>&1
"$cli" compare --dendrogram "$work/dset.svg" --heatmap "$work/hset.svg" >/dev/null 2>&1
"$cli" compare --method histogram -r --dendrogram "$work/d510.svg" --heatmap "$work/h510.svg" "$corpus" >/dev/null 2>&1 || true
for name in d2 h2 dset hset d510 h510; do
  rsvg-convert "$work/$name.svg" -o "$work/$name.png"
  size=$(stat -c %s "$work/$name.png")
  [ "$size" -gt 2000 ] || { echo "$name.png: only $size bytes"; exit 1; }
  echo "$name.png: $size bytes"
done
echo "6 passed, 0 failed"
