#!/bin/sh
# The core runs with the interpreter lock released, so a daemon thread can
# still be inside it while the process exits and runs static destructors.
# Objects with static storage in the core must therefore never be destroyed
# (constant tables, or `*new T` held by reference): this fails when any object
# file of the core registers an exit-time destructor.
set -eu
archive="$1"
found=$(nm -A "$archive" 2>/dev/null | grep -E ' U __cxa_atexit$' | cut -d: -f2 | sort -u || true)
if [ -n "$found" ]; then
  echo "static objects with destructors in the core (make them never destroyed):"
  echo "$found"
  exit 1
fi
echo "no exit-time destructors in $(basename "$archive")"
