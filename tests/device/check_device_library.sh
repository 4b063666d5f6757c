#!/bin/sh
# Checks that a built libquarnel holds nothing of the desktop: its DT_NEEDED entries are only
# libraries a device has, its link line names no desktop library, and no object of it was compiled
# from a desktop-only file or included a desktop header (the compiler's dependency files list every
# header each object read).
#   check_device_library.sh BUILD_DIR
# Prints one line per finding and "device library: clean" when there is none; exits 1 on a finding.
set -u
build=$1
lib=$build/libquarnel.so
found=0
finding() { echo "desktop-only: $*"; found=1; }

[ -f "$lib" ] || { echo "no library $lib"; exit 1; }
[ -f "$build/quarnel-libraries.txt" ] || { echo "no list of the library's parts in $build"; exit 1; }

# What the library needs at load time.
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "readelf found no DT_NEEDED in $lib"; exit 1; }
device_libs='^(libEGL|libGLESv2|libz|libpng[0-9]*|libjpeg|libfreetype|libpugixml|libminizip|libarchive|libluajit-5\.1|libmbedcrypto|liblog|libdl|libm|libc|libstdc\+\+|libc\+\+|libc\+\+_shared|libc\+\+abi|libgcc_s|libpthread|ld-linux[-a-z0-9_.]*)\.so'
for name in $needed; do
  echo "$name" | grep -Eq "$device_libs" || finding "$lib needs $name"
done

# The link line.
link=$build/CMakeFiles/quarnel.dir/link.txt
[ -f "$link" ] || { echo "no link line $link"; exit 1; }
desktop_words='fontconfig|SDL2|sndfile|libjvm|-ljvm|/server/|X11|xcb|glfw|libGL\.|-lGL |GLX|wayland|quarnel_desktop'
grep -Eo "[^ ]*($desktop_words)[^ ]*" "$link" | sort -u | while read -r word; do
  echo "desktop-only: the link line names $word"
done
grep -Eq "$desktop_words" "$link" && found=1

# Every object of the library's parts, and what each one read.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$source_dir" ] || { echo "no source folder in $build/CMakeCache.txt"; exit 1; }
objects=0
sources=""
for target in $(cat "$build/quarnel-libraries.txt"); do
  for depfile in $(find "$build" -path "*/CMakeFiles/$target.dir/*" -name '*.o.d'); do
    objects=$((objects + 1))
    sources="$sources $(basename "$depfile" .o.d)"
    # The tree's own desktop folders are matched below the source folder, whatever its path holds.
    headers=$(tr ' \\' '\n\n' < "$depfile" | grep -E '\.(h|hpp|hh|H)$' | sed "s|^$source_dir/|@/|" |
      grep -E 'fontconfig/|/SDL2?/|SDL\.h|sndfile|/GLFW/|/X11/|jawt|/GL/gl\.h|/GL/glx|wayland-|^@/engine/platform/desktop/|^@/player/' |
      sed "s|^@/|$source_dir/|" | sort -u)
    for header in $headers; do
      finding "$(basename "$depfile" .o.d) ($target) includes $header"
    done
  done
done
[ "$objects" -gt 0 ] || { echo "no dependency files of the library's objects under $build"; exit 1; }
for source in $sources; do
  case $source in
    *_desktop.*) finding "the library compiles $source" ;;
  esac
done

if [ "$found" -ne 0 ]; then
  exit 1
fi
echo "device library: clean ($objects objects; needs $(echo $needed | tr '\n' ' '))"
