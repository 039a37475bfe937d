#!/usr/bin/env bash
# Makes an installed rosterly self-contained, as the Linux kit ships it:
#     bundle_linux.sh KIT_FOLDER BASELINE LOADED CATEGORY=PLUGIN...
# copies each Qt plugin into KIT_FOLDER/plugins/CATEGORY/, then every library
# that rosterly and the plugins need, the libraries named in LOADED (which Qt
# opens by name at run time), and what those libraries need in turn, into
# KIT_FOLDER/lib/, except the system's own libraries named in BASELINE (a
# file name first on each line, # comments), whose own needs are the
# system's too. Strips
# what it copies and sets each file's RUNPATH relative to itself ($ORIGIN),
# so the program finds them wherever the folder is unpacked.
set -euo pipefail

kit=$1 baseline=$2 loaded=$3
shift 3

# first_words <list>: the first word of each line, without # comments.
first_words() {
  sed 's/#.*//' "$1" | awk 'NF { print $1 }'
}

declare -A in_baseline=()
while read -r name; do
  in_baseline[$name]=1
done < <(first_words "$baseline")

mkdir -p "$kit/lib"
roots=("$kit/rosterly")
for plugin in "$@"; do
  category=${plugin%%=*} file=${plugin#*=}
  mkdir -p "$kit/plugins/$category"
  install -m 644 "$file" "$kit/plugins/$category/"
  roots+=("$kit/plugins/$category/$(basename "$file")")
done

# The libraries opened at run time, where this system's loader finds them.
declare -A found=() bundled=()
loaded_files=()
while read -r name; do
  file=$(ldconfig -p | awk -v name="$name" '$1 == name && /x86-64/ && !found { print $NF; found = 1 }')
  if [[ -z $file ]]; then
    echo "bundle_linux: Qt opens $name at run time, which this system does not have" >&2
    exit 1
  fi
  found[$name]=$file
  bundled[$name]=1
  install -m 644 "$file" "$kit/lib/$name"
  loaded_files+=("$file")
done < <(first_words "$loaded")

# Where this system's loader finds each library the files need.
while read -r name file; do
  [[ $file == /* ]] && found[$name]=$file
done < <(ldd "${roots[@]}" "${loaded_files[@]}" | awk '$2 == "=>" { print $1, $3 }')

queue=("${roots[@]}")
for name in "${!bundled[@]}"; do
  queue+=("$kit/lib/$name")
done
while ((${#queue[@]} > 0)); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for name in $(objdump -p "$file" | sed -n 's/^ *NEEDED *//p'); do
    [[ -z ${in_baseline[$name]:-} && -z ${bundled[$name]:-} ]] || continue
    if [[ -z ${found[$name]:-} ]]; then
      echo "bundle_linux: $file needs $name, which this system does not have" >&2
      exit 1
    fi
    bundled[$name]=1
    install -m 644 "${found[$name]}" "$kit/lib/$name"
    queue+=("$kit/lib/$name")
  done
done

# Strip first: patchelf's rewritten headers are what strip could upset.
for file in "$kit"/lib/* "$kit"/plugins/*/*; do
  strip --strip-unneeded "$file"
done
for file in "$kit"/lib/*; do
  patchelf --set-rpath "\$ORIGIN" "$file"
done
for file in "$kit"/plugins/*/*; do
  patchelf --set-rpath "\$ORIGIN/../../lib" "$file"
done
patchelf --set-rpath "\$ORIGIN/lib" "$kit/rosterly"
