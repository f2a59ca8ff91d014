# scripts/windows installer and installer-check: the MSI package of a deploy folder, and the package
# installed, started, upgraded and removed under Wine. Sourced by scripts/windows.

project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# make_installer DIR [VERSION]: the package of DIR/deploy/, by default at the project's version,
# signed where the signing settings loaded (sign_load) ask for it.
make_installer() {
  local build=$1 version=${2:-}
  [ -n "$version" ] || version=$(project_version "$build")
  [ -f "$build/deploy/Korvat.exe" ] || die "no deploy folder in $build: run scripts/windows build $build"
  if signing; then
    sign_check
    # A signed package of unsigned files would be trusted on install and not after it.
    local f
    while read -r f; do
      is_signed "$f" || die "$f is not signed although KORVAT_SIGN_PKCS12 is set: run scripts/windows build $build"
    done < <(signable_files "$build/deploy")
  fi
  local work="$build/installer"
  rm -rf "$work"
  mkdir -p "$work"
  local deploy
  deploy=$(realpath "$build/deploy")
  find "$deploy" -type f | sort |
    wixl-heat -p "$deploy/" --component-group DeployFolder --var var.DeployDir --directory-ref INSTALLDIR \
      --win64 >"$work/deploy.wxs"
  local msi="$build/Korvat-$version.msi"
  # wixl takes file sources relative to the folder it runs in.
  (cd "$build" && wixl -a x64 -D Version="$version" -D DeployDir=deploy -D Win64=yes \
    -o "Korvat-$version.msi" "$here/app/windows/korvat.wxs" installer/deploy.wxs)
  ! signing || sign_file "$msi"
  say "installer $msi ($(du -h "$msi" | cut -f1))${sign_pkcs12:+, signed}"
}

cmd_installer() {
  local build=${1:-build-windows}
  [ -f "$build/deploy/Korvat.exe" ] || cmd_build "$build"
  sign_load "$build"
  make_installer "$build"
}

# scripts/windows installer-check [DIR]: makes a release of DIR's deploy folder signed with a
# throwaway CA's code-signing certificate (DIR's own settings stay as they are) and verifies its
# signatures; installs the signed package silently into a fresh Wine prefix, starts the installed
# program and sees its main window, upgrades and removes the package, and looks for anything of
# Korvat left behind.
cmd_installer_check() {
  local build=${1:-build-windows}
  local failed=0
  check() { # MESSAGE COMMAND...
    local message=$1
    shift
    if "$@"; then echo "ok: $message"; else echo "FAILED: $message"; failed=1; fi
  }
  [ -f "$build/deploy/Korvat.exe" ] || die "no deploy folder in $build: run scripts/windows build $build"
  local version work msi
  version=$(project_version "$build")
  work="$(realpath "$build")/installer-check"
  rm -rf "$work"
  mkdir -p "$work"
  cp -a "$build/deploy" "$work/deploy"
  signing_setup "$work"
  check_refusals "$work"
  sign_folder "$work/deploy"
  make_installer "$work" "$version"
  msi="$work/Korvat-$version.msi"
  check_signatures "$work" "$msi"

  # A prefix of this run's own: another run's check may be going on beside it.
  local kind="install-$$"
  rm -rf "$cache/wine/$kind"
  wine_prefix "$kind"
  server="$(dirname "$wine64")/wineserver"
  start_xvfb
  trap '"$server" -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true' EXIT
  local c="$WINEPREFIX/drive_c" installed="$WINEPREFIX/drive_c/Program Files/Korvat"
  # Windows puts a per-machine package's shortcut into the common Start menu; Wine's installer puts
  # it into the user's.
  local shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvat.lnk"
  local user_shortcut="$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Korvat.lnk"
  local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

  check "silent install of the signed package (msiexec /i /qn)" "$wine64" msiexec /i "Z:${msi//\//\\}" /qn
  "$server" -w
  check "every file of the deploy folder in Program Files, as signed" \
    diff -r "$work/deploy" "$installed"
  check "Start-menu shortcut" bash -c '[ -f "$1" ] || [ -f "$2" ]' - "$shortcut" "$user_shortcut"
  check "entry in the list of programs" \
    bash -c "'$wine64' reg query '$uninstall' /s 2>/dev/null | tr -d '\r' | grep -q 'DisplayName.*REG_SZ.*Korvat$'"

  local log="$work/korvat.log"
  WINEDEBUG=+loaddll timeout 120 "$wine64" "C:\\Program Files\\Korvat\\Korvat.exe" >"$log" 2>&1 &
  local run=$!
  check "the installed Korvat.exe shows its main window fMenuEMCS" window_appears fMenuEMCS 900
  sleep 2
  "$server" -k || true
  wait "$run" 2>/dev/null || true
  # Every DLL of the program folder is one the program loaded, and it loaded no DLL of its own from
  # elsewhere.
  local shipped loaded foreign
  shipped=$(cd "$work/deploy" && find . -name '*.dll' | sed 's|^\./||' | tr A-Z a-z | sort)
  loaded=$(tr -d '\r' <"$log" | sed -n 's/.*Loaded L"C:\\\\Program Files\\\\Korvat\\\\\([^"]*\)".*/\1/p' |
    sed 's/\\\\/\//g' | tr A-Z a-z | grep '\.dll$' | sort -u)
  foreign=$(tr -d '\r' <"$log" | grep 'Loaded L"' | grep -v -i -E 'L"C:\\\\(windows|Program Files\\\\Korvat)\\\\' || true)
  check "the program folder holds exactly the DLLs the program loads" test "$shipped" = "$loaded"
  [ "$shipped" = "$loaded" ] || diff <(echo "$shipped") <(echo "$loaded") || true
  check "no DLL loaded from outside the program folder and the system" test -z "$foreign"
  [ -z "$foreign" ] || echo "$foreign"

  # A package with a higher version replaces the installed one: one entry left, at the new version.
  local major minor patch rest
  IFS=. read -r major minor patch rest <<<"$version"
  local newer="$major.$minor.$((patch + 1))${rest:+.$rest}"
  make_installer "$work" "$newer" >/dev/null
  local newer_msi="$work/Korvat-$newer.msi" programs
  check "silent upgrade to $newer (msiexec /i /qn)" "$wine64" msiexec /i "Z:${newer_msi//\//\\}" /qn
  "$server" -w
  programs=$("$wine64" reg query "$uninstall" /s 2>/dev/null | tr -d '\r')
  check "one entry in the list of programs after the upgrade" \
    test "$(grep -c 'DisplayName.*REG_SZ.*Korvat$' <<<"$programs")" = 1
  check "the entry shows version $newer" grep -q "DisplayVersion.*REG_SZ.*$newer$" <<<"$programs"
  check "the program files still in place after the upgrade" diff -r "$work/deploy" "$installed"

  check "silent removal (msiexec /x /qn)" "$wine64" msiexec /x "Z:${newer_msi//\//\\}" /qn
  rm -f "$newer_msi"
  "$server" -w
  check "no program folder left" test ! -e "$installed"
  check "no shortcut left" bash -c '[ ! -e "$1" ] && [ ! -e "$2" ]' - "$shortcut" "$user_shortcut"
  check "no entry left in the list of programs" \
    bash -c "! '$wine64' reg query '$uninstall' /s 2>/dev/null | grep -qi korvat"
  "$server" -k || true
  "$server" -w
  local left
  left=$(find "$c" -iname '*korvat*' 2>/dev/null; grep -il korvat "$WINEPREFIX"/*.reg 2>/dev/null || true)
  check "nothing of Korvat left on drive C: or in the registry" test -z "$left"
  [ -z "$left" ] || echo "$left"
  if [ $failed = 0 ]; then
    rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
    echo "installer check: Korvat-$version.msi installs, starts and removes cleanly"
  fi
  return $failed
}

