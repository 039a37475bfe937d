# shellcheck shell=bash
# The apt entries scripts/install-deps.sh fetches with, made from the
# machine's own deb entries for Debian's archives, in the format they came in
# and with their options (Signed-By among them), written to lists of our own
# so that nothing under /etc/apt changes: deb-src entries of the same suites
# and components, for Debian's source packages, and deb entries of a suite's
# backports (main), for qemu. Only Debian's own archives are taken: a
# third-party archive may have no sources, and apt-get update then fails on
# it.
#
# An archive is Debian's when its host is debian.org or one of its hosts, or
# when apt's list of its release (from the machine's last apt-get update)
# says its origin is Debian and Debian's archive key signed it, as a
# mirror's is. A third-party archive may say anything in a release file that
# apt does not check (trusted=yes).

# The keys Debian signs its archives' releases with.
apt_debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# apt_debian_release_keys <lists folder>: prints, one a line, the archive
# paths (as apt names its list files: URI without scheme, "/" as "_",
# "_" as "%5f") whose release file in the lists folder is signed by Debian's
# key and, in its signed text, has a Debian origin.
apt_debian_release_keys() {
  local release signed
  signed=$(mktemp)
  for release in "$1"/*_dists_*Release; do
    [[ -f $release ]] || continue
    rm -f "$signed"
    case $release in
      *_InRelease) gpgv --keyring "$apt_debian_keyring" --output "$signed" "$release" ;;
      *) [[ -f $release.gpg ]] && gpgv --keyring "$apt_debian_keyring" "$release.gpg" "$release" && cp "$release" "$signed" ;;
    esac >/dev/null 2>&1 || continue
    if grep -qs '^Origin: Debian$' "$signed"; then
      release=${release##*/}
      echo "${release%%_dists_*}"
    fi
  done | LC_ALL=C sort -u
  rm -f "$signed"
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
  return index(" " debian_keys " ", " " apt_list_name(rest) " ") > 0
}
# As apt names a list file after its URI (URItoFileName): these characters
# as %xx, then "/" as "_".
function apt_list_name(path,   quoted, codes, out, i, c, k) {
  quoted = "\\|{}[]<>\"^~_=!@#$%&*"
  split("5c 7c 7b 7d 5b 5d 3c 3e 22 5e 7e 5f 3d 21 40 23 24 25 26 2a", codes, " ")
  out = ""
  for (i = 1; i <= length(path); i++) {
    c = substr(path, i, 1)
    k = index(quoted, c)
    out = out (k ? "%" codes[k] : c)
  }
  gsub(/\//, "_", out)
  return out
}'

# apt_entry_lines <type> <suite> <lists folder> <one-line sources file>...:
# prints a line of the type (deb-src or deb) for each deb line of Debian's
# archives in the files (missing files are skipped), its options kept, each
# once. With a suite, only the lines of that suite, as lines of its
# backports' main component.
apt_entry_lines() {
  local type=$1 suite=$2 lists=$3 keys files=()
  shift 3
  keys=$(apt_debian_release_keys "$lists" | tr '\n' ' ')
  for file in "$@"; do
    [[ ! -f $file ]] || files+=("$file")
  done
  ((${#files[@]} > 0)) || return 0
  awk -v debian_keys="$keys" -v type="$type" -v suite="$suite" "$apt_sources_awk_common"'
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
      out = type " " options field[first]
      if (suite != "") {
        if (field[first + 1] != suite) next
        out = out " " suite "-backports main"
      } else {
        for (i = first + 1; i <= n; i++) if (field[i] != "") out = out " " field[i]
      }
      if (!(out in seen)) { seen[out] = 1; print out }
    }' "${files[@]}"
}
apt_deb_src_lines() { apt_entry_lines deb-src "" "$@"; }

# apt_entry_stanzas <type> <suite> <lists folder> <deb822 sources file>...:
# prints a stanza of the type (deb-src or deb) for each enabled stanza of
# type deb of Debian's archives in the files (missing files are skipped),
# with only those of its URIs that are Debian's and every other field as it
# was; comments are left out. With a suite, only the stanzas that list it, as
# stanzas of its backports' main component.
apt_entry_stanzas() {
  local type=$1 suite=$2 lists=$3 keys files=()
  shift 3
  keys=$(apt_debian_release_keys "$lists" | tr '\n' ' ')
  for file in "$@"; do
    [[ ! -f $file ]] || files+=("$file")
  done
  ((${#files[@]} > 0)) || return 0
  awk -v debian_keys="$keys" -v type="$type" -v suite="$suite" "$apt_sources_awk_common"'
    function flush(   i, name, t, n, parts, uris, out, has_suite) {
      if (count == 0) return
      has_deb = 0
      n = split(value["types"], parts, /[ \t\n]+/)
      for (i = 1; i <= n; i++) if (parts[i] == "deb") has_deb = 1
      has_suite = (suite == "")
      n = split(value["suites"], parts, /[ \t\n]+/)
      for (i = 1; i <= n; i++) if (parts[i] == suite) has_suite = 1
      uris = ""
      n = split(value["uris"], parts, /[ \t\n]+/)
      for (i = 1; i <= n; i++) if (parts[i] != "" && is_debian(parts[i])) uris = uris " " parts[i]
      if (has_deb && has_suite && uris != "" && tolower(value["enabled"]) !~ /^[ \t]*no[ \t]*$/) {
        if (printed) print ""
        printed = 1
        for (i = 1; i <= count; i++) {
          name = names[i]
          if (name == "types") print "Types: " type
          else if (name == "uris") print "URIs:" uris
          else if (name == "suites" && suite != "") print "Suites: " suite "-backports"
          else if (name == "components" && suite != "") print "Components: main"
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
apt_deb_src_stanzas() { apt_entry_stanzas deb-src "" "$@"; }

# apt_entries_config <sources list> <sources parts folder> <lists folder>
# <our folder> [<suite>]: writes the deb-src entries made from the machine's
# sources list and parts (*.list and *.sources, as apt reads them), or with a
# suite the deb entries of its backports, into <our folder>/sources.list and
# <our folder>/sources.list.d/debian.sources; fails if there are none.
apt_entries_config() {
  local parts=$2 lists=$3 ours=$4 suite=${5:-} type=deb-src one_line=("$1") deb822=() file
  [[ -z $suite ]] || type=deb
  for file in "$parts"/*; do
    case $file in
      *.list) one_line+=("$file") ;;
      *.sources) deb822+=("$file") ;;
    esac
  done
  rm -rf "$ours/sources.list.d"
  mkdir -p "$ours/sources.list.d"
  apt_entry_lines "$type" "$suite" "$lists" "${one_line[@]}" >"$ours/sources.list"
  : >"$ours/sources.list.d/debian.sources"
  ((${#deb822[@]} == 0)) || apt_entry_stanzas "$type" "$suite" "$lists" "${deb822[@]}" >"$ours/sources.list.d/debian.sources"
  [[ -s $ours/sources.list || -s $ours/sources.list.d/debian.sources ]]
}
apt_deb_src_config() { apt_entries_config "$@"; }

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

# apt_session <apt.conf>: makes a folder for one fetch's lists, archives and
# downloads, in the temporary folder, and prints it; `apt_get <folder> ...`
# runs apt-get with the configuration and that folder. apt's download user
# (_apt) must be able to write where apt downloads to, and a cache under a
# home folder is out of its reach: so the downloads run as _apt, not as
# root, and only what is kept is moved into the cache afterwards.
apt_session() {
  local folder
  folder=$(mktemp -d "${TMPDIR:-/tmp}/halvercourt-apt-XXXXXX") || return 1
  chmod 755 "$folder"
  mkdir -p "$folder/lists/partial" "$folder/cache/archives/partial" "$folder/download"
  if ((EUID == 0)) && id -u _apt >/dev/null 2>&1; then
    chown _apt "$folder/lists/partial" "$folder/cache/archives/partial" "$folder/download"
  fi
  echo "$1" >"$folder/apt.conf.path"
  echo "$folder"
}
apt_get() {
  local folder=$1
  shift
  (cd "$folder/download" && apt-get -c "$(cat "$folder/apt.conf.path")" \
    -o Dir::State::Lists="$folder/lists" -o Dir::Cache="$folder/cache" "$@")
}
