#!/usr/bin/env bash
# Camera videos in pieces, ours against PhotoRec's, on cards the tests never
# saw: the video fixtures made again with other seeds (other lengths, other
# cuts, other places), every video of each manifest looked for byte for byte
# among what each tool recovered, videos in pieces counted apart from whole
# ones. Run by hand. Usage: bench/video-pieces-vs-photorec.sh [SEED...]
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(20261214 20261215 20261216 20261217)
command -v photorec >/dev/null || apt-get install -y -qq testdisk >/dev/null
cmake --build build --target marovi-cli >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for seed in "${seeds[@]}"; do
  fixtures/make-video-pieces-fixtures.sh "$work/$seed" "$seed" >/dev/null
  for name in video-pieces video-card; do
    image="$work/$seed/$name.img"
    gunzip -c "$image.gz" > "$image"
    start=$(date +%s.%N)
    build/marovi-cli recover --image "$image" --mode universal --all --to "$work/$seed/$name.ours" --quiet >/dev/null
    ours=$(echo "$(date +%s.%N) - $start" | bc)
    start=$(date +%s.%N)
    (cd "$work/$seed" && photorec /log /d "$work/$seed/$name.recup" /cmd "$image" \
      partition_none,fileopt,everything,enable,search >/dev/null 2>&1)
    theirs=$(echo "$(date +%s.%N) - $start" | bc)
    printf '%s\t%s\t%s\t%s\n' "$seed" "$name" "$ours" "$theirs" >> "$work/times.tsv"
    rm -f "$image"
  done
done
python3 - "$work" <<'PY'
import csv, hashlib, pathlib, sys
work = pathlib.Path(sys.argv[1])
def digests(folder):
    return {hashlib.sha256(p.read_bytes()).hexdigest() for p in folder.rglob('*') if p.is_file()}
totals = {}
for manifest in sorted(work.glob('*/*.manifest.tsv')):
    name = manifest.name.split('.')[0]
    mine = digests(manifest.parent / f'{name}.ours')
    theirs = set()
    for d in manifest.parent.glob(f'{name}.recup*'):
        theirs |= digests(d)
    for r in csv.DictReader(open(manifest, encoding='utf-8'), delimiter='\t'):
        t = totals.setdefault(r['state'], [0, 0, 0])
        t[0] += 1
        t[1] += r['sha256'] in mine
        t[2] += r['sha256'] in theirs
print(f'{"videos":8} {"count":>5} {"marovi":>6} {"photorec":>8}  (byte-exact)')
for state, (n, a, b) in sorted(totals.items()):
    print(f'{state:8} {n:5} {a:6} {b:8}')
print()
print(f'{"seed":10} {"image":13} {"marovi s":>9} {"photorec s":>10}')
for row in csv.reader(open(work / 'times.tsv'), delimiter='\t'):
    print(f'{row[0]:10} {row[1]:13} {float(row[2]):9.2f} {float(row[3]):10.2f}')
PY
