#!/bin/sh
# Checks the dynamic symbol table of a host runtime (libKinect10.so, simulated or recording):
# the symbols it defines are exactly the NAMEs given (its export list), every one a function;
# nothing of the C++ code inside it (the recording format, the standard library's templates)
# goes out, and nothing of the list is missing.
# Usage: check-host-symbols.sh NM LIBRARY NAME...
set -u
nm=$1 library=$2
shift 2
table=$("$nm" -D --defined-only "$library") || { echo "cannot read $library"; exit 1; }
fail=0
problem() { echo "FAIL: $*"; fail=1; }

[ $# -gt 0 ] || problem "no names given"
defined=$(echo "$table" | awk 'NF >= 3 { print $3 }' | sort)
expected=$(printf '%s\n' "$@" | sort)
[ "$defined" = "$expected" ] || problem "defined dynamic symbols are:
$defined
expected:
$expected"
others=$(echo "$table" | awk 'NF >= 3 && $2 != "T" { print $2, $3 }')
[ -z "$others" ] || problem "not functions in the text section:
$others"

if [ $fail = 0 ]; then
  echo "$library: defines"; echo "$defined" | sed 's/^/  /'
fi
exit $fail
