# Builds tests/consumer, a project of someone else's that copies an FLI through the library,
# and runs it on the sample:
#   consumer.sh package LIBDIR WORK CONSUMER SAMPLE        through the CMake package in LIBDIR/cmake
#   consumer.sh pkg-config LIBDIR WORK CONSUMER SAMPLE     through LIBDIR/pkgconfig and a plain
#                                                          compiler line, with the README's example
#   consumer.sh subdirectory SOURCE WORK CONSUMER SAMPLE   with this project as a subdirectory
set -e
how=$1 from=$2 work=$3 consumer=$4 sample=$5
rm -rf "$work"
mkdir -p "$work"
case $how in
  package)
    cmake -S "$consumer" -B "$work/build" -G Ninja -Dfli_DIR="$from/cmake/fli" >"$work/log" 2>&1 ||
      { cat "$work/log"; exit 1; }
    cmake --build "$work/build" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    copier="$work/build/fli_copy" ;;
  subdirectory)
    cmake -S "$consumer" -B "$work/build" -G Ninja -DFLI_SOURCE_DIR="$from" >"$work/log" 2>&1 ||
      { cat "$work/log"; exit 1; }
    cmake --build "$work/build" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    [ ! -e "$work/build/fli/tests" ] || { echo "the tests were configured inside another project"; exit 1; }
    copier="$work/build/fli_copy" ;;
  pkg-config)
    # Only this pkg-config folder: a library installed on the machine must not stand in.
    export PKG_CONFIG_LIBDIR="$from/pkgconfig"
    c++ -o "$work/fli_copy" "$consumer/fli_copy.cpp" $(pkg-config --cflags --libs fli)
    copier="$work/fli_copy"
    # The README's example, as shown there.
    readme="$consumer/../../README.md"
    sed -n '/^    \/\/ show.cpp/,/^[^ ]/p' "$readme" | sed '$d' | sed 's/^    //' >"$work/show.cpp"
    [ -s "$work/show.cpp" ] || { echo "no example in the README"; exit 1; }
    command=$(sed -n 's/^    \(c++ show.cpp .*\)$/\1/p' "$readme")
    [ -n "$command" ] || { echo "no compiler line for the example in the README"; exit 1; }
    (cd "$work" && eval "$command")
    # At speed 0 the example plays its one pass as fast as it can.
    cp "$sample" "$work/fast.fli"
    printf '\0\0' | dd of="$work/fast.fli" bs=1 seek=16 conv=notrunc status=none
    (cd "$work" && SDL_VIDEODRIVER=dummy ./show fast.fli </dev/null >show.log) ||
      { echo "the README's example failed:"; cat "$work/show.log"; exit 1; } ;;
  *) echo "consumer.sh: package, pkg-config or subdirectory"; exit 2 ;;
esac
"$copier" "$sample" "$work/copy.fli"
