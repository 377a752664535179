#!/bin/sh
# Builds the libraries of the browser build with Emscripten: SDL2, SDL2_image
# (SVG only), FreeType, SDL2_ttf and libmd (SHA-1), each from Debian's own
# source package of the version this machine has.
# The sources come through a private deb-src list kept in the build folder,
# so the machine's apt configuration is never touched. Libraries already
# built for the same version are kept.
#
#   sh tools/build-web-libs.sh [BUILD_DIR]    (default: build-web)
#
# Installs into BUILD_DIR/libs/prefix, which the browser build links.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "${1:-$root/build-web}" && cd "${1:-$root/build-web}" && pwd)"
libs="$build/libs"
prefix="$libs/prefix"
apt_dir="$libs/apt"
sources="$libs/sources"
jobs="$(nproc)"
export NODE_PATH=/usr/share/nodejs

# Each library: its Debian source package and the installed package whose
# source version it must match.
LIBRARIES="libsdl2:libsdl2-dev freetype:libfreetype-dev libsdl2-image:libsdl2-image-dev
libsdl2-ttf:libsdl2-ttf-dev libmd:libmd0"

apt_options() {
  echo "-o Dir::Etc::sourcelist=$apt_dir/sources.list -o Dir::Etc::sourceparts=-" \
       "-o Dir::State::Lists=$apt_dir/lists -o Dir::Cache=$apt_dir/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=root"
}

# The same Debian archive and suites that the machine's own lists name,
# read from apt's policy so that one-line and deb822 configurations both work.
write_source_list() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  apt-cache policy | awk -v keyring="$keyring" '
    /^ *[0-9]+ (https?|ftp):/ { uri = $2; split($3, sc, "/"); next }
    /release .*o=Debian[,$]/ && uri != "" { print "deb-src [signed-by=" keyring "] " uri " " sc[1] " " sc[2]; uri = "" }
    /release/ { uri = "" }' | sort -u > "$apt_dir/sources.list"
  if [ ! -s "$apt_dir/sources.list" ]; then
    echo "build-web-libs: no Debian archive in the machine's apt lists" >&2
    exit 1
  fi
}

source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

update_lists() {
  write_source_list
  # shellcheck disable=SC2046
  apt-get $(apt_options) update >"$libs/build/apt-update.log" 2>&1 ||
    { cat "$libs/build/apt-update.log" >&2; exit 1; }
}

# Unpacks the source of package $1 (version $2) into $sources; prints its folder.
fetch_source() {
  package="$1" version="$2"
  folder="$sources/$package-$version"
  download="$sources/download-$package"
  if [ ! -d "$folder" ]; then
    rm -rf "$download" && mkdir -p "$download" || return 1
    # shellcheck disable=SC2046
    (cd "$download" && apt-get $(apt_options) source --download-only "$package=$version" &&
     dpkg-source -x ./*.dsc unpacked) >&2 || return 1
    mv "$download/unpacked" "$folder" && rm -rf "$download" || return 1
  fi
  echo "$folder"
}

emcmake_build() {
  name="$1" source="$2"
  shift 2
  rm -rf "$libs/build/$name"
  emcmake cmake -S "$source" -B "$libs/build/$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" &&
  cmake --build "$libs/build/$name" -j"$jobs" &&
  cmake --install "$libs/build/$name"
}

build_libsdl2() {
  emcmake_build sdl2 "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
}

build_freetype() {
  emcmake_build freetype "$1" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_libsdl2_image() {
  emcmake_build sdl2_image "$1" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
    -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=OFF \
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}

build_libsdl2_ttf() {
  emcmake_build sdl2_ttf "$1" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a"
}

build_libmd() {
  rm -rf "$libs/build/libmd" && mkdir -p "$libs/build/libmd"
  (cd "$libs/build/libmd" && emconfigure "$1/configure" --host=wasm32-unknown-none --prefix="$prefix" \
     --disable-shared --enable-static CFLAGS=-O2 && emmake make -j"$jobs" -C src &&
   emmake make -C src install && emmake make -C include install)
}

mkdir -p "$prefix" "$sources" "$libs/build"
lists_updated=""
command -v emcmake >/dev/null || { echo "build-web-libs: no Emscripten; run tools/install-deps.sh" >&2; exit 1; }
for entry in $LIBRARIES; do
  package="${entry%%:*}"
  version="$(source_version "${entry#*:}")"
  if [ -z "$version" ]; then
    echo "build-web-libs: ${entry#*:} is not installed; run tools/install-deps.sh" >&2
    exit 1
  fi
  stamp="$prefix/.built-$package-$version"
  [ -f "$stamp" ] && continue
  echo "building $package $version for the browser"
  if [ ! -d "$sources/$package-$version" ] && [ -z "$lists_updated" ]; then
    update_lists
    lists_updated=yes
  fi
  log="$libs/build/$package.log"
  if ! folder="$(fetch_source "$package" "$version" 2>"$log")"; then
    cat "$log" >&2
    echo "build-web-libs: cannot fetch the source of $package $version" >&2
    exit 1
  fi
  if ! "build_$(echo "$package" | tr - _)" "$folder" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "build-web-libs: building $package failed; the whole log is $log" >&2
    exit 1
  fi
  rm -f "$prefix/.built-$package-"*
  touch "$stamp"
done
