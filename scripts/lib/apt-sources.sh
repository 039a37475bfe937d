# shellcheck shell=bash
# The deb-src entries scripts/install-deps.sh fetches Debian's source packages
# with, made from the machine's own deb entries: the same archives, suites,
# components and options (Signed-By among them), in the format they came in,
# written to a list of our own so that nothing under /etc/apt changes. Only
# Debian's own archives are taken: a third-party archive may have no sources,
# and apt-get update then fails on it.
#
# An archive is Debian's when its host is debian.org or one of its hosts, or
# when apt's list of its release (from the machine's last apt-get update)
# says its origin is Debian, as a mirror's does.

# apt_debian_release_keys <lists folder>: prints, one a line, the archive
# paths (as apt names its list files: URI without scheme, "/" as "_") whose
# release file in the lists folder has a Debian origin.
apt_debian_release_keys() {
  local release
  for release in "$1"/*_dists_*Release; do
    [[ -f $release && $release != *.gpg ]] || continue
    if grep -qs '^Origin: Debian' "$release"; then
      release=${release##*/}
      echo "${release%%_dists_*}"
    fi
  done | LC_ALL=C sort -u
}

# The awk function both formats share: is_debian(uri), with the keys above in
# the variable debian_keys (space-separated).
apt_sources_awk_common='
function is_debian(uri,   rest, host) {
  rest = uri
  sub(/^[A-Za-z0-9+.-]+:(\/\/)?/, "", rest)
  sub(/^[^\/@]*@/, "", rest)
  host = rest
  sub(/\/.*/, "", host)
  sub(/:[0-9]+$/, "", host)
  host = tolower(host)
  if (host == "debian.org" || host ~ /\.debian\.org$/) return 1
  sub(/\/+$/, "", rest)
  gsub(/\//, "_", rest)
  return index(" " debian_keys " ", " " rest " ") > 0
}'

# apt_deb_src_lines <lists folder> <one-line sources file>...: prints a
# deb-src line for each deb line of Debian's archives in the files (missing
# files are skipped), its options kept, each once.
apt_deb_src_lines() {
  local lists=$1 keys files=()
  shift
  keys=$(apt_debian_release_keys "$lists" | tr '\n' ' ')
  for file in "$@"; do
    [[ ! -f $file ]] || files+=("$file")
  done
  ((${#files[@]} > 0)) || return 0
  awk -v debian_keys="$keys" "$apt_sources_awk_common"'
    { sub(/#.*/, "") }
    $1 != "deb" { next }
    {
      # The options, "[ ... ]", may hold spaces: the URI is the field after them.
      line = $0
      sub(/^[ \t]*deb[ \t]+/, "", line)
      options = ""
      if (substr(line, 1, 1) == "[") {
        end = index(line, "]")
        if (end == 0) next
        options = substr(line, 1, end) " "
        line = substr(line, end + 1)
      }
      n = split(line, field, /[ \t]+/)
      first = (field[1] == "") ? 2 : 1
      if (n < first + 1 || !is_debian(field[first])) next
      out = "deb-src " options field[first]
      for (i = first + 1; i <= n; i++) if (field[i] != "") out = out " " field[i]
      if (!(out in seen)) { seen[out] = 1; print out }
    }' "${files[@]}"
}

# apt_deb_src_stanzas <lists folder> <deb822 sources file>...: prints a
# stanza of type deb-src for each enabled stanza of type deb of Debian's
# archives in the files (missing files are skipped), with only those of its
# URIs that are Debian's and every other field as it was; comments are left
# out.
apt_deb_src_stanzas() {
  local lists=$1 keys files=()
  shift
  keys=$(apt_debian_release_keys "$lists" | tr '\n' ' ')
  for file in "$@"; do
    [[ ! -f $file ]] || files+=("$file")
  done
  ((${#files[@]} > 0)) || return 0
  awk -v debian_keys="$keys" "$apt_sources_awk_common"'
    function flush(   i, name, t, n, parts, uris, out) {
      if (count == 0) return
      has_deb = 0
      n = split(value["types"], parts, /[ \t\n]+/)
      for (i = 1; i <= n; i++) if (parts[i] == "deb") has_deb = 1
      uris = ""
      n = split(value["uris"], parts, /[ \t\n]+/)
      for (i = 1; i <= n; i++) if (parts[i] != "" && is_debian(parts[i])) uris = uris " " parts[i]
      if (has_deb && uris != "" && tolower(value["enabled"]) !~ /^[ \t]*no[ \t]*$/) {
        if (printed) print ""
        printed = 1
        for (i = 1; i <= count; i++) {
          name = names[i]
          if (name == "types") print "Types: deb-src"
          else if (name == "uris") print "URIs:" uris
          else printf "%s", text[i]
        }
      }
      count = 0
      split("", value)
    }
    FNR == 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ {
      # A continuation line belongs to the field before it.
      if (count > 0) { text[count] = text[count] $0 "\n"; value[names[count]] = value[names[count]] "\n" $0 }
      next
    }
    {
      colon = index($0, ":")
      if (colon == 0) next
      count++
      names[count] = tolower(substr($0, 1, colon - 1))
      text[count] = $0 "\n"
      value[names[count]] = substr($0, colon + 1)
    }
    END { flush() }' "${files[@]}"
}

# apt_deb_src_config <sources list> <sources parts folder> <lists folder>
# <our folder>: writes the deb-src entries made from the machine's sources
# list and parts (*.list and *.sources, as apt reads them) into
# <our folder>/sources.list and <our folder>/sources.list.d/debian-src.sources;
# fails if there are none.
apt_deb_src_config() {
  local parts=$2 lists=$3 ours=$4 one_line=("$1") deb822=() file
  for file in "$parts"/*; do
    case $file in
      *.list) one_line+=("$file") ;;
      *.sources) deb822+=("$file") ;;
    esac
  done
  rm -rf "$ours/sources.list.d"
  mkdir -p "$ours/sources.list.d"
  apt_deb_src_lines "$lists" "${one_line[@]}" >"$ours/sources.list"
  : >"$ours/sources.list.d/debian-src.sources"
  ((${#deb822[@]} == 0)) || apt_deb_src_stanzas "$lists" "${deb822[@]}" >"$ours/sources.list.d/debian-src.sources"
  [[ -s $ours/sources.list || -s $ours/sources.list.d/debian-src.sources ]]
}

# apt_log_lacks_sources <apt log>: whether apt-get update or apt-get source
# failed because the archives have no source packages (or not these ones): a
# source index or file not found (404, whatever the server calls it), no
# source package of that name, no deb-src entry. A download that failed otherwise (the network among them) is
# an outside fault, not a lack of sources.
apt_log_lacks_sources() {
  if grep -E '^(E|W): Failed to fetch' "$1" | grep -Evq '[[:space:]]404[[:space:]]'; then
    return 1
  fi
  grep -Eq "^(E|W): Failed to fetch .*[[:space:]]404[[:space:]]|^E: Unable to find a source package|^E: You must put some '(deb-src|source)' URIs" "$1"
}
