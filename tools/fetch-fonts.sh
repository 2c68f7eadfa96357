#!/bin/sh
# Fetches the DM Sans static TTFs (400 Regular, 700 Bold) and their licence
# from a pinned npm package, verifies them and copies them into resources/.
# The files are committed; run this only to check or restore them.
set -eu

package="@expo-google-fonts/dm-sans"
version="0.4.2"
tarball_sha256="f682e0150a070a118b8b113ca64974a6ced7e514d9d8af6ee95619804b48b352"
regular_sha256="20ccb90498d8ca511bb0be31a74eccd5f29fbe1161852ef72781b703929e98ec"
bold_sha256="3764a2ce62fa95596c3315c1a0ca379e7cf827ed397c97fc036925b9b20b74dc"

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

check ()
{
    actual="$(sha256sum "$1" | cut -d ' ' -f 1)"
    if [ "$actual" != "$2" ]; then
        echo "fetch-fonts: checksum mismatch for $1: $actual" >&2
        exit 1
    fi
}

(cd "$work" && npm pack --silent "$package@$version" > /dev/null)
tarball="$work/expo-google-fonts-dm-sans-$version.tgz"
check "$tarball" "$tarball_sha256"
tar -xzf "$tarball" -C "$work"

check "$work/package/400Regular/DMSans_400Regular.ttf" "$regular_sha256"
check "$work/package/700Bold/DMSans_700Bold.ttf" "$bold_sha256"

mkdir -p "$out"
cp "$work/package/400Regular/DMSans_400Regular.ttf" "$out/DMSans-Regular.ttf"
cp "$work/package/700Bold/DMSans_700Bold.ttf" "$out/DMSans-Bold.ttf"
cp "$work/package/LICENSE_FONT" "$out/DMSans-OFL.txt"
echo "fetch-fonts: DM Sans $version written to $out"
