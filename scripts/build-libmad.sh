#!/usr/bin/env bash
# Builds libmad, the MPEG audio decoder, from the original source tarball
# that Debian's source package carries, with the fixes in
# third_party/libmad/ applied: a static libmad.a and its mad.h under PREFIX.
#
#   build-libmad.sh PREFIX [HOST]
#
# HOST is a cross compiler's triplet (i686-w64-mingw32 for the Windows DLL);
# without it the library is built for this machine, with CC and CFLAGS from
# the environment (a sanitizer build to fuzz it, for instance).
#
# The arithmetic is libmad's 64-bit fixed-point one (FPM_64BIT): every
# product is formed in 64 bits and shifted right by 28 without rounding, so
# the samples are bit for bit those of Debian's amd64 package. No accuracy or
# speed option, no architecture-specific shortcut.
#
# Needs a deb-src entry for apt (scripts/setup-windows.sh adds one).
set -euo pipefail

prefix=$(realpath -m "$1")
host=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
patches=("$root"/third_party/libmad/*.patch)
shopt -u nullglob

tarball=libmad_0.15.1b.orig.tar.gz
tarball_sha256=bbfac3ed6bfbc2823d3775ebb931087371e142bb0e9bb1bee51a76a6e0078690

if [ -n "$host" ]; then
  cc="$host-gcc"
  # SSE2 arithmetic and no fused operations, as in the rest of the DLL.
  cflags="-O2 -msse2 -mfpmath=sse -ffp-contract=off"
else
  cc=${CC:-cc}
  cflags=${CFLAGS:--O2}
fi

# The fixed-point arithmetic overflows int on loud or damaged frames (a sum
# of two samples near full scale, a doubled product) and counts on the
# overflow wrapping around, which C leaves undefined: -fwrapv makes the
# wrap-around the defined result, so that no optimiser can assume otherwise.
cflags="$cflags -fwrapv"

# Rebuild only when the source, the fixes or the options change.
stamp_text=$(
  echo "$host|$cc|$cflags|$tarball_sha256"
  cat "$0" ${patches[@]+"${patches[@]}"}
)
stamp="$prefix/.built"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(echo "$stamp_text" | sha256sum)" ] && [ -f "$prefix/lib/libmad.a" ]; then
  exit 0
fi

download="$prefix/download"
mkdir -p "$download"
if ! echo "$tarball_sha256  $download/$tarball" | sha256sum -c --status 2>/dev/null; then
  # Debian's own diff is not always served beside the tarball; apt-get then
  # fails although the tarball, all that is needed here, has arrived.
  (cd "$download" && apt-get source --download-only libmad >/dev/null 2>&1) || true
  if ! echo "$tarball_sha256  $download/$tarball" | sha256sum -c --status; then
    echo "build-libmad: could not fetch $tarball with apt-get source (is there a deb-src entry?)" >&2
    exit 1
  fi
fi

work="$prefix/source"
rm -rf "$work" "$prefix/include" "$prefix/lib"
mkdir -p "$work"
tar -xzf "$download/$tarball" -C "$work" --strip-components=1
for p in ${patches[@]+"${patches[@]}"}; do
  patch -d "$work" -p1 --quiet --forward < "$p"
done

configure_args=(--prefix="$prefix" --disable-shared --enable-static --disable-debugging
  --enable-fpm=64bit --disable-aso)
[ -n "$host" ] && configure_args+=(--host="$host")
(
  cd "$work"
  # Configure turns -O2 into gcc 2 flags (-fforce-mem, -fforce-addr) that
  # gcc 12 refuses, so it sees no optimisation flag here and make gets the
  # real ones.
  CC="$cc" CFLAGS="" ./configure "${configure_args[@]}" >configure.log 2>&1 ||
    { cat configure.log >&2; exit 1; }
  make -j2 CFLAGS="$cflags" >make.log 2>&1 || { tail -40 make.log >&2; exit 1; }
  make install >>make.log 2>&1
)
grep -q '^# define FPM_64BIT' "$prefix/include/mad.h"
echo "$stamp_text" | sha256sum >"$stamp"
echo "libmad: $prefix/lib/libmad.a ($cc $cflags)"
