#!/bin/sh
# make_pch.sh <output> <header>... -- <compiler and flags>
# Compiles the headers, read from standard input in the root folder, into a precompiled header.
# Nothing in the result names the folder of the clone or of the build (no input file path, no
# output folder, no timestamps), so two clones make the same file and the compiler cache, which
# hashes it into every file that uses it, hits in either.
set -eu
out="$1"; shift
headers=""
while [ "$1" != "--" ]; do headers="$headers $1"; shift; done
shift
# shellcheck disable=SC2086
cat $headers | (cd / && "$@" -Xclang -fno-pch-timestamp -fpch-instantiate-templates -x c++-header - -o -) > "$out.tmp"
mv "$out.tmp" "$out"
