# Installs the Debian packages in a scratch root and uses them from there: the three programs
# convert, make and play a file, and the consumer builds against the library package through
# pkg-config and the CMake package. Removing the packages leaves no file behind.
#   packages_installed.sh PACKAGES WORK LIBDIR CONSUMER SAMPLE
set -e
packages=$1 work=$2 libdir=$3 consumer=$4 sample=$5
here=$(dirname "$0")
rm -rf "$work"
fail() { echo "$1"; [ -s "$work/log" ] && cat "$work/log"; exit 1; }
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$work/play"
: >"$root/var/lib/dpkg/status"
# The scratch root has none of the dependencies: they are the machine's own.
dpkg --root="$root" --force-not-root --force-depends -i "$packages"/*.deb >"$work/log" 2>&1 || fail "dpkg -i:"

printf q | SDL_VIDEODRIVER=dummy "$root/usr/bin/quillop" "$sample" "$work/play/sliced.fli" >"$work/log" \
  && [ -s "$work/play/sliced.fli" ] && [ ! -s "$work/log" ] || fail "installed quillop:"
ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=14 -frames:v 3 "$work/frame%d.png"
"$root/usr/bin/flimake" "$work/play/made.fli" "$work"/frame*.png >"$work/log" 2>&1 \
  && [ -s "$work/play/made.fli" ] && [ ! -s "$work/log" ] || fail "installed flimake:"
(cd "$work/play" && SDL_VIDEODRIVER=dummy "$root/usr/bin/vantreel" </dev/null >"$work/log") \
  && [ ! -s "$work/log" ] || fail "installed vantreel:"

for how in pkg-config package; do
  sh "$here/consumer.sh" $how "$root/usr/$libdir" "$work/consumer_$how" "$consumer" "$sample" ||
    fail "the consumer against the installed package, through $how:"
done

dpkg --root="$root" --force-not-root -r fli-tools libfli-dev >"$work/log" 2>&1 || fail "dpkg -r:"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after dpkg -r: $left"
echo "installed in a scratch root, used from there and removed"
