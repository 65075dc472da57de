#!/usr/bin/env bash
# The Debian and RPM packages as a user gets them: scripts/package packs both, each with its debug symbols apart
# (-dbgsym, -debuginfo); the program is built with the distribution's hardening and stripped; both packages declare
# every library the program links or opens itself, and recommend a tray host; the .debs show no lintian tag at all,
# the AppStream metainfo validates, rpmlint finds no error but the missing signature; the .deb installs with apt
# (which resolves its dependencies), names its desktop entry the handler of vandrelithcloud: links, starts from that
# entry under Xvfb and shows its window, takes a link through xdg-open, and leaves nothing behind when it is purged;
# the .rpm holds the same files, with the .deb's licence, home page and maintainer in its header.
#
# Usage: package_test.sh <source root> <build tree> <work folder>. The packages hold the program of the build tree
# (the tests' own: the shipped build differs only in its update host and in the detail of its debug information,
# which no check here depends on; its compile and link flags are the same), so the program is not compiled a
# second time. Exit 77 (skip) only where the package cannot be installed: not root and
# no password-less sudo, or the package is already installed on this machine.
set -euo pipefail

readonly package=vandrelith-cloud
readonly version=0.1.0
readonly entry=/usr/share/applications/$package.desktop
readonly title="Vandrelith Cloud"
readonly skip=77
readonly tray_host=gnome-shell-extension-appindicator
# Every file both packages hold: the program, its desktop entry and AppStream metainfo, the three bundle icons and
# the documents.
readonly files=(
  /usr/bin/$package
  $entry
  /usr/share/doc/$package/changelog.gz
  /usr/share/doc/$package/copyright
  /usr/share/icons/hicolor/128x128/apps/$package.png
  /usr/share/icons/hicolor/128x128@2/apps/$package.png
  /usr/share/icons/hicolor/32x32/apps/$package.png
  /usr/share/man/man1/$package.1.gz
  /usr/share/metainfo/com.vandrelithcloud.desktop.metainfo.xml
)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_files() {  # <what> < list of paths; directories are left out by the caller
  local got
  got=$(sort -u)
  diff <(printf '%s\n' "${files[@]}" | sort) <(printf '%s\n' "$got") >&2 || fail "$1 does not hold exactly the expected files"
}

wait_for() {  # <seconds> <command...>: true once the command succeeds
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

visible_windows() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null; }

# Inside a D-Bus session on the virtual display, as a fresh user of this desktop.
desktop_session() {
  openbox >"$HOME/openbox.log" 2>&1 &
  wm_pid=$!
  client_pid=""
  trap 'kill $client_pid $wm_pid 2>/dev/null || true' EXIT
  local handler
  handler=$(xdg-mime query default x-scheme-handler/vandrelithcloud)
  [ "$handler" = "$package.desktop" ] || fail "xdg-mime names \"$handler\" as the vandrelithcloud: handler"

  gio launch "$entry" >"$HOME/client.log" 2>&1 || fail "the desktop entry does not start: $(cat "$HOME/client.log")"
  wait_for 60 visible_windows || fail "no window \"$title\" within 60 s: $(cat "$HOME/client.log")"
  local window
  window=$(visible_windows | head -n 1)
  xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the window is not viewable"
  client_pid=$(xdotool getwindowpid "$window")
  local pid=$client_pid
  [ "$(readlink "/proc/$pid/exe")" = "/usr/bin/$package" ] || fail "the window is not the installed program's"
  echo "window $window of the installed program (pid $pid) is on screen"

  # A link opened from the desktop reaches the running client: the second launch hands it over and ends with 0.
  timeout 30 xdg-open "vandrelithcloud://open?from=package-test" || fail "xdg-open of a vandrelithcloud: link failed"
  kill -0 "$pid" || fail "the running client ended when the link was opened"
  [ "$(visible_windows | wc -l)" -eq 1 ] || fail "the link opened a second window"
  echo "a vandrelithcloud: link went to the running client"

  kill -TERM "$pid"
  wait_for 15 bash -c "! kill -0 $pid 2>/dev/null" || fail "the client did not end on SIGTERM"
}

# Starts Xvfb on a free display and runs desktop_session inside dbus-run-session.
desktop() {
  local display_file=$HOME/display
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >"$HOME/xvfb.log" 2>&1 &
  local xvfb=$!
  wait_for 10 test -s "$display_file" || fail "Xvfb did not start: $(cat "$HOME/xvfb.log")"
  local status=0
  DISPLAY=:$(cat "$display_file") dbus-run-session -- "$0" --desktop-session || status=$?
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  return $status
}

case "${1:-}" in
  --desktop) desktop; exit ;;
  --desktop-session) desktop_session; exit ;;
esac

root=$1
build=$2
work=$3
mkdir -p "$work"
VANDRELITH_PACKAGE_BUILD_DIR=$build VANDRELITH_DIST_DIR=$work/dist "$root/scripts/package" >"$work/package.log" 2>&1 ||
  fail "scripts/package failed: $(tail -n 30 "$work/package.log")"
arch=$(dpkg --print-architecture)
deb=$work/dist/${package}_${version}_$arch.deb
dbgsym=$work/dist/$package-dbgsym_${version}_$arch.deb
rpm=$work/dist/$package-$version-1.$(uname -m).rpm
debuginfo=$work/dist/$package-debuginfo-$version-1.$(uname -m).rpm
for file in "$deb" "$dbgsym" "$rpm" "$debuginfo"; do
  test -f "$file" || fail "no $file"
done
echo "packages: $(stat -c '%n %s bytes' "$deb" "$dbgsym" "$rpm" "$debuginfo" | xargs)"
rm -rf "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
program=$work/deb/usr/bin/$package

# The program: hardened as the distribution's own, stripped, without the compilers' notes. hardening-check finds
# stack-clash protection only in a probe loop (a stack allocation of variable size, which the program has none
# of); where it does not, the probes of the large stack frames show it.
hardening=$(hardening-check "$program")
echo "$hardening"
while read -r line; do
  case "$line" in
    "$program:" | *": yes"*) ;;
    "Stack clash protection: unknown, no -fstack-clash-protection instructions found")
      probes=$(objdump -d --no-show-raw-insn -M intel "$program" | grep -A1 -E 'sub +rsp,0x1000$' || true)
      grep -qE 'or +QWORD PTR \[rsp\],0x0$' <<<"$probes" || fail "no stack probe in the program" ;;
    *) fail "hardening-check: $line" ;;
  esac
done <<<"$hardening"
file "$program" | grep -q ', stripped$' || fail "the program is not stripped: $(file "$program")"
sections=$(readelf -S "$program")
! grep -q '\.comment' <<<"$sections" || fail "the program keeps its .comment section"

# The libraries the program opens itself are named in it but are not among its links: each is declared by both
# packages, the Debian package that ships it and its soname as rpm writes one.
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
opened=$(strings -a "$program" | grep -oE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | sort -u | grep -vxF "$needed" || true)
[ -n "$opened" ] || fail "no library the program opens itself was found in it"
depends=$(dpkg-deb -f "$deb" Depends)
requires=$(rpm -qpR "$rpm")
for soname in $opened; do
  owner=$(dpkg-query -S "*/$soname" 2>/dev/null | sed -n '1s/[:,].*//p' || true)
  [ -n "$owner" ] || fail "no installed Debian package ships $soname, which the program opens"
  grep -Eq "(^|, )$owner( |,|$)" <<<"$depends" || fail "the program opens $soname, and Depends lacks $owner: $depends"
  grep -qxF "$soname()(64bit)" <<<"$requires" || fail "the program opens $soname, and the RPM does not require it"
done
echo "libraries the program opens itself, declared by both packages: $(xargs <<<"$opened")"

# The AppStream metainfo: valid, and it names the desktop entry and the link scheme.
metainfo=$work/deb/usr/share/metainfo/com.vandrelithcloud.desktop.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -qF "<launchable type=\"desktop-id\">$package.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -qF '<mediatype>x-scheme-handler/vandrelithcloud</mediatype>' "$metainfo" || fail "metainfo scheme"

# The Debian package: fields, files, dependencies from the binary, maintainer scripts, lintian.
[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "Debian package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Debian package version"
[ "$(dpkg-deb -f "$deb" Description | head -n 1)" = "Desktop client of Vandrelith Cloud" ] || fail "description"
dpkg-deb -f "$deb" Maintainer | grep -Eq '^.+ <[^ ]+@[^ ]+>$' || fail "maintainer is not \"Name <address>\""
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libayatana-appindicator3-1 libsodium23 libc6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "$tray_host" ] || fail "the .deb does not recommend $tray_host"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | expect_files "the Debian package"
# Extracted, not piped: tar stops reading at the archive's end, and the writer's broken pipe would fail the check.
rm -rf "$work/control"
dpkg-deb --control "$deb" "$work/control"
test -f "$work/control/postinst" || fail "no postinst"
test -f "$work/control/postrm" || fail "no postrm"

# The -dbgsym: the program's debug information, found by its build id, for exactly this version.
[ "$(dpkg-deb -f "$dbgsym" Package)" = "$package-dbgsym" ] || fail "-dbgsym package name"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "$package (= $version)" ] || fail "-dbgsym Depends"
build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\)$/\1/p')
debug_file=/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
dbgsym_files=$(dpkg-deb -c "$dbgsym")
grep -q " \.$debug_file\$" <<<"$dbgsym_files" || fail "-dbgsym lacks $debug_file"

# Lintian, with every tag shown (informational and pedantic too): none at all.
lintian_status=0
lintian_out=$(lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" "$dbgsym" 2>&1) ||
  lintian_status=$?
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
[ $lintian_status -eq 0 ] && [ -z "$lintian_out" ] || fail "lintian: $lintian_out"
echo "Debian packages checked, lintian shows no tag"

# The RPM package: name, files, requirements found by rpm in the binary, scriptlets.
[ "$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE}' "$rpm")" = "$package $version 1" ] || fail "RPM name/version/release"
rpm -qpl "$rpm" | grep -vx "/usr/share/doc/$package" | expect_files "the RPM package"
for library in 'libwebkit2gtk-4.1.so.0()(64bit)' 'libgtk-3.so.0()(64bit)' 'libsodium.so.23()(64bit)' /bin/sh; do
  grep -qxF "$library" <<<"$requires" || fail "the RPM does not require $library"
done
rpm -qp --recommends "$rpm" | grep -qxF "$tray_host" || fail "the RPM does not recommend $tray_host"
# Its header from the settings the .deb is made from: licence (the copyright file's), home page and maintainer.
license=$(sed -n 's/^License: //p' "$work/deb/usr/share/doc/$package/copyright")
expected="$license|$(dpkg-deb -f "$deb" Homepage)|$(dpkg-deb -f "$deb" Maintainer)"
header=$(rpm -qp --qf '%{LICENSE}|%{URL}|%{PACKAGER}' "$rpm")
[ "$header" = "$expected" ] || fail "RPM License|URL|Packager \"$header\", not \"$expected\""
rm -rf "$work/rpm"
mkdir -p "$work/rpm"
rpm2cpio "$rpm" | (cd "$work/rpm" && cpio -idm --quiet)
rpm_program=$work/rpm/usr/bin/$package
file "$rpm_program" | grep -q ', stripped$' || fail "the RPM's program is not stripped: $(file "$rpm_program")"
debuginfo_files=$(rpm -qpl "$debuginfo")
grep -q "^/usr/lib/debug/usr/bin/$package-.*\.debug$" <<<"$debuginfo_files" || fail "-debuginfo lacks the symbols"
# rpmlint: no error but the missing signature, and its reading of the .debug file as a library without
# dependencies (rpmlint 2.4 takes a separate debug file of a position-independent program for a shared library).
rpmlint_out=$(rpmlint "$rpm" "$debuginfo" 2>&1 || true)
rpmlint_errors=$(grep ': E: ' <<<"$rpmlint_out" || true)
echo "rpmlint errors:"
echo "$rpmlint_errors"
allowed=': E: no-signature$|-debuginfo\.[^ ]+: E: shared-library-without-dependency-information /usr/lib/debug/'
unexpected=$(grep -vE "$allowed" <<<"$rpmlint_errors" || true)
[ -z "$unexpected" ] || fail "rpmlint: $unexpected"
scripts=$(rpm -qp --scripts "$rpm")
grep -q '^postinstall scriptlet' <<<"$scripts" || fail "no RPM post-install scriptlet"
grep -q '^postuninstall scriptlet' <<<"$scripts" || fail "no RPM post-uninstall scriptlet"
echo "RPM package checked"

# Installing needs root, or sudo without a password.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || {
    echo "SKIP: installing the package needs root or password-less sudo; both packages were built and checked"
    exit $skip
  }
  sudo=(sudo -n)
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIP: $package is already installed on this machine; not touching it"
  exit $skip
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)
trap '"${apt[@]}" purge "$package" >/dev/null 2>&1 || true' EXIT
"${apt[@]}" install "$deb" >"$work/apt-install.log" 2>&1 || fail "apt-get install failed: $(tail -n 20 "$work/apt-install.log")"
installed=$(dpkg -L "$package")
while read -r path; do [ -d "$path" ] || echo "$path"; done <<<"$installed" | expect_files "dpkg -L"
echo "installed with apt-get"

# A fresh user's desktop, without network: the shipped client would otherwise reach its production hosts.
home=$(mktemp -d)
chmod 700 "$home"
export HOME=$home XDG_RUNTIME_DIR=$home/runtime
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DATA_DIRS XDG_CONFIG_DIRS XDG_CURRENT_DESKTOP DESKTOP_SESSION \
  DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
isolate=()
if unshare --net true 2>/dev/null; then
  isolate=(unshare --net)
else
  echo "note: no network namespace here; the client may reach its production hosts"
fi
"${isolate[@]}" "$0" --desktop || fail "the installed client on the desktop"
rm -rf "$home"

"${apt[@]}" purge "$package" >"$work/apt-purge.log" 2>&1 || fail "apt-get purge failed: $(tail -n 20 "$work/apt-purge.log")"
trap - EXIT
! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' || fail "still known to dpkg"
while read -r path; do
  if [ -d "$path" ]; then
    dpkg -S "$path" >/dev/null 2>&1 || fail "$path is left, and no other package holds it"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left after purge"
  fi
done <<<"$installed"
! grep -rqs "$package" /usr/share/applications/mimeinfo.cache || fail "the desktop-entry cache still names $package"
echo "purged: nothing of it is left"
echo "1 passed, 0 failed"
