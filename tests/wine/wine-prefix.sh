# Sourced by the Wine tests: the Wine prefix they share, in <work dir>/prefix,
# made once per Wine version and kept. Sets and exports WINEPREFIX and what
# Wine needs to run quietly, with Korean file names intact.
# wine_prefix <work dir>
wine_prefix() {
  local work=$1
  export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko: nothing here needs .NET or HTML, and asking to install
  # them would wait for an answer. No winemenubuilder: shortcuts made in the
  # prefix (the installer's) must not become menu entries of this machine.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # Wine names files from the locale's character set: it must be UTF-8 for
  # Korean names to reach Windows intact.
  export LC_ALL=C.UTF-8
  mkdir -p "$work"
  local wine_version start
  wine_version=$(wine --version)
  if [ "$(cat "$WINEPREFIX/.orchard-wine-version" 2>/dev/null)" != "$wine_version" ]; then
    rm -rf "$WINEPREFIX"
    start=$(date +%s)
    wineboot --init >"$work/wineboot.log" 2>&1
    wineserver --wait
    echo "$wine_version" >"$WINEPREFIX/.orchard-wine-version"
    echo "wine-prefix: made a Wine prefix ($wine_version) in $(($(date +%s) - start)) s"
  fi
  # The prefix's desktop is a folder of its own, not this machine's home
  # (where Wine points it): the installer puts a shortcut there.
  local desktop
  for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
    if [ -L "$desktop" ]; then
      rm "$desktop"
      mkdir "$desktop"
    fi
  done
}
