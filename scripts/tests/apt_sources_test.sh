#!/usr/bin/env bash
# The deb-src entries scripts/install-deps.sh fetches Debian's source packages
# with (scripts/lib/apt-sources.sh), made from the machine's sources in each
# layout a Debian 12 machine may have: the one-line sources.list with and
# without deb-src lines, deb822 .sources without deb-src, and deb822 beside
# third-party archives. Each layout is a made-up /etc/apt in a temporary
# folder, with apt's lists of a mirror's release; what is written must be
# exactly what is expected. Then which of apt's failures mean the archives
# have no source packages. Prints each case's outcome; exits 1 if any is
# wrong.
set -euo pipefail

scripts=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/apt-sources.sh
source "$scripts/lib/apt-sources.sh"
work=$(mktemp -d)

# apt's lists after an update: a Debian mirror not on debian.org, one with
# "_" in its path, and third-party archives: one under a path named debian
# (as Docker's is), one taken unchecked (trusted=yes) whose release says it is
# Debian's, and one signed by a key not Debian's. A key made here stands in
# for Debian's.
gnupg=$work/gnupg
mkdir -m 700 "$gnupg"
trap 'gpgconf --homedir "$gnupg" --kill gpg-agent 2>/dev/null; rm -rf "$work"' EXIT
signer() {
  gpg --batch --homedir "$gnupg" --passphrase '' --quick-gen-key "$1" ed25519 sign never 2>/dev/null
  gpg --homedir "$gnupg" --export "$1" >"$work/$2.gpg"
}
signer 'Stand-in Debian archive <debian@example.invalid>' debian
signer 'Another archive <other@example.invalid>' other
apt_debian_keyring=$work/debian.gpg
# release <list file> <signer or "unsigned">: a release of Debian's origin.
release() {
  local text='Origin: Debian\nLabel: Debian\nSuite: stable\n'
  if [[ $2 == unsigned ]]; then
    printf '%b' "$text" >"$lists/$1"
  else
    printf '%b' "$text" | gpg --batch --homedir "$gnupg" --local-user "$2" --clearsign >"$lists/$1"
  fi
}
lists=$work/lists
mkdir -p "$lists"
release mirror.example.net_debian_dists_bookworm_InRelease debian@example.invalid
release mirror.example.org_pub_debian%5farchive_dists_bookworm_InRelease debian@example.invalid
printf 'Origin: Docker\nLabel: Docker CE\n' >"$lists/download.docker.com_linux_debian_dists_bookworm_InRelease"
release packages.example.com_debian_dists_bookworm_Release unsigned
release apt.example.com_debian_dists_bookworm_InRelease other@example.invalid

key='/usr/share/keyrings/debian-archive-keyring.gpg'

# Each layout: its files (name, then content, as <layout>/<name>), then what
# our sources.list and our debian-src.sources must hold.
layout() { mkdir -p "$work/$1/etc/sources.list.d"; }
file() { printf '%s' "$3" >"$work/$1/etc/$2"; }
expect() {
  printf '%s' "$2" >"$work/$1/want.list"
  printf '%s' "$3" >"$work/$1/want.sources"
}
# The deb entries of bookworm's backports, where a layout has them.
expect_backports() {
  printf '%s' "$2" >"$work/$1/want-backports.list"
  printf '%s' "$3" >"$work/$1/want-backports.sources"
}

layout one-line-with-deb-src
file one-line-with-deb-src sources.list "# bookworm, as the installer wrote it
deb [signed-by=$key] http://deb.debian.org/debian bookworm main contrib
deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main contrib

deb http://security.debian.org/debian-security bookworm-security main # security
deb-src http://security.debian.org/debian-security bookworm-security main
#deb http://deb.debian.org/debian bookworm-backports main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian bookworm-updates main
"
expect one-line-with-deb-src "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main contrib
deb-src http://security.debian.org/debian-security bookworm-security main
deb-src http://deb.debian.org/debian bookworm-updates main
" ""

layout one-line-without-deb-src
file one-line-without-deb-src sources.list "deb http://mirror.example.net/debian/ bookworm main non-free-firmware
	deb	[ arch=amd64,i386 trusted=no ]	http://deb.debian.org/debian-security/  bookworm-security   main
"
file one-line-without-deb-src sources.list.d/docker.list "deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.gpg] https://download.docker.com/linux/debian bookworm stable
"
file one-line-without-deb-src sources.list.d/google.list.disabled "deb http://deb.debian.org/debian sid main
"
file one-line-without-deb-src sources.list.d/others.list "deb http://mirror.example.org/pub/debian_archive bookworm main
deb [trusted=yes] http://packages.example.com/debian bookworm main
deb http://apt.example.com/debian bookworm main
"
expect one-line-without-deb-src "deb-src http://mirror.example.net/debian/ bookworm main non-free-firmware
deb-src [ arch=amd64,i386 trusted=no ] http://deb.debian.org/debian-security/ bookworm-security main
deb-src http://mirror.example.org/pub/debian_archive bookworm main
" ""
expect_backports one-line-without-deb-src "deb http://mirror.example.net/debian/ bookworm-backports main
deb http://mirror.example.org/pub/debian_archive bookworm-backports main
" ""

layout deb822-without-deb-src
file deb822-without-deb-src sources.list.d/debian.sources "Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $key

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $key

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Enabled: no
"
expect deb822-without-deb-src "" "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $key

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $key
"
expect_backports deb822-without-deb-src "" "Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: $key
"

layout deb822-and-third-party
file deb822-and-third-party sources.list.d/debian.sources "types: deb deb-src
URIs: https://mirror.example.net/debian https://download.docker.com/linux/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0xXexample
 -----END PGP PUBLIC KEY BLOCK-----
"
file deb822-and-third-party sources.list.d/nodesource.sources "Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/nodesource.gpg
"
file deb822-and-third-party sources.list.d/flat.list "deb [trusted=yes] file:/srv/local-packages ./
"
file deb822-and-third-party sources.list.d/nodesource.sources.disabled-by-farm "Types: deb
URIs: http://deb.debian.org/debian
Suites: sid
Components: main
"
expect deb822-and-third-party "" "Types: deb-src
URIs: https://mirror.example.net/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0xXexample
 -----END PGP PUBLIC KEY BLOCK-----
"

# Only third-party archives: no entries, and the caller is told.
layout third-party-only
file third-party-only sources.list.d/nodesource.sources "Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
"
expect third-party-only "" ""

# checksums: the made-up /etc/apt folders' files and their checksums.
checksums() { (cd "$work" && find ./*/etc -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
before=$(checksums)

failures=0
layouts=0
for dir in "$work"/*/etc; do
  name=$(basename "$(dirname "$dir")")
  layouts=$((layouts + 1))
  status=0
  apt_deb_src_config "$dir/sources.list" "$dir/sources.list.d" "$lists" "$work/$name/ours" || status=$?
  want_status=0
  [[ -s $work/$name/want.list || -s $work/$name/want.sources ]] || want_status=1
  if ! diff -u "$work/$name/want.list" "$work/$name/ours/sources.list" >"$work/$name.diff" ||
    ! diff -u "$work/$name/want.sources" "$work/$name/ours/sources.list.d/debian.sources" >>"$work/$name.diff"; then
    echo "FAILED ($name): not the entries expected:"
    sed 's/^/    /' "$work/$name.diff"
    failures=$((failures + 1))
  elif ((status != want_status)); then
    echo "FAILED ($name): status $status, expected $want_status"
    failures=$((failures + 1))
  elif ((status == 0)); then
    echo "$name: $(grep -c . "$work/$name/ours/sources.list" || true) lines, $(grep -c '^Types:' "$work/$name/ours/sources.list.d/debian.sources" || true) stanzas"
  else
    echo "$name: no Debian archive, said so"
  fi
  [[ -f $work/$name/want-backports.list ]] || continue
  apt_entries_config "$dir/sources.list" "$dir/sources.list.d" "$lists" "$work/$name/backports" bookworm || true
  if ! diff -u "$work/$name/want-backports.list" "$work/$name/backports/sources.list" >"$work/$name.diff" ||
    ! diff -u "$work/$name/want-backports.sources" "$work/$name/backports/sources.list.d/debian.sources" >>"$work/$name.diff"; then
    echo "FAILED ($name): not the backports entries expected:"
    sed 's/^/    /' "$work/$name.diff"
    failures=$((failures + 1))
  else
    echo "$name: bookworm-backports entries as expected"
  fi
done

# The machine's own files are read, never written.
if [[ $(checksums) != "$before" ]]; then
  echo "FAILED: a file of the made-up /etc/apt was written"
  failures=$((failures + 1))
fi

# Which apt failures are a lack of source packages (the Windows engine is then
# skipped) and which stand (the network, a damaged download, a lock): apt's
# own messages, one case a line: <lack or failure>|<log lines, \n between>.
log_cases=(
  "lack|E: Failed to fetch http://mirror.example.net/debian/dists/bookworm/main/source/Sources.xz  404  Not Found [IP: 192.0.2.1 80]\nE: Some index files failed to download. They have been ignored, or old ones used instead."
  "lack|E: Failed to fetch http://127.0.0.1:8731/debian/dists/bookworm/main/source/Sources  404  File not found [IP: 127.0.0.1 8731]\nE: Some index files failed to download. They have been ignored, or old ones used instead."
  "lack|E: Unable to find a source package for libsdl2"
  "lack|E: You must put some 'deb-src' URIs in your sources.list"
  "lack|Err:3 http://mirror.example.net/debian bookworm/main libogg 1.3.5-3 (dsc)\n  404  Not Found [IP: 192.0.2.1 80]\nE: Failed to fetch http://mirror.example.net/debian/pool/main/libo/libogg/libogg_1.3.5-3.dsc  404  Not Found [IP: 192.0.2.1 80]"
  "failure|W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Could not connect to deb.debian.org:80 (192.0.2.7). - connect (111: Connection refused)\nW: Some index files failed to download. They have been ignored, or old ones used instead.\nE: Unable to find a source package for libsdl2"
  "failure|E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/main/source/Sources.xz  404  Not Found\nW: Failed to fetch http://deb.debian.org/debian-security/dists/bookworm-security/InRelease  Temporary failure resolving 'deb.debian.org'"
  "failure|E: Failed to fetch http://deb.debian.org/debian/pool/main/libs/libsdl2/libsdl2_2.26.5+dfsg.orig.tar.gz  Hash Sum mismatch"
  "failure|E: Could not get lock /root/.cache/halvercourt/apt/lists/lock. It is held by process 4242 (apt-get)"
  "failure|"
)
for case in "${log_cases[@]}"; do
  want=${case%%|*}
  printf '%b\n' "${case#*|}" >"$work/apt.log"
  got=failure
  ! apt_log_lacks_sources "$work/apt.log" || got=lack
  if [[ $got != "$want" ]]; then
    echo "FAILED: taken as a $got, expected a $want: $(head -n 1 "$work/apt.log")"
    failures=$((failures + 1))
  fi
done
echo "apt's messages: ${#log_cases[@]} cases, each a lack of sources or a failure as expected"

# apt downloads as its own user (_apt), not as root: it must be able to
# write where each fetch's lists, archives and downloads go, which a cache in
# root's home is not.
if ((EUID == 0)) && id -u _apt >/dev/null 2>&1; then
  session=$(apt_session "$work/apt.conf")
  written=0
  for dir in lists/partial cache/archives/partial download; do
    if runuser -u _apt -- touch "$session/$dir/written-by-_apt" 2>/dev/null; then
      written=$((written + 1))
    else
      echo "FAILED: apt's download user cannot write $dir of a fetch's folder ($session)"
      failures=$((failures + 1))
    fi
  done
  rm -rf "$session"
  ((written < 3)) || echo "apt's download user can write each fetch's lists, archives and downloads"
else
  echo "apt's download user: not checked (needs root and the _apt user)"
fi

if ((layouts != 5)); then
  echo "FAILED: $layouts layouts ran, expected 5"
  failures=$((failures + 1))
fi
if ((failures > 0)); then
  echo "FAILED: $failures cases"
  exit 1
fi
echo "passed: deb-src entries made from Debian's archives in every layout, and a lack of sources told from a failure"
