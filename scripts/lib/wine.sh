# Wine for the Windows tests and demo, sourced by scripts/test-windows,
# scripts/demo-windows and tests/windows/run: one private 32-bit prefix,
# cached under build/cache, and its own wineserver, ended when done.

glimwerk_root=${glimwerk_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
export WINEPREFIX=${GLIMWERK_WINEPREFIX:-$glimwerk_root/build/cache/wine-prefix}
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installers: they would ask, and nothing here needs them.
export WINEDLLOVERRIDES="mscoree=;mshtml="

lua_windows=$glimwerk_root/build/cache/lua-windows
# GLIMWERK_DLL_DIR: test another build of the DLL (and its test programs).
dll_dir=${GLIMWERK_DLL_DIR:-$glimwerk_root/build/windows}

# A Unix path as Wine's Z: drive sees it.
winpath() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s\n' "${path//\//\\}"
}

# One run at a time per prefix: a second run would end the first one's
# wineserver. The lock lasts as long as the calling shell.
wine_lock() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
}

# Creates the prefix once (wineboot takes seconds and ~600 MB) and reuses it
# while the Wine version is the same. Needs $DISPLAY.
wine_prefix() {
  local ready=$WINEPREFIX/.glimwerk-ready version
  version=$(wine --version)
  if [ -f "$ready" ] && [ "$(cat "$ready")" = "$version" ]; then
    return 0
  fi
  echo "wine: creating the prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1 || { echo "wine: wineboot failed" >&2; return 1; }
  wineserver -w
  echo "$version" >"$ready"
}

# Ends this prefix's wineserver and every Wine process of it, nothing else.
wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Lua 5.1 for Windows, then the DLL and the Windows test programs.
build_windows() {
  (cd "$glimwerk_root" &&
    scripts/build-lua-windows &&
    cmake --preset windows >/dev/null &&
    cmake --build --preset windows)
}
