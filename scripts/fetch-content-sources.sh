#!/usr/bin/env bash
# Fetches the pinned inputs of the content package again and checks them
# against content-sources/SOURCES.tsv.
#
#   scripts/fetch-content-sources.sh            download the npm tarballs and the
#                                               Debian archives, verify every
#                                               digest, then refresh the stored
#                                               copies under content-sources/
#   scripts/fetch-content-sources.sh --verify   only check the stored copies
#                                               (no network)
#
# npm tarballs come from the npm registry (`npm pack`), Debian archives through
# `apt-get download` (falling back to the deb.debian.org pool). An archive row
# pins the archive's own digest; the row of base-files has none because its
# version moves with every point release, so only the licence text taken from
# it is checked. Rows of origin "kfgqpc" (the King Fahd Complex's narration
# texts and fonts, copied from a pinned snapshot that no registry serves) are
# only ever verified against their digests, never fetched. Nothing here runs
# while the application builds or runs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sources_dir=$root/content-sources
table=$sources_dir/SOURCES.tsv

verify_only=false
case "${1:-}" in
  --verify) verify_only=true ;;
  "") ;;
  *) echo "usage: $0 [--verify]" >&2; exit 2 ;;
esac

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

check_digest() { # file expected label
  local actual
  actual=$(sha256_of "$1")
  if [ "$actual" != "$2" ]; then
    echo "digest mismatch for $3: expected $2, got $actual" >&2
    return 1
  fi
}

rows() { grep -v '^#' "$table" | grep -v '^[[:space:]]*$'; }
# The rows that can be fetched again from a registry.
fetchable_rows() { rows | awk -F'\t' '$5 != "kfgqpc" && $5 != "counting"'; }

if $verify_only; then
  failures=0
  while IFS=$'\t' read -r package version path sha stored origin_rest; do
    [ "$stored" = "-" ] && continue
    if [ ! -f "$sources_dir/$stored" ]; then
      echo "missing: content-sources/$stored" >&2; failures=$((failures + 1)); continue
    fi
    check_digest "$sources_dir/$stored" "$sha" "$package $version $path" || failures=$((failures + 1))
  done < <(rows | awk -F'\t' 'BEGIN{OFS="\t"} {print $1,$2,$3,$4,$6,$5}')
  if [ "$failures" -ne 0 ]; then
    echo "$failures stored source file(s) failed verification" >&2
    exit 1
  fi
  echo "All stored content sources match SOURCES.tsv."
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Downloads one archive into $work/<package>/ and unpacks it there.
fetch_archive() { # origin package version
  local origin=$1 package=$2 version=$3 dir=$work/$2
  [ -d "$dir" ] && return 0
  mkdir -p "$dir/unpacked"
  case "$origin" in
    npm)
      (cd "$dir" && npm pack --silent "$package@$version" >/dev/null)
      tar -xzf "$dir/$package-$version.tgz" -C "$dir/unpacked"
      ;;
    debian)
      local request=$package
      [ "$package" != base-files ] && request="$package=$version"
      if ! (cd "$dir" && apt-get download -qq "$request" 2>/dev/null); then
        local initial=${package:0:1} file=${package}_${version#*:}_all.deb
        curl -fsSL -o "$dir/$file" "https://deb.debian.org/debian/pool/main/$initial/$package/$file"
      fi
      dpkg-deb -x "$dir"/*.deb "$dir/unpacked"
      ;;
    *) echo "unknown origin $origin" >&2; return 1 ;;
  esac
}

archive_file() { # package: the downloaded archive
  find "$work/$1" -maxdepth 1 -type f \( -name '*.tgz' -o -name '*.deb' \) | head -n 1
}

while IFS=$'\t' read -r package version path sha origin stored; do
  fetch_archive "$origin" "$package" "$version"
  if [ "$stored" = "-" ]; then
    check_digest "$(archive_file "$package")" "$sha" "$package $version archive"
  else
    check_digest "$work/$package/unpacked/$path" "$sha" "$package $version $path"
  fi
done < <(fetchable_rows)

while IFS=$'\t' read -r package version path sha origin stored; do
  [ "$stored" = "-" ] && continue
  mkdir -p "$(dirname "$sources_dir/$stored")"
  cp "$work/$package/unpacked/$path" "$sources_dir/$stored"
done < <(fetchable_rows)

echo "Fetched and verified every content source listed in SOURCES.tsv."
