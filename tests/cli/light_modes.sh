#!/usr/bin/env bash
# The command-line modes that need no display start without the GUI and network
# libraries: the executable links none of them, and none is mapped while such a
# mode runs (the loader's own account of every file it opens, dlopen included).
# The other modes come from the application module, which says so in one line
# when it is missing.
set -u
exe=$1
module=$2
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The desktop, the session bus, the keyring, the cloud and the LAN link, and what they bring.
heavy='libQt6(Gui|Widgets|DBus|Network|Svg|XcbQpa)|libxcb|libX11|libEGL|libGL|libfontconfig|libfreetype|libdbus-1|libavahi|libsecret|libgnutls|libssl|libcrypto|libpq|libsodium|libgssapi|libldap'

mapped() {  # the files the loader opened for: mapped NAME ARGUMENT...
  local name=$1; shift
  LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/$name.ld" "$exe" "$@" >"$tmp/$name.out" 2>/dev/null
  sed -n 's/.*file=\([^ ]*\) \[0\];  generating link map.*/\1/p' "$tmp/$name.ld".*
}

check "the executable links none of the GUI and network libraries" \
  "! readelf -d '$exe' | grep 'NEEDED' | grep -Eq '$heavy'"
check "the application module links them (the check above looks at the right names)" \
  "readelf -d '$module' | grep 'NEEDED' | grep -q 'libQt6Widgets'"
for mode in --dump --dump-raw --help --version; do
  name=${mode#--}
  mapped "$name" "$mode" >"$tmp/$name.files"
  check "kelvora $mode maps none of them" \
    "[ -s '$tmp/$name.out' ] && ! grep -Eq '$heavy|kelvora-app' '$tmp/$name.files'"
done
# A mode of the module loads it, and what it links, through the same account.
mapped schema --cloud-schema >"$tmp/schema.files"
check "kelvora --cloud-schema maps the module and its libraries" \
  "grep -q 'kelvora-app.so' '$tmp/schema.files' && grep -q 'libQt6Widgets' '$tmp/schema.files' && grep -q 'CREATE' '$tmp/schema.out'"

# The executable alone, its module nowhere to be found.
mkdir "$tmp/alone"
cp "$exe" "$tmp/alone/kelvora"
env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/alone/kelvora" >"$tmp/alone.out" 2>"$tmp/alone.err"; status=$?
check "without its module a normal start exits 1 (was $status)" "[ $status -eq 1 ]"
check "and says why in one line" \
  "[ ! -s '$tmp/alone.out' ] && [ \$(wc -l <'$tmp/alone.err') -eq 1 ] && grep -q '^kelvora: cannot load the application module: .*kelvora-app.so' '$tmp/alone.err'"
check "without its module --version still runs" "'$tmp/alone/kelvora' --version | grep -q '^kelvora '"

exit $fail
