# Sourced by test.sh and fuzz.sh: one clang build with AddressSanitizer and
# UBSan, every library instrumented for coverage, serves both the test suite
# and the fuzz targets, so the layers are compiled once for the two.
# Line tables are all the sanitizers' reports need, and cost far less to build than full debug information.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAROVI_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DMAROVI_FUZZ=ON -DMAROVI_TESTS=ON -DMAROVI_BENCH=OFF -DMAROVI_WERROR=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "${CCACHE_LAUNCHER[@]}" > /dev/null
