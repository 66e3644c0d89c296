#!/usr/bin/env bash
# The DLL's export table holds exactly Quelvane and DarwFreqPicture, under
# their plain names; its import table names only system DLLs (the C runtime,
# KERNEL32, USER32 for wsprintfW, gdiplus) and no GDI+ start-up or shut-down;
# the import library gives the names of caller-cleans functions (a leading
# underscore, no "@bytes" suffix).
#
#   check_dll_tables.sh quelvane.dll quelvane.lib OBJDUMP
set -euo pipefail
dll=$1
implib=$2
objdump=$3
nm=${objdump%objdump}nm

tables=$("$objdump" -p "$dll")
fail=0
expect() {  # what actual expected
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1"
    echo "  found:    $2"
    echo "  expected: $3"
    fail=1
  fi
}

exports=$(echo "$tables" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[/ && $NF != "Table" {print $NF}' | sort | tr '\n' ' ')
expect "exported names" "$exports" "DarwFreqPicture Quelvane "

dlls=$(echo "$tables" | awk '/DLL Name:/ {print tolower($3)}' | sort | tr '\n' ' ')
expect "imported DLLs" "$dlls" "gdiplus.dll kernel32.dll msvcrt.dll user32.dll "

imports_of() {  # the functions imported from one DLL
  echo "$tables" | awk -v dll="$1" '
    /DLL Name:/ { inside = (tolower($3) == dll); next }
    inside && /^\t[0-9a-f]+\t/ { print $3 }
    inside && /^$/ { inside = 0 }' | sort | tr '\n' ' '
}
expect "functions from USER32" "$(imports_of user32.dll)" "wsprintfW "
gdiplus=$(imports_of gdiplus.dll)
case "$gdiplus" in
  *GdiplusStartup* | *GdiplusShutdown*) expect "GDI+ start-up or shut-down imported" "$gdiplus" "neither" ;;
esac
case "$gdiplus" in
  *GdipCreateBitmapFromScan0*GdipSaveImageToFile*) ;;
  *) expect "GDI+ flat functions imported" "$gdiplus" "GdipCreateBitmapFromScan0 ... GdipSaveImageToFile" ;;
esac

symbols=$("$nm" "$implib" | awk '$2 == "T" || ($2 == "I" && $3 ~ /^__imp_/) {print $3}' | sort -u | tr '\n' ' ')
expect "import library symbols" "$symbols" "_DarwFreqPicture _Quelvane __imp__DarwFreqPicture __imp__Quelvane "

echo "exports: $exports"
echo "imports: $dlls"
echo "  gdiplus.dll: $gdiplus"
echo "  user32.dll: $(imports_of user32.dll)"
echo "  kernel32.dll: $(imports_of kernel32.dll)"
echo "  msvcrt.dll: $(imports_of msvcrt.dll)"
exit $fail
