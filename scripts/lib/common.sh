# What the scripts in scripts/ share, sourced by each (never run), before
# it changes folders:
#   . "$(dirname "$0")/lib/common.sh" && cd "$glimwerk_root"
# the repository's root, a script's usage text, running as root, and the
# package lists of scripts/packages/.

glimwerk_root=${glimwerk_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
glimwerk_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# The calling script's header comment (after the #! line, up to the first
# line that is not a comment), without the leading "# ": its --help.
usage() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$glimwerk_script"
}

# What to put before a command that must run as root: nothing as root, else
# sudo; with --no-prompt, "sudo -n", which fails where sudo would ask.
root_prefix() {
  if [ "$(id -u)" -eq 0 ]; then
    echo ""
  elif [ "${1:-}" = --no-prompt ]; then
    echo "sudo -n"
  else
    echo sudo
  fi
}

# Whether commands can run as root without a password being asked for.
can_be_root() { [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; }

# The names of the package lists (scripts/packages/NAME.txt), each once.
package_lists() {
  local list
  for list in "$glimwerk_root"/scripts/packages/*.txt; do
    basename "$list" .txt
  done
}

# packages LIST...: the packages those lists name, one a line, each once;
# "#" starts a comment.
packages() {
  local list files=()
  for list in "$@"; do
    files+=("$glimwerk_root/scripts/packages/$list.txt")
  done
  sed 's/#.*//' "${files[@]}" | awk 'NF' | sort -u
}

# missing_packages LIST...: those of the lists' packages that are not
# installed.
missing_packages() {
  local package
  packages "$@" | while read -r package; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
  done
}
