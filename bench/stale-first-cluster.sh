#!/usr/bin/env bash
# What the first cluster of a deleted file, outliving the rest of it, does to
# the files laid after it: for each kind in a sample collection (fetched for
# the benchmark, never committed), the first 4 KiB of its largest file, then
# 40 photos laid over what the rest of it was, as a card leaves them after
# the file was deleted and the space used again. Counts, by kind, the photos
# Marovi does not give back whole, and how the stale cluster is listed (an
# established whole file of its full size would be a damaged file passed
# off as good). Run by hand. Usage: bench/stale-first-cluster.sh SAMPLES_DIR PHOTOS_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
samples=$(cd "${1:?usage: bench/stale-first-cluster.sh SAMPLES_DIR PHOTOS_DIR}" && pwd)
photos=$(cd "${2:?usage: bench/stale-first-cluster.sh SAMPLES_DIR PHOTOS_DIR}" && pwd)
cmake --build build --target marovi-cli >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$samples" "$photos" "$work/stale.img" <<'PY'
import glob, json, os, random, subprocess, sys
samples, photos, image = sys.argv[1], sys.argv[2], sys.argv[3]
largest = {}
for root, _, names in os.walk(samples):
    for n in names:
        path = os.path.join(root, n)
        kind, size = n.rsplit('.', 1)[-1].lower(), os.path.getsize(path)
        if size > 200000 and size > largest.get(kind, (0, ''))[0]:
            largest[kind] = (size, path)
laid = sorted(glob.glob(os.path.join(photos, '*.jpg')))[:40]
rng = random.Random(1)
print(f'{"kind":6} {"size":>9} {"photos lost":>11}  the stale cluster listed as')
# The first row lays old random bytes where the cluster is: the photos lost
# there are lost whatever lies before them.
for kind, (size, path) in [('(none)', (0, None))] + sorted(largest.items()):
    first = open(path, 'rb').read()[:4096] if path else rng.randbytes(4096)
    card = bytearray(rng.randbytes(65536)) + first
    starts = []
    for photo in laid:
        data = open(photo, 'rb').read()
        starts.append((len(card) // 512, len(data)))
        card += data + rng.randbytes(-(len(card) + len(data)) % 4096)
    card += rng.randbytes(2 << 20)
    open(image, 'wb').write(card)
    scan = subprocess.run(['build/marovi-cli', 'scan', '--image', image, '--mode', 'universal', '--json'],
                          capture_output=True, check=True)
    found = {f['firstSector']: f for f in json.loads(scan.stdout)['files'] if 'firstSector' in f}
    lost = sum(1 for sector, length in starts if found.get(sector, {}).get('size') != length)
    stale = found.get(128)
    listed = f"{stale['size']} bytes, {stale.get('condition')}" if stale else 'nothing'
    print(f'{kind:6} {size:9} {lost:11}  {listed}')
PY
