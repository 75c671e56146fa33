# cmake --install as a shell whose umask is 000 runs it (the root shell of some container
# images): every folder is 755 and no file writable by others all the same. The headers are
# the interface and nothing else: each compiles on its own from the installed tree, and
# every one is reached from the two headers of the libraries.
#   install.sh BUILD_DIR PREFIX
set -e
build=$1 prefix=$2
rm -rf "$prefix"
(umask 000 && cmake --install "$build" --prefix "$prefix" >/dev/null)

loose=$(find "$prefix" ! -type l -perm /022)
[ -z "$loose" ] || { echo "writable by others after an install under umask 000:"; echo "$loose"; exit 1; }

include="$prefix/include"
outside=$(find "$include" ! -type d ! -path "$include/fli/*")
[ -z "$outside" ] || { echo "installed outside include/fli/:"; echo "$outside"; exit 1; }
for header in "$include"/fli/*.h; do
  printf '#include <fli/%s>\n' "${header##*/}" |
    c++ -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror \
      -I"$include" -x c++ - || { echo "${header##*/} does not compile on its own"; exit 1; }
done
reached=$(printf '#include <fli/flicore.h>\n#include <fli/fliwrite.h>\n' |
  c++ -std=c++20 -MM -I"$include" -x c++ - | tr ' \\' '\n\n' | grep '\.h$' | sort)
installed=$(ls "$include"/fli/*.h | sort)
[ "$reached" = "$installed" ] || {
  echo "installed headers that neither library header includes:"
  echo "$installed" | grep -vxF "$reached"
  exit 1
}
echo "installed: $(echo "$installed" | wc -l) headers under include/fli/, no folder or file writable by others"
