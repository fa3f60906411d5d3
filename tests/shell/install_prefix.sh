#!/bin/bash
# Installs the build into a scratch prefix as `make install` does, checks it (check_installed.sh),
# then uninstalls it as `make uninstall` does: no file of it is left, nor the user's entries that
# started it. A prefix a desktop entry cannot name is refused before anything is copied.
#   tests/shell/install_prefix.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A home of its own: the program, the login item and the uninstall touch no one's real files.
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME"
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "the install failed"; }
"$source/scripts/with-desktop" "$source/tests/shell/check_installed.sh" "$prefix" "$build/bin/orvak-dev"

cmake -D PREFIX="$prefix" -P "$source/packaging/uninstall.cmake" >"$scratch/uninstall.log" || { cat "$scratch/uninstall.log"; fail "the uninstall failed"; }
left=$(find "$prefix" -type f)
[[ -z $left ]] || fail "left after the uninstall: $left"
[[ ! -e $XDG_CONFIG_HOME/autostart/orvak.desktop ]] || fail "the autostart entry of the removed copy is still there"
[[ ! -e $XDG_DATA_HOME/applications/orvak.desktop ]] || fail "the link handler of the removed copy is still there"
echo "uninstalled: no file left"

odd="$scratch/odd prefix"
if cmake --install "$build" --prefix "$odd" >"$scratch/odd.log" 2>&1; then fail "a prefix with a space was installed into"; fi
grep -q "a desktop entry cannot name the program in this prefix" "$scratch/odd.log" || { cat "$scratch/odd.log"; fail "no reason given"; }
[[ ! -e $odd ]] || fail "the refused install copied: $(find "$odd" -type f)"
echo "refused: a prefix with a space"
