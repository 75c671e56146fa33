# Makes the Debian packages as a shell whose umask is 000 would, and checks them: lintian
# finds no error, every folder is 755, the programs come with their compressed manual pages
# and SDL as a dependency, the library package has headers only under usr/include/fli/, and
# each package has its copyright file and changelog.
#   packages.sh BUILD_DIR WORK
set -e
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$1"; [ -s "$work/log" ] && cat "$work/log"; exit 1; }
(umask 000 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/log" 2>&1) || fail "cpack:"
tools=$(ls "$work"/fli-tools_*.deb) && dev=$(ls "$work"/libfli-dev_*.deb) || fail "not both packages made:"
lintian --fail-on error "$tools" "$dev" >"$work/log" 2>&1 || fail "lintian:"
grep '^W:' "$work/log" || true
for deb in "$tools" "$dev"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg -c "$deb" >"$work/$name.contents"
  loose=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/$name.contents")
  [ -z "$loose" ] || fail "$name: folders not 755: $loose"
  for doc in copyright changelog.gz; do
    grep -q " ./usr/share/doc/$name/$doc$" "$work/$name.contents" || fail "$name has no $doc"
  done
done
dpkg-deb -f "$tools" Depends >"$work/log"
grep -q 'libsdl2-2.0-0' "$work/log" || fail "fli-tools does not depend on SDL:"
for program in quillop vantreel flimake; do
  grep -q " ./usr/bin/$program$" "$work/fli-tools.contents" || fail "fli-tools has no $program"
  grep -q " ./usr/share/man/man1/$program.1.gz$" "$work/fli-tools.contents" ||
    fail "fli-tools has no compressed manual page of $program"
done
headers=$(grep '\.h$' "$work/libfli-dev.contents" | awk '{ print $NF }')
[ -n "$headers" ] || fail "libfli-dev has no headers"
outside=$(echo "$headers" | grep -v '^\./usr/include/fli/[^/]*\.h$' || true)
[ -z "$outside" ] || fail "libfli-dev has headers outside usr/include/fli/: $outside"
for file in libflicore.a libfliwrite.a pkgconfig/fli.pc cmake/fli/fliConfig.cmake; do
  grep -q " ./usr/lib/.*$file$" "$work/libfli-dev.contents" || fail "libfli-dev has no $file"
done
echo "fli-tools and libfli-dev: no lintian error, folders 755, $(echo "$headers" | wc -l) headers under usr/include/fli/"
