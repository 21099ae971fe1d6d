# shellcheck shell=bash
# Wine for the Windows tests, benchmark and demo, sourced by every script
# that runs Windows programs: one private prefix per ABI, cached under
# build/cache, each with its own wineserver, ended when done.
#
#   wine_use win32|win64   picks the ABI: prefix, loader, preset and build folder
#   lua_use lua5.1|luajit  picks a Windows Lua host of that ABI
#   wine_lock, wine_prefix, wine_stop, wine_run PROGRAM ARGS...

glimwerk_root=${glimwerk_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
export WINEDEBUG=-all
# No Mono or Gecko installers: they would ask, and nothing here needs them.
export WINEDLLOVERRIDES="mscoree=;mshtml="

wine_abis=(win32 win64)
wine_luas=(lua5.1 luajit)

# One row per ABI: Wine's prefix type and loader, the CMake preset and its
# build folder. A 32-bit system for the 32-bit DLL, as on a 32-bit Windows;
# a 64-bit one for the 64-bit DLL (Debian keeps wine64 off PATH).
wine_use() {  # ABI
  wine_abi=$1
  case "$1" in
    win32) WINEARCH=win32 wine_loader=wine preset=windows ;;
    win64) WINEARCH=win64 wine_loader=$(command -v wine64 || echo /usr/lib/wine/wine64) preset=windows64 ;;
    *) echo "wine: unknown ABI '$1' (win32 or win64)" >&2; return 2 ;;
  esac
  export WINEARCH
  # GLIMWERK_WINEPREFIX: another place for the prefixes (-win32, -win64 is added).
  export WINEPREFIX=${GLIMWERK_WINEPREFIX:-$glimwerk_root/build/cache/wine-prefix}-$1
  # GLIMWERK_BUILDS: test other builds of the DLLs (and their test
  # programs), a folder with windows/ and windows64/ as build/ has them.
  dll_dir=${GLIMWERK_BUILDS:-$glimwerk_root/build}/$preset
  lua_use lua5.1
}

# A Lua host for Windows of the current ABI (scripts/build-lua-windows).
lua_use() {  # LUA
  wine_lua=$1
  lua_dir=$glimwerk_root/build/cache/$1-$wine_abi
  case "$1" in
    lua5.1) lua_exe=$lua_dir/lua.exe ;;
    luajit) lua_exe=$lua_dir/luajit.exe ;;
    *) echo "wine: unknown Lua '$1' (lua5.1 or luajit)" >&2; return 2 ;;
  esac
}

wine_run() { "$wine_loader" "$@"; }

# A Unix path as Wine's Z: drive sees it.
winpath() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s\n' "${path//\//\\}"
}

# One run at a time over the cached prefixes: a second run would end the
# first one's wineservers. The lock lasts as long as the calling shell.
wine_lock() {
  mkdir -p "$glimwerk_root/build/cache"
  exec 9>"$glimwerk_root/build/cache/wine.lock"
  flock 9
}

# Creates the current ABI's prefix once (wineboot takes seconds and 0.6 to
# 1.3 GB) and reuses it while the Wine version is the same. Needs $DISPLAY.
wine_prefix() {
  local ready=$WINEPREFIX/.glimwerk-ready version
  version=$(wine --version)
  if [ -f "$ready" ] && [ "$(cat "$ready")" = "$version" ]; then
    return 0
  fi
  echo "wine: creating the $wine_abi prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wine_run wineboot -i >/dev/null 2>&1 || { echo "wine: wineboot failed" >&2; return 1; }
  wineserver -w
  echo "$version" >"$ready"
}

# Ends the current prefix's wineserver and every Wine process of it, nothing
# else.
wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Ends the wineservers of every prefix (an EXIT trap).
wine_stop_all() {
  local abi saved=${wine_abi:-}
  for abi in "${wine_abis[@]}"; do
    wine_use "$abi"
    wine_stop
  done
  [ -z "$saved" ] || wine_use "$saved"
}

# The Lua hosts for Windows, then the DLL and the Windows test programs of
# the given ABIs (default both).
build_windows() {  # [ABI...]
  local abi abis=("$@")
  [ $# -gt 0 ] || abis=("${wine_abis[@]}")
  (cd "$glimwerk_root" && scripts/build-lua-windows) || return 1
  for abi in "${abis[@]}"; do
    wine_use "$abi"
    (cd "$glimwerk_root" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset") || return 1
  done
}

wine_use win32
