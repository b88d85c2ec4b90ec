#!/usr/bin/env bash
# Builds the Debian package of this build tree as scripts/package does, installs
# it with dpkg into a throw-away root, runs and checks what it installed, and
# removes it again. Nothing is installed on this machine.
set -u
build=$1
app_id=$2
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack builds the package"
  exit 1
fi
deb=$(ls "$tmp"/out/*.deb)
check "the package's dependencies come from dpkg-shlibdeps" \
  "dpkg-deb -f '$deb' Depends | grep -q 'libqt6core6 (>= ' && dpkg-deb -f '$deb' Depends | grep -q 'libc6 (>= '"

root=$tmp/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg=(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends)
"${dpkg[@]}" -i "$deb" >"$tmp/install.log" 2>&1; status=$?
[ $status -eq 0 ] || cat "$tmp/install.log"
check "dpkg -i installs it" "[ $status -eq 0 ] && dpkg-query --admindir='$admin' -W -f='\${Status}' kelvora | grep -q 'install ok installed'"

installed=(usr/bin/kelvora usr/bin/kelvora-phone "usr/share/applications/$app_id.desktop"
           "usr/share/icons/hicolor/scalable/apps/$app_id.svg" "usr/share/metainfo/$app_id.metainfo.xml"
           usr/share/man/man1/kelvora.1 usr/share/man/man1/kelvora-phone.1)
for f in "${installed[@]}"; do check "it installs /$f" "[ -f '$root/$f' ]"; done

check "kelvora --dump runs from the installed path" \
  "timeout 60 '$root/usr/bin/kelvora' --dump | python3 -c 'import json,sys; assert \"date\" in json.load(sys.stdin)'"
check "kelvora --version runs from the installed path" "'$root/usr/bin/kelvora' --version | grep -q '^kelvora '"
check "kelvora-phone --help runs from the installed path" "'$root/usr/bin/kelvora-phone' --help | grep -q 'watch HOST PORT'"
check "the desktop entry is valid, in System;Monitor;" \
  "desktop-file-validate '$root/usr/share/applications/$app_id.desktop' && grep -qx 'Categories=System;Monitor;' '$root/usr/share/applications/$app_id.desktop'"
check "the metainfo is valid" "appstreamcli validate --no-net '$root/usr/share/metainfo/$app_id.metainfo.xml' >'$tmp/appstream.log' || { cat '$tmp/appstream.log'; false; }"
check "the man pages render without a warning" \
  "[ -z \"\$(groff -man -Tutf8 -ww -z '$root/usr/share/man/man1/kelvora.1' '$root/usr/share/man/man1/kelvora-phone.1' 2>&1)\" ]"
check "the icon is an SVG document" \
  "python3 -c 'import sys,xml.etree.ElementTree as t; assert t.parse(sys.argv[1]).getroot().tag.endswith(\"svg\")' '$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg'"

"${dpkg[@]}" -r kelvora >"$tmp/remove.log" 2>&1; status=$?
[ $status -eq 0 ] || cat "$tmp/remove.log"
check "dpkg -r removes it" "[ $status -eq 0 ] && ! dpkg-query --admindir='$admin' -W -f='\${Status}' kelvora 2>/dev/null | grep -q 'ok installed'"
check "and leaves no file of it behind" "[ -z \"\$(find '$root/usr' -type f 2>/dev/null)\" ]"

exit $fail
