# scripts/windows sdk: OpenSSL, libpq, GoogleTest and Qt for x86_64-w64-mingw32, built once from
# Debian's source packages into the cache. Sourced by scripts/windows.

sdk_log=""
step_name=""
step() {
  step_name=$1
  printf '== scripts/windows sdk: %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"
  echo "===== $1 ($(date -u))" >>"$sdk_log"
}
step_failed() {
  echo "scripts/windows sdk: step \"$step_name\" failed; its log is $sdk_log" >&2
  tail -n 30 "$sdk_log" >&2 || true
}

# A private apt configuration that reads the machine's own sources as deb-src: the system's apt
# configuration stays as it is, and no archive is named here.
apt_private() {
  local dir=$1 f
  mkdir -p "$dir/etc/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  : >"$dir/etc/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$dir/etc/sources.list"
  fi
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$dir/etc/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$dir/etc/sources.list.d/$(basename "$f")"
  done
  cat >"$dir/apt.conf" <<EOF
Dir::Etc::sourcelist "$dir/etc/sources.list";
Dir::Etc::sourceparts "$dir/etc/sources.list.d";
Dir::State::lists "$dir/lists";
Dir::Cache "$dir/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "root";
EOF
}

# The candidate versions of a source package, best first: the host's own if the archive still has
# its source, then the archive's others of the same upstream series, newest first.
source_versions() {
  local conf=$1 pkg=$2 want=$3 series=$4 versions
  versions=$(apt-cache -c "$conf" showsrc --only-source "$pkg" 2>/dev/null | sed -n 's/^Version: //p' |
    grep -E "^(.:)?$series" | sort -V -r -u)
  if echo "$versions" | grep -qxF "$want"; then
    echo "$want"
    echo "$versions" | grep -vxF "$want"
  else
    echo "$versions"
  fi
}

# Fetches (checked by apt) and unpacks the first candidate the archive serves; prints its version.
fetch_source() {
  local conf=$1 pkg=$2 want=$3 series=$4 work=$5 v
  for v in $(source_versions "$conf" "$pkg" "$want" "$series"); do
    if [ -f "$work/$pkg-$v/.unpacked" ]; then echo "$v"; return 0; fi
    local tmp="$work/$pkg-$v.fetch"
    rm -rf "$tmp" "$work/$pkg-$v"
    mkdir -p "$tmp"
    if (cd "$tmp" && apt-get -c "$conf" source --download-only "$pkg=$v") >>"$sdk_log" 2>&1; then
      dpkg-source --no-check -x "$tmp"/*.dsc "$work/$pkg-$v" >>"$sdk_log" 2>&1
      rm -rf "$tmp"
      touch "$work/$pkg-$v/.unpacked"
      echo "$v"
      return 0
    fi
    echo "$pkg $v: the archive does not serve its source; trying the next" >>"$sdk_log"
    rm -rf "$tmp"
  done
  echo "$pkg: no source package of series $series could be fetched" >>"$sdk_log"
  return 1
}

cmd_sdk() {
  deps
  local sdk key
  key=$(sdk_key)
  sdk="$cache/windows-sdk-$key"
  if [ -f "$sdk/.complete" ]; then
    say "SDK is ready in $sdk"
    return 0
  fi
  local work="$cache/windows-sdk-work"
  mkdir -p "$work" "$cache"
  sdk_log="$cache/windows-sdk-$key.log"
  : >"$sdk_log"
  trap step_failed ERR
  local started=$SECONDS
  echo "scripts/windows sdk: building into $sdk; log: $sdk_log"
  rm -rf "$sdk"
  mkdir -p "$sdk"

  step "source packages"
  local apt="$work/apt"
  apt_private "$apt"
  apt-get -c "$apt/apt.conf" update >>"$sdk_log" 2>&1
  local v_ssl v_pq v_qt qt_host
  qt_host=$(installed_version qt6-base-dev)
  v_ssl=$(fetch_source "$apt/apt.conf" openssl "$(installed_version libssl3)" 3. "$work")
  v_pq=$(fetch_source "$apt/apt.conf" postgresql-15 "$(installed_version libpq5)" 15. "$work")
  # Qt's build runs the host's Qt tools: only the very same version will do.
  v_qt=$(fetch_source "$apt/apt.conf" qt6-base "$qt_host" "${qt_host%%+*}" "$work")
  [ "$v_qt" = "$qt_host" ] || { echo "qt6-base $qt_host has no source in the archive" >>"$sdk_log"; false; }
  echo "openssl $v_ssl, postgresql-15 $v_pq, qt6-base $v_qt" | tee -a "$sdk_log"

  step "OpenSSL $v_ssl"
  # The folders OpenSSL reads its configuration and modules from, compiled in. Configure takes any
  # folder given as relative to the install prefix, which would be a Unix path here: Windows would
  # read it on the current drive, where any user may create it. This one is the usual place, which
  # only an administrator can write.
  local ssl_dir="C:/Program Files/Common Files/SSL"
  local b="$work/build-openssl"
  rm -rf "$b"
  cp -a "$work/openssl-$v_ssl" "$b"
  (cd "$b" &&
    ./Configure mingw64 --cross-compile-prefix=$target- --prefix="$sdk" --libdir=lib \
      shared no-tests &&
    make -j"$jobs" build_sw OPENSSLDIR="$ssl_dir" ENGINESDIR="$ssl_dir/engines-3" \
      MODULESDIR="$ssl_dir/ossl-modules" &&
    make install_sw) >>"$sdk_log" 2>&1

  step "libpq $v_pq"
  b="$work/build-postgresql"
  rm -rf "$b"
  cp -a "$work/postgresql-15-$v_pq" "$b"
  (cd "$b" &&
    ./configure --host=$target --prefix="$sdk" --with-ssl=openssl --without-readline --without-icu \
      --without-zlib --without-llvm CPPFLAGS="-I$sdk/include" LDFLAGS="-L$sdk/lib" &&
    make -C src/include -j"$jobs" && make -C src/common -j"$jobs" && make -C src/port -j"$jobs" &&
    make -C src/interfaces/libpq -j"$jobs" && make -C src/interfaces/libpq install &&
    cp src/include/postgres_ext.h src/include/pg_config_ext.h "$sdk/include/") >>"$sdk_log" 2>&1

  step "GoogleTest $(installed_version libgtest-dev)"
  b="$work/build-googletest"
  rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdk" -Dgtest_disable_pthreads=OFF \
    >>"$sdk_log" 2>&1
  cmake --build "$b" -j"$jobs" >>"$sdk_log" 2>&1
  cmake --install "$b" >>"$sdk_log" 2>&1

  step "Qt $v_qt (Core, Gui, Widgets, Test; about 12 minutes on two cores)"
  local qsrc="$work/qt6-base-$v_qt"
  # Debian's repacked source leaves out the tablet headers; Wine's development package has them,
  # written for Wine's own A/W type macros, which a Windows build defines here.
  mkdir -p "$qsrc/src/3rdparty/wintab"
  cat >"$qsrc/src/3rdparty/wintab/wintab.h" <<'EOF'
#pragma once
#include <windows.h>
#ifndef WINELIB_NAME_AW
#  ifdef UNICODE
#    define WINELIB_NAME_AW(name) name##W
#  else
#    define WINELIB_NAME_AW(name) name##A
#  endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#  define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#include "/usr/include/wine/wine/windows/wintab.h"
#ifndef API
#  define API WINAPI
#endif
EOF
  echo '#include "/usr/include/wine/wine/windows/pktdef.h"' >"$qsrc/src/3rdparty/wintab/pktdef.h"
  b="$work/build-qtbase"
  rm -rf "$b"
  cmake -S "$qsrc" -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdk" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DBUILD_WITH_PCH=OFF -DFEATURE_precompile_header=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_sql=OFF \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_testlib=ON -DFEATURE_gui=ON -DFEATURE_widgets=ON \
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF \
    -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_sql_psql=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF \
    -DQT_FEATURE_minimal=OFF \
    >>"$sdk_log" 2>&1
  cmake --build "$b" -j"$jobs" >>"$sdk_log" 2>&1
  cmake --install "$b" >>"$sdk_log" 2>&1

  step "finish"
  {
    echo "openssl $v_ssl"
    echo "postgresql-15 $v_pq"
    echo "qt6-base $v_qt"
    echo "googletest $(installed_version libgtest-dev)"
    echo "g++-mingw-w64-x86-64-posix $(installed_version g++-mingw-w64-x86-64-posix)"
  } >"$sdk/VERSIONS"
  rm -rf "$work/build-openssl" "$work/build-postgresql" "$work/build-googletest" "$work/build-qtbase"
  touch "$sdk/.complete"
  trap - ERR
  say "SDK ready in $sdk ($(du -sh "$sdk" | cut -f1), $(((SECONDS - started) / 60)) min)"
}
