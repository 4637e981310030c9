# Sourced. Fetches Debian source packages into a folder without touching the system's apt set-up:
# the deb-src entries are the machine's own apt sources with the source type, written at run time
# into a private apt folder, so no archive's name is ever kept in the tree.
#
#   debian_source_setup CACHE_DIR      (once; runs apt-get update on the private lists)
#   debian_source PACKAGE DEST_DIR     (unpacks the source package; prints the unpacked folder)

debian_source_setup() {
  _apt_dir="$(realpath -m "$1")/apt"
  mkdir -p "$_apt_dir/parts" "$_apt_dir/lists/partial" "$_apt_dir/cache/archives/partial"
  : >"$_apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$_apt_dir/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Each stanza whose types include deb becomes a deb-src stanza; the rest stays as it is.
    awk 'BEGIN{IGNORECASE=1} /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) print "Types: deb-src"; else print; next } {print}' \
      "$f" >"$_apt_dir/parts/$(basename "$f")"
  done
  _apt_opts=(-o "Dir::Etc::SourceList=$_apt_dir/sources.list" -o "Dir::Etc::SourceParts=$_apt_dir/parts"
             -o "Dir::State::Lists=$_apt_dir/lists" -o "Dir::Cache=$_apt_dir/cache"
             -o "APT::Sandbox::User=root" -q)
  if [ ! -f "$_apt_dir/updated" ] || [ -n "$(find "$_apt_dir/updated" -mmin +1440)" ]; then
    apt-get "${_apt_opts[@]}" update >&2
    touch "$_apt_dir/updated"
  fi
}

# Some archives hold a version's upstream tarball but no longer its Debian files: the other
# versions on offer are tried, and failing all of them the upstream tarball alone is unpacked.
debian_source() {
  local package=$1 dest=$2/$1 version
  if [ ! -f "$dest/.unpacked" ]; then
    rm -rf "$dest" && mkdir -p "$dest"
    if ! (cd "$dest" && apt-get "${_apt_opts[@]}" source "$package" >&2); then
      for version in $(apt-cache "${_apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p'); do
        find "$dest" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
        if (cd "$dest" && apt-get "${_apt_opts[@]}" source "$package=$version" >&2); then
          touch "$dest/.unpacked"
          break
        fi
      done
      if [ ! -f "$dest/.unpacked" ]; then
        local orig
        orig=$(find "$dest" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' -print -quit)
        [ -n "$orig" ] || { echo "debian sources: no source of $package to be had" >&2; return 1; }
        echo "debian sources: $package from its upstream tarball $(basename "$orig")" >&2
        tar -xf "$orig" -C "$dest"
      fi
    fi
    touch "$dest/.unpacked"
  fi
  find "$dest" -mindepth 1 -maxdepth 1 -type d -print -quit
}
