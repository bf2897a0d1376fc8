# Sourced by the remote benchmarks: builds the Release duoscope-compare and the delaying relay of
# this tree in build/trees-rel.
# Sets: build, compare (COMPARE when given, the program to time), relay. Needs: root.
build="$root/build/trees-rel"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUOSCOPE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target duoscope-compare duoscope-bench-delay-relay >/dev/null
compare="${COMPARE:-$build/tools/compare/duoscope-compare}"
relay="$build/bench/remote/duoscope-bench-delay-relay"
