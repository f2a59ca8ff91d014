# Authenticode signatures with Debian's osslsigncode (SHA-256): the build settings that name the
# certificate, their checks, and the signing of the deploy folder and of the package. Sourced by
# scripts/windows.
#
# The settings are CMake cache variables of the build folder:
#   KORVAT_SIGN_PKCS12          the code-signing certificate with its private key, as a PKCS#12 file
#   KORVAT_SIGN_PASSWORD_FILE   a file whose first line is the PKCS#12 file's password
#   KORVAT_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamping server
# The password itself is never on a command line: openssl and osslsigncode read it from the file.

sign_pkcs12="" sign_password_file="" sign_timestamp_url=""

cache_value() { # DIR NAME: a variable of DIR's CMake cache, "" when it has none
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null | head -n 1
}

# sign_load DIR: the signing settings of the build in DIR.
sign_load() {
  sign_pkcs12=$(cache_value "$1" KORVAT_SIGN_PKCS12)
  sign_password_file=$(cache_value "$1" KORVAT_SIGN_PASSWORD_FILE)
  sign_timestamp_url=$(cache_value "$1" KORVAT_SIGN_TIMESTAMP_URL)
}

# Whether the settings ask for signatures: a certificate or its password file is named.
signing() { [ -n "$sign_pkcs12$sign_password_file" ]; }

# sign_check: stops, naming the setting, unless the certificate can sign code: both files there, the
# password opens the PKCS#12 file, which holds a private key and a certificate meant for code
# signing and still valid.
sign_check() {
  [ -n "$sign_pkcs12" ] || die "KORVAT_SIGN_PKCS12 is not set (KORVAT_SIGN_PASSWORD_FILE is): name the certificate's PKCS#12 file"
  [ -n "$sign_password_file" ] || die "KORVAT_SIGN_PASSWORD_FILE is not set (KORVAT_SIGN_PKCS12 is): name the file that holds the certificate's password"
  [ -f "$sign_pkcs12" ] && [ -r "$sign_pkcs12" ] || die "KORVAT_SIGN_PKCS12: no readable file $sign_pkcs12"
  [ -f "$sign_password_file" ] && [ -r "$sign_password_file" ] ||
    die "KORVAT_SIGN_PASSWORD_FILE: no readable file $sign_password_file"
  if [ -n "$sign_timestamp_url" ] && [[ ! $sign_timestamp_url =~ ^https?:// ]]; then
    die "KORVAT_SIGN_TIMESTAMP_URL: $sign_timestamp_url is not an http:// or https:// address"
  fi
  local info
  if ! info=$(openssl pkcs12 -info -noout -in "$sign_pkcs12" -passin "file:$sign_password_file" 2>&1); then
    if grep -q "mac verify\|invalid password" <<<"$info"; then
      die "KORVAT_SIGN_PASSWORD_FILE: the password in $sign_password_file does not open KORVAT_SIGN_PKCS12 ($sign_pkcs12)"
    fi
    die "KORVAT_SIGN_PKCS12: $sign_pkcs12 is not a PKCS#12 file that openssl can read"
  fi
  grep -q "Keybag" <<<"$info" || die "KORVAT_SIGN_PKCS12: $sign_pkcs12 holds no private key"
  # The certificate that goes with the key; the file may carry its issuers too.
  local cert
  cert=$(openssl pkcs12 -in "$sign_pkcs12" -passin "file:$sign_password_file" -nokeys -clcerts 2>/dev/null |
    sed -n '/-----BEGIN CERTIFICATE-----/,/-----END CERTIFICATE-----/p')
  [ -n "$cert" ] || die "KORVAT_SIGN_PKCS12: $sign_pkcs12 holds no certificate for its key"
  local subject usage
  subject=$(openssl x509 -noout -subject -nameopt oneline <<<"$cert" | sed 's/^subject= *//')
  usage=$(openssl x509 -noout -ext extendedKeyUsage <<<"$cert" 2>/dev/null)
  grep -q "Code Signing" <<<"$usage" ||
    die "KORVAT_SIGN_PKCS12: the certificate of $sign_pkcs12 ($subject) is not meant for code signing: its extendedKeyUsage does not name codeSigning"
  usage=$(openssl x509 -noout -ext keyUsage <<<"$cert" 2>/dev/null)
  if [ -n "$usage" ] && ! grep -q "Digital Signature" <<<"$usage"; then
    die "KORVAT_SIGN_PKCS12: the certificate of $sign_pkcs12 ($subject) is not meant for code signing: its keyUsage does not allow digitalSignature"
  fi
  openssl x509 -noout -checkend 0 <<<"$cert" >/dev/null ||
    die "KORVAT_SIGN_PKCS12: the certificate of $sign_pkcs12 ($subject) expired on $(openssl x509 -noout -enddate <<<"$cert" | cut -d= -f2)"
}

# sign_file FILE: signs FILE in place (a program, a DLL or an MSI package); a signature it had is
# replaced.
sign_file() {
  local file=$1 log
  local args=(sign -pkcs12 "$sign_pkcs12" -readpass "$sign_password_file" -h sha256 -n Korvat)
  [ -z "$sign_timestamp_url" ] || args+=(-ts "$sign_timestamp_url")
  rm -f "$file.signed"
  if ! log=$(osslsigncode "${args[@]}" -in "$file" -out "$file.signed" 2>&1); then
    rm -f "$file.signed"
    die "signing $file with KORVAT_SIGN_PKCS12 failed${sign_timestamp_url:+ (time stamp from KORVAT_SIGN_TIMESTAMP_URL $sign_timestamp_url)}: $(tail -n 3 <<<"$log")"
  fi
  mv "$file.signed" "$file"
}

# The programs and DLLs of a folder, the plugins' subfolders included.
signable_files() { find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort; }

# sign_folder DIR: every program and DLL in DIR.
sign_folder() {
  local f n=0
  while read -r f; do
    sign_file "$f"
    n=$((n + 1))
  done < <(signable_files "$1")
  say "signed $n files in $1 with $(basename "$sign_pkcs12")"
}

# is_signed FILE: whether FILE carries a signature at all (whoever made it).
is_signed() {
  local out rc=0
  out=$(mktemp -u)
  osslsigncode extract-signature -in "$1" -out "$out" >/dev/null 2>&1 || rc=1
  rm -f "$out"
  return $rc
}

# sign_verify CAFILE FILE: osslsigncode's verification against the CAs of CAFILE alone.
sign_verify() { osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1; }
