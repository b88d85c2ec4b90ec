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
dbgsym=$(ls "$tmp"/out/*-dbgsym*.ddeb 2>/dev/null)
check "the package's dependencies come from dpkg-shlibdeps" \
  "dpkg-deb -f '$deb' Depends | grep -q 'libqt6core6 (>= ' && dpkg-deb -f '$deb' Depends | grep -q 'libc6 (>= '"
check "it depends on libpq5, which the programs load when the cloud is first used" \
  "dpkg-deb -f '$deb' Depends | tr ',' '\n' | grep -qx ' *libpq5'"
check "its maintainer has an address that reaches someone" \
  "dpkg-deb -f '$deb' Maintainer | grep -Eq '^[^<]+ <[^@>]+@[^@>]+\.[a-z]+>\$' && ! dpkg-deb -f '$deb' Maintainer | grep -q '@localhost'"
# lintian's errors are the faults Debian refuses a package for; it is quick, so it is checked here.
if command -v lintian >/dev/null; then
  check "lintian finds no error in the package or its debug symbols" \
    "lintian --fail-on error '$deb' $dbgsym >'$tmp/lintian.log' 2>&1 || { cat '$tmp/lintian.log'; false; }"
else
  echo "FAIL: lintian is not installed (scripts/setup installs it)"; fail=1
fi

root=$tmp/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg=(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends)
"${dpkg[@]}" -i "$deb" >"$tmp/install.log" 2>&1; status=$?
[ $status -eq 0 ] || cat "$tmp/install.log"
check "dpkg -i installs it" "[ $status -eq 0 ] && dpkg-query --admindir='$admin' -W -f='\${Status}' kelvora | grep -q 'install ok installed'"

phone_entry="usr/share/applications/${app_id%.mac}.phone.desktop"
installed=(usr/bin/kelvora usr/bin/kelvora-phone "usr/share/applications/$app_id.desktop" "$phone_entry"
           "usr/share/icons/hicolor/scalable/apps/$app_id.svg" "usr/share/metainfo/$app_id.metainfo.xml"
           usr/share/man/man1/kelvora.1.gz usr/share/man/man1/kelvora-phone.1.gz
           usr/share/doc/kelvora/copyright usr/share/doc/kelvora/changelog.Debian.gz)
for f in "${installed[@]}"; do check "it installs /$f" "[ -f '$root/$f' ]"; done
# The module of the modes that need the desktop or the network, in the package's private library folder.
module=$(cd "$root" && find usr/lib -path '*/kelvora/kelvora-app.so' 2>/dev/null | head -1)
check "it installs the application module in its private library folder" "[ -n '$module' ]"
check "the copyright file is in the machine-readable format and names a licence" \
  "head -1 '$root/usr/share/doc/kelvora/copyright' | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' && grep -q '^License: ' '$root/usr/share/doc/kelvora/copyright'"
check "the changelog's newest entry is this version" \
  "zcat '$root/usr/share/doc/kelvora/changelog.Debian.gz' | head -1 | grep -q \"^kelvora (\$(dpkg-deb -f '$deb' Version)) \""
# Stripped: no symbol table left in the programs; the debug symbols are in the
# .ddeb, under the build ID each program carries.
for program in usr/bin/kelvora usr/bin/kelvora-phone ${module:+"$module"}; do
  check "/$program is stripped and its debug symbols are in the dbgsym package" \
    "! readelf -S '$root/$program' | grep -q ' .symtab' && id=\$(readelf -n '$root/$program' | sed -n 's/.*Build ID: //p') && [ -n \"\$id\" ] && dpkg-deb -c '$dbgsym' | grep >/dev/null \"usr/lib/debug/.build-id/\${id:0:2}/\${id:2}.debug\""
done

check "kelvora --dump runs from the installed path" \
  "timeout 60 '$root/usr/bin/kelvora' --dump | python3 -c 'import json,sys; assert \"date\" in json.load(sys.stdin)'"
check "kelvora --version runs from the installed path" "'$root/usr/bin/kelvora' --version | grep -q '^kelvora '"
check "kelvora --cloud-schema runs from the installed path, through the installed module" \
  "'$root/usr/bin/kelvora' --cloud-schema | grep -q 'CREATE'"
check "kelvora-phone --help runs from the installed path" "'$root/usr/bin/kelvora-phone' --help | grep -q 'watch HOST PORT'"
check "the desktop entry is valid, in System;Monitor;" \
  "desktop-file-validate '$root/usr/share/applications/$app_id.desktop' && grep -qx 'Categories=System;Monitor;' '$root/usr/share/applications/$app_id.desktop'"
check "the phone app's entry is valid and carries both phone shells' form factors and the icon" \
  "desktop-file-validate '$root/$phone_entry' && grep -qx 'X-Purism-FormFactor=Workstation;Mobile;' '$root/$phone_entry' && grep -qx 'X-KDE-FormFactors=desktop;tablet;handset;' '$root/$phone_entry' && grep -qx 'Icon=$app_id' '$root/$phone_entry'"
check "the metainfo is valid" "appstreamcli validate --no-net '$root/usr/share/metainfo/$app_id.metainfo.xml' >'$tmp/appstream.log' || { cat '$tmp/appstream.log'; false; }"
for page in kelvora kelvora-phone; do
  check "the man page of $page renders without a warning" \
    "[ -z \"\$(zcat '$root/usr/share/man/man1/$page.1.gz' | groff -man -Tutf8 -ww -z 2>&1)\" ]"
done
check "the icon is an SVG document" \
  "python3 -c 'import sys,xml.etree.ElementTree as t; assert t.parse(sys.argv[1]).getroot().tag.endswith(\"svg\")' '$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg'"

"${dpkg[@]}" -r kelvora >"$tmp/remove.log" 2>&1; status=$?
[ $status -eq 0 ] || cat "$tmp/remove.log"
check "dpkg -r removes it" "[ $status -eq 0 ] && ! dpkg-query --admindir='$admin' -W -f='\${Status}' kelvora 2>/dev/null | grep -q 'ok installed'"
check "and leaves no file of it behind" "[ -z \"\$(find '$root/usr' -type f 2>/dev/null)\" ]"

exit $fail
