#!/usr/bin/env bash
# A thread_local object with a destructor needs __cxa_thread_atexit. With mingw's emulated
# thread-local storage that destructor runs after the thread's storage was freed, so a thread
# that made such an object corrupts memory as it ends. The program must have none: mingw's
# runtime links the function into a program only when something registers such a destructor,
# which the symbols of the unstripped build show. Of the DLLs beside it, only Qt6Core may import
# it (its regex JIT stack, which the program's start-up keeps unused, and the GUI thread's
# animation timer); libstdc++ is where the DLLs take it from.
#   tests/app/check_thread_exit.sh PROGRAM FOLDER
# PROGRAM is the unstripped build of the program, FOLDER the portable copy made from it.
set -euo pipefail
program=$1
folder=$2
found=0
if ! symbols=$(x86_64-w64-mingw32-nm "$program"); then
  echo "cannot read the symbols of $program" >&2
  exit 1
fi
if grep -q '__cxa_thread_atexit$' <<<"$symbols"; then
  echo "$program holds a thread_local object with a destructor (it links __cxa_thread_atexit)" >&2
  found=1
fi
dlls=0
while IFS= read -r -d '' file; do
  dlls=$((dlls + 1))
  case "${file##*/}" in Qt6Core.dll | libstdc++-6.dll) continue ;; esac
  if x86_64-w64-mingw32-objdump -p "$file" | grep -q '__cxa_thread_atexit'; then
    echo "$file imports __cxa_thread_atexit: it holds a thread_local object with a destructor" >&2
    found=1
  fi
done < <(find "$folder" -type f -iname '*.dll' -print0)
if [ "$dlls" -eq 0 ]; then
  echo "no DLL in $folder" >&2
  exit 1
fi
exit "$found"
