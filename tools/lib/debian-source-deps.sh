# Shared by the scripts that build SDL2, SDL2_image, SDL2_ttf, FreeType and
# zlib for another target from Debian's own source packages
# (tools/build-web-deps, tools/build-windows-deps). Sourced, not run. The
# caller sets before sourcing:
#   DEPS_TOOL    its name, for messages
#   DEPS_ROOT    the cache directory; each build lands in DEPS_ROOT/<key>/
#   DEPS_BINS    Debian binary packages whose source packages are built
#   DEPS_LABEL   (associative array, optional) a short name of each in the key
# and then calls, in order:
#   deps_packages <package>...       installs what the build needs
#   deps_versions                    source name/version of each of DEPS_BINS;
#                                    each of DEPS_BINS installed in that version
#   deps_key <text>                  the cache key: <text> plus the versions
#   deps_done_or_lock                prints the prefix and exits when built
#   deps_begin                       deb-src entries, a temporary stage
#   deps_build <label> <bin> <configure command...>   one CMake project
#   deps_build_zlib <label> <bin> <command...>          zlib, static
#   deps_fix_static_configs          SDL2_image/SDL2_ttf/FreeType configs, see below
#   deps_finish                      renames the stage into place, prints it
# Progress goes to standard error; the prefix path is the last line on
# standard output. A failed or interrupted build is never taken for a
# finished one: everything is built in DEPS_ROOT/.building-<key>.* and renamed
# at the end; its logs are kept in DEPS_ROOT/last-failure-logs.

deps_say() { echo "$DEPS_TOOL: $*" >&2; }
deps_die() {
  deps_say "$*"
  exit 1
}

command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 ||
  deps_die "this script needs Debian's apt (it builds from Debian's source packages)"

deps_sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then deps_sudo=(sudo); fi
deps_as_root() {
  if [ "$(id -u)" -ne 0 ] && [ ${#deps_sudo[@]} -eq 0 ]; then
    deps_die "not root and no sudo; run as root: $*"
  fi
  "${deps_sudo[@]}" "$@"
}

deps_apt_updated=0
deps_apt_update() {
  deps_say "apt-get update"
  deps_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
  deps_apt_updated=1
}

deps_packages() {
  local missing=() pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  deps_say "installing ${missing[*]}"
  # A fresh machine may have no package lists yet.
  if [ $deps_apt_updated -eq 0 ]; then deps_apt_update; fi
  deps_as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Source package name and version of the candidate version of each of
# DEPS_BINS, and that version, from the local package lists (no network; one
# apt-cache call).
declare -A deps_src_name deps_src_version deps_bin_version
deps_read_versions() {
  local records bin version source
  # shellcheck disable=SC2086
  records=$(apt-cache show --no-all-versions $DEPS_BINS 2>/dev/null) || return 1
  deps_src_name=() deps_src_version=() deps_bin_version=()
  while IFS=$'\t' read -r bin version source; do
    [ -n "$bin" ] && [ -n "$version" ] || continue
    deps_src_name[$bin]=$bin
    deps_src_version[$bin]=$version
    deps_bin_version[$bin]=$version
    if [ -n "$source" ]; then
      deps_src_name[$bin]=${source%% *}
      # "Source: name (version)" when the binary version differs (binNMU).
      if [[ $source == *"("*")"* ]]; then
        version=${source#*(}
        deps_src_version[$bin]=${version%)*}
      fi
    fi
  done < <(awk -v RS= -F '\n' '{
      p = v = s = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Package: /) p = substr($i, 10)
        else if ($i ~ /^Version: /) v = substr($i, 10)
        else if ($i ~ /^Source: /) s = substr($i, 9)
      }
      print p "\t" v "\t" s
    }' <<<"$records")
  for bin in $DEPS_BINS; do
    [ -n "${deps_src_version[$bin]:-}" ] || return 1
  done
}

deps_versions() {
  if ! deps_read_versions; then
    deps_apt_update
    deps_read_versions || deps_die "apt does not know all of $DEPS_BINS"
  fi
  deps_dev_packages
}

# tools/make-notices traces each library of the cache through the same file
# in the installed -dev package, which must be of the source version the
# cache was built from: installs (or upgrades) each of DEPS_BINS to the
# version whose source is built.
deps_dev_packages() {
  local wanted=() bin installed
  for bin in $DEPS_BINS; do
    installed=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$bin" 2>/dev/null || true)
    [ "$installed" = "installed ${deps_bin_version[$bin]}" ] || wanted+=("$bin=${deps_bin_version[$bin]}")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  deps_say "installing ${wanted[*]} (the notices trace the libraries built here through them)"
  deps_as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${wanted[@]}" >&2
}

# deps_key <prefix>: DEPS_KEY names <prefix> and every source version, so that
# a change of any of them builds afresh.
deps_key() {
  deps_key_prefix=$1
  local raw=$1 bin
  for bin in $DEPS_BINS; do
    raw+="-${DEPS_LABEL[$bin]:-${deps_src_name[$bin]}}${deps_src_version[$bin]}"
  done
  # Debian versions may hold ':' (epoch) and '~'; keep the name portable.
  DEPS_KEY=$(tr -c 'A-Za-z0-9.+_\n-' '_' <<<"$raw")
}

deps_finished() { [ -f "$DEPS_ROOT/$DEPS_KEY/prefix/.complete" ]; }

deps_done_or_lock() {
  if deps_finished; then
    echo "$DEPS_ROOT/$DEPS_KEY/prefix"
    exit 0
  fi
  mkdir -p "$DEPS_ROOT"
  # One build at a time per cache; a second caller waits and then finds it done.
  exec 9>"$DEPS_ROOT/.lock"
  if ! flock -n 9; then
    deps_say "another build is running in $DEPS_ROOT; waiting for it"
    flock 9
  fi
  if deps_finished; then
    echo "$DEPS_ROOT/$DEPS_KEY/prefix"
    exit 0
  fi
}

deps_have_source_version() {
  local records
  records=$(apt-cache showsrc --only-source "$1" 2>/dev/null || true)
  grep -qxF "Version: $2" <<<"$records"
}
deps_all_sources_known() {
  local bin
  for bin in $DEPS_BINS; do
    deps_have_source_version "${deps_src_name[$bin]}" "${deps_src_version[$bin]}" || return 1
  done
}
deps_have_deb_src() {
  grep -rqsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' \
    /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
# Adds deb-src entries mirroring the deb ones (the same file names as
# tools/build-web-deps writes, so the two never add them twice).
deps_add_deb_src() {
  local dir=/etc/apt/sources.list.d tmp
  tmp=$(mktemp)
  if [ -f $dir/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' $dir/debian.sources >"$tmp"
    deps_as_root install -m 644 "$tmp" $dir/orchard-44-deb-src.sources
  elif [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >"$tmp"
    [ -s "$tmp" ] || { rm -f "$tmp"; deps_die "no deb lines in /etc/apt/sources.list to mirror as deb-src"; }
    deps_as_root install -m 644 "$tmp" $dir/orchard-44-deb-src.list
  else
    rm -f "$tmp"
    deps_die "found no apt sources to mirror as deb-src; add deb-src entries for Debian"
  fi
  rm -f "$tmp"
  deps_say "added deb-src entries in $dir/orchard-44-deb-src.*"
}

deps_cleanup() {
  local rc=$?
  if [ $rc -ne 0 ] && [ -d "$deps_stage/logs" ]; then
    rm -rf "$DEPS_ROOT/last-failure-logs"
    cp -r "$deps_stage/logs" "$DEPS_ROOT/last-failure-logs" 2>/dev/null || true
    deps_say "failed; logs kept in $DEPS_ROOT/last-failure-logs"
  fi
  rm -rf "$deps_stage"
}

# Sets DEPS_PREFIX (where deps_build installs) and DEPS_WORK.
deps_begin() {
  deps_packages dpkg-dev
  if ! deps_all_sources_known; then
    deps_have_deb_src || deps_add_deb_src
    deps_apt_update
    # The update may bring newer versions: key and check again.
    deps_read_versions || deps_die "apt lost track of $DEPS_BINS after apt-get update"
    deps_dev_packages
    deps_key "$deps_key_prefix"
    if deps_finished; then
      echo "$DEPS_ROOT/$DEPS_KEY/prefix"
      exit 0
    fi
    deps_all_sources_known || deps_die "apt-get source cannot find the source packages of" \
      "$DEPS_BINS (deb-src entries missing?)"
  fi
  # Leftovers of builds that were killed (the lock says none is running now).
  rm -rf "$DEPS_ROOT"/.building-*
  deps_stage=$(mktemp -d "$DEPS_ROOT/.building-$DEPS_KEY.XXXXXX")
  DEPS_WORK=$deps_stage/work
  DEPS_PREFIX=$deps_stage/prefix
  deps_final=$DEPS_ROOT/$DEPS_KEY
  trap deps_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mkdir -p "$DEPS_WORK" "$DEPS_PREFIX" "$deps_stage/logs"
  deps_say "building into $deps_final (takes several minutes once)"
  local bin
  {
    echo "key: $DEPS_KEY"
    for bin in $DEPS_BINS; do
      echo "source: ${deps_src_name[$bin]} ${deps_src_version[$bin]}"
    done
  } >"$deps_stage/build-info.txt"
}

# Unpacks a source package into $DEPS_WORK/<name> and prints that directory.
deps_fetch_source() {
  local name=$1 version=$2 dl=$DEPS_WORK/download-$1
  mkdir -p "$dl"
  (cd "$dl" && apt-get source --download-only -qq "$name=$version") >&2
  local dsc
  dsc=$(ls "$dl"/*.dsc)
  dpkg-source --no-check -x "$dsc" "$DEPS_WORK/$name" >&2
  echo "$DEPS_WORK/$name"
}

# deps_build_with <label> <binary package> <steps> <arguments...>: unpacks the
# source package of <binary package> and runs `<steps> <source dir>
# <arguments...>`, which builds it and installs it into DEPS_PREFIX; its
# output goes to the label's log.
deps_build_with() {
  local label=$1 bin=$2 steps=$3
  shift 3
  local name=${deps_src_name[$bin]} version=${deps_src_version[$bin]}
  local log=$deps_stage/logs/$label.log start src
  start=$(date +%s)
  deps_say "$label: $name $version"
  {
    src=$(deps_fetch_source "$name" "$version") && "$steps" "$src" "$@"
  } >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    deps_die "$label failed; see the log above"
  }
  local took=$(($(date +%s) - start))
  deps_say "$label: done in ${took}s"
  echo "built: $label ${took}s" >>"$deps_stage/build-info.txt"
  echo "options: $label $*" >>"$deps_stage/build-info.txt"
}

deps_cmake_steps() {
  local src=$1 build=$DEPS_WORK/build-$(basename "$1")
  shift
  "$@" -S "$src" -B "$build" && cmake --build "$build" && cmake --install "$build"
}

# deps_build <label> <binary package> <configure command and options...>
# The configure command is run with -S <source> -B <build> appended, then the
# project is built and installed into DEPS_PREFIX.
deps_build() {
  local label=$1 bin=$2
  shift 2
  deps_build_with "$label" "$bin" deps_cmake_steps "$@"
}

# zlib's own configure script and Makefile, in the unpacked source (Debian's
# source leaves out the win32/ files zlib's CMake project needs), static
# only: libz.a and its two headers, the names Debian's zlib1g-dev ships.
deps_zlib_steps() {
  local src=$1
  shift
  (cd "$src" && "$@" ./configure --static --prefix="$DEPS_PREFIX" &&
    make -j"$(nproc)" libz.a && make install)
}

# deps_build_zlib <label> <binary package> <command...>: <command...> runs
# zlib's configure script with the target's compiler (emconfigure, or env
# CHOST=... CC=...); the Makefile keeps what it found.
deps_build_zlib() {
  local label=$1 bin=$2
  shift 2
  deps_build_with "$label" "$bin" deps_zlib_steps "$@"
}

# Makes the static-only configs answer like a usual install:
# - SDL2_image decodes PNG with its stb backend, yet its config still asks for
#   libpng whenever PNG is on; no libpng is built, so drop that request.
# - SDL2_image and SDL2_ttf define only the <name>-static targets; add the
#   plain target names, as SDL2's own config does for SDL2::SDL2.
# - FreeType, found by CMake's FindFreetype from SDL2_ttf's config, is built
#   with the zlib of the prefix (deps_build_zlib): a static FreeType needs it
#   linked after it.
deps_fix_static_configs() {
  local image_config=$DEPS_PREFIX/lib/cmake/SDL2_image/SDL2_imageConfig.cmake lib
  grep -q 'if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)' "$image_config" ||
    deps_die "unexpected $image_config; check the PNG dependency by hand"
  sed -i 's/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)/' \
    "$image_config"
  for lib in SDL2_image SDL2_ttf; do
    cat >>"$DEPS_PREFIX/lib/cmake/$lib/${lib}Config.cmake" <<CONFIG

# Added by orchard_44's $DEPS_TOOL: the target name of a shared install.
if(TARGET $lib::$lib-static AND NOT TARGET $lib::$lib)
  add_library($lib::$lib INTERFACE IMPORTED)
  set_target_properties($lib::$lib PROPERTIES INTERFACE_LINK_LIBRARIES $lib::$lib-static)
endif()
CONFIG
  done
  cat >>"$DEPS_PREFIX/lib/cmake/SDL2_ttf/SDL2_ttfConfig.cmake" <<CONFIG

# Added by orchard_44's $DEPS_TOOL: the static FreeType inflates with zlib.
if(TARGET Freetype::Freetype)
  find_package(ZLIB REQUIRED)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
CONFIG
}

deps_finish() {
  # The installed configs may name the temporary prefix; point them at the final one.
  { grep -rlIF "$deps_stage" "$DEPS_PREFIX" || true; } | while IFS= read -r file; do
    sed -i "s|$deps_stage|$deps_final|g" "$file"
  done
  if grep -rqIF "$deps_stage" "$DEPS_PREFIX"; then
    deps_die "the temporary path is still named in $DEPS_PREFIX"
  fi
  touch "$DEPS_PREFIX/.complete"
  rm -rf "$DEPS_WORK"
  chmod 755 "$deps_stage"
  # A directory of this key without the mark is a leftover of an older attempt.
  rm -rf "$deps_final"
  mv "$deps_stage" "$deps_final"
  deps_say "done: $deps_final"
  echo "$deps_final/prefix"
}
