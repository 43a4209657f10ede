# Sourced by scripts/windows.sh: the cross-built Qt and GoogleTest for Windows, each built once
# into a cache folder outside the repository and named by what it was built from, so a new
# compiler, a new Qt or another configure line gets a build of its own.
# Sets QT_PREFIX and GTEST_PREFIX.

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/multiplayer-doodahrix
toolchain_source=$PWD/cmake/mingw-w64-toolchain.cmake
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake

# qtbase's own features the program and its tests do not use are left out; Schannel does TLS, so
# no OpenSSL is shipped. Debian's source has no wintab (tablet events), and its cross patch turns
# androiddeployqt on. Direct2D stays: without it qwindows.dll does not link.
qt_configure=(-xplatform win32-g++ -qt-host-path /usr -release -shared -nomake tests
    -nomake examples -no-opengl -no-dbus -schannel -no-openssl -no-feature-sql
    -no-feature-concurrent -no-feature-xml -no-feature-printsupport -no-feature-tabletevent
    -no-feature-androiddeployqt -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype
    -qt-harfbuzz -qt-doubleconversion)

package_version() { dpkg-query -W -f='${Version}' "$1"; }

# A name fit for a folder, from the text that decides a build's result.
cache_key() {
    local hash
    hash=$(printf '%s\n' "$@" | cat - "$toolchain_source" | sha256sum | cut -c1-12)
    printf '%s-gcc%s-%s' "$(package_version qt6-base-dev | tr -c 'A-Za-z0-9.\n' '_')" \
        "$(package_version g++-mingw-w64-x86-64-posix | tr -c 'A-Za-z0-9.\n' '_')" "$hash"
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source needs a deb-src entry; Debian 12 images come with binary entries only.
ensure_deb_src() {
    if apt-get source --print-uris -qq qt6-base >/dev/null 2>&1; then
        return
    fi
    echo "windows: adding a deb-src entry for Debian's sources (needed once, for Qt's source)"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            as_root tee /etc/apt/sources.list.d/multiplayer-doodahrix-src.sources >/dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            as_root tee /etc/apt/sources.list.d/multiplayer-doodahrix-src.list >/dev/null
    fi
    as_root apt-get update -qq
}

# Shows a line every 5 % of a Ninja build (its status as "[done/total]") instead of every step.
ninja_progress() {
    local what=$1
    awk -v what="$what" '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), n, "/")
            pct = int(n[1] * 100 / n[2])
            if (pct >= shown + 5 || n[1] == n[2]) {
                shown = pct - pct % 5
                printf "%s: %d%% (%d of %d steps)\n", what, pct, n[1], n[2]
                fflush()
            }
        }'
}

ensure_cross_qt() {
    local key build log
    key=$(cache_key "${qt_configure[@]}" "$host_cmake_dir")
    QT_PREFIX=$cache_root/qt-$key
    if [ -f "$QT_PREFIX/.complete" ]; then
        return
    fi
    local started=$SECONDS
    echo "windows: building Qt $(package_version qt6-base-dev) for Windows once, into $QT_PREFIX"
    echo "windows: (a few minutes with several cores, about 11 with 2; later runs reuse it)"
    ensure_deb_src
    build=$cache_root/build-qt-$key
    rm -rf "$QT_PREFIX" "$build"
    mkdir -p "$build" "$QT_PREFIX"
    log=$build/build.log
    # The host tools refuse a cross build of another version, so the source is the host Qt's.
    (cd "$build" && apt-get source -qq --only-source \
        "qt6-base=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)") >"$log" 2>&1 || {
        tail -20 "$log"
        return 1
    }
    cp "$toolchain_source" "$QT_PREFIX/mingw-w64-toolchain.cmake"
    local source_dir
    source_dir=$(find "$build" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
    mkdir -p "$build/build"
    echo "windows: configuring Qt for Windows"
    (cd "$build/build" && "$source_dir/configure" -prefix "$QT_PREFIX" "${qt_configure[@]}" -- \
        -G Ninja -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/mingw-w64-toolchain.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir") >>"$log" 2>&1 || {
        tail -40 "$log"
        return 1
    }
    if ! NINJA_STATUS="[%f/%t] " cmake --build "$build/build" -j "$(nproc)" 2>&1 |
        tee -a "$log" | ninja_progress "windows: Qt"; then
        grep -B2 -A20 -m1 'FAILED:' "$log" || tail -40 "$log"
        return 1
    fi
    cmake --install "$build/build" >>"$log" 2>&1 || {
        tail -40 "$log"
        return 1
    }
    rm -rf "$build"
    touch "$QT_PREFIX/.complete"
    echo "windows: Qt for Windows built in $((SECONDS - started)) s"
}

ensure_cross_gtest() {
    local key build
    key=gtest-$(package_version googletest | tr -c 'A-Za-z0-9.\n' '_')-$(cache_key)
    GTEST_PREFIX=$cache_root/$key
    if [ -f "$GTEST_PREFIX/.complete" ]; then
        return
    fi
    echo "windows: building GoogleTest for Windows once, into $GTEST_PREFIX"
    build=$cache_root/build-$key
    rm -rf "$GTEST_PREFIX" "$build"
    cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_source" -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" \
        -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >"$build.log" 2>&1 &&
        cmake --build "$build" >>"$build.log" 2>&1 &&
        cmake --install "$build" >>"$build.log" 2>&1 || {
        tail -40 "$build.log"
        return 1
    }
    rm -rf "$build" "$build.log"
    touch "$GTEST_PREFIX/.complete"
}
