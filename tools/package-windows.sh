#!/usr/bin/env bash
# Builds the Windows programs and packs them with their read-me into
# build-win/marovi-windows.zip: marovi.exe (the wizard) and marovi-cli.exe,
# static, each importing only Windows' own DLLs (checked here). Nothing is
# installed: the programs run from wherever they lie.
#   tools/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh cmake make ccache python3 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
source tools/ccache.sh
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=platform/win32/toolchain-mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DMAROVI_WERROR=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "${CCACHE_LAUNCHER[@]}" >/dev/null
cmake --build build-win -j"$(nproc)" --target marovi marovi-cli

# The DLLs every Windows from 7 on has; a program needing any other would not start from a USB stick.
allowed="advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll windowscodecs.dll"
for program in marovi marovi-cli; do
  for dll in $(x86_64-w64-mingw32-objdump -p "build-win/$program.exe" | awk '/DLL Name:/ {print tolower($3)}'); do
    case " $allowed " in *" $dll "*) ;; *) echo "$program.exe imports $dll, which Windows does not have"; exit 1 ;; esac
  done
done

python3 - build-win/marovi-windows.zip build-win/marovi.exe build-win/marovi-cli.exe "resources/windows/使用说明.txt" <<'PY'
import pathlib, sys, zipfile
out, *files = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for f in files:
        path = pathlib.Path(f)
        data = path.read_bytes()
        if path.suffix == ".txt":
            # Notepad of every Windows reads UTF-8 with its mark and CR LF line ends.
            data = b"\xef\xbb\xbf" + data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        z.writestr("Marovi/" + path.name, data)
PY
echo "build-win/marovi-windows.zip: $(python3 -c 'import sys, zipfile; print(", ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' build-win/marovi-windows.zip)"
