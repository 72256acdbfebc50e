#!/usr/bin/env bash
# The committed catalogue sources must be what the generator makes of catalogue.md, so an
# edit to either alone is caught.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$top/tools/catalogue/make_catalogue.py" --header "$out/catalogue.h" --source "$out/catalogue_table.cpp" >/dev/null
cp "$top/.clang-format" "$out/"
clang-format -i "$out/catalogue.h" "$out/catalogue_table.cpp"
diff -u "$top/common/catalogue.h" "$out/catalogue.h"
diff -u "$top/common/catalogue_table.cpp" "$out/catalogue_table.cpp"
echo "The catalogue sources match tools/catalogue/catalogue.md"
