# The signing part of scripts/windows installer-check: a throwaway CA of the check's own and a
# code-signing certificate from it, the refusals of certificates that cannot sign, and the
# signatures of a signed release verified as Windows verifies them, against that CA alone. Sourced
# by scripts/windows.

# test_ca DIR NAME: a CA certificate DIR/NAME.pem with its key DIR/NAME.key.
test_ca() {
  openssl req -x509 -newkey rsa:2048 -noenc -keyout "$1/$2.key" -out "$1/$2.pem" -days 30 \
    -subj "/O=Korvat test/CN=$2" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1
}

# test_signer DIR CA NAME USAGE: DIR/NAME.p12, a certificate issued by DIR/CA for the extended key
# usage USAGE, with its key and its CA, under the password in DIR/password.
test_signer() {
  local dir=$1 ca=$2 name=$3 usage=$4
  openssl req -newkey rsa:2048 -noenc -keyout "$dir/$name.key" -out "$dir/$name.csr" \
    -subj "/O=Korvat test/CN=$name" >/dev/null 2>&1
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$usage" >"$dir/$name.ext"
  openssl x509 -req -in "$dir/$name.csr" -CA "$dir/$ca.pem" -CAkey "$dir/$ca.key" -CAcreateserial \
    -days 30 -extfile "$dir/$name.ext" -out "$dir/$name.pem" >/dev/null 2>&1
  openssl pkcs12 -export -inkey "$dir/$name.key" -in "$dir/$name.pem" -certfile "$dir/$ca.pem" \
    -passout "file:$dir/password" -out "$dir/$name.p12"
}

# signing_setup DIR: the check's CAs and certificates in DIR/keys, and the signing settings of a
# release signed with its code-signing certificate.
signing_setup() {
  local keys="$1/keys"
  mkdir -p "$keys"
  openssl rand -hex 16 >"$keys/password"
  test_ca "$keys" ca
  test_ca "$keys" other-ca
  test_signer "$keys" ca signer codeSigning
  test_signer "$keys" ca server serverAuth
  test_signer "$keys" other-ca other-signer codeSigning
  test_signer "$keys" ca tsa critical,timeStamping
  echo "not the password" >"$keys/wrong-password"
  sign_pkcs12="$keys/signer.p12" sign_password_file="$keys/password" sign_timestamp_url=""
}

# refused MESSAGE-PATTERN PKCS12 PASSWORD-FILE: the settings stop the step, with a message that
# matches the pattern (the setting's name).
refused() {
  local pattern=$1 out
  out=$(sign_pkcs12=$2 sign_password_file=$3 sign_timestamp_url=${4:-} && sign_check 2>&1) && return 1
  grep -q -- "$pattern" <<<"$out" || { echo "  said: $out"; return 1; }
}

# check_refusals DIR: every certificate that cannot sign is refused, naming the setting.
check_refusals() {
  local keys="$1/keys"
  check "a missing certificate file is refused, naming KORVAT_SIGN_PKCS12" \
    refused "^scripts/windows: KORVAT_SIGN_PKCS12: no readable file" "$keys/missing.p12" "$keys/password"
  check "a missing password file is refused, naming KORVAT_SIGN_PASSWORD_FILE" \
    refused "^scripts/windows: KORVAT_SIGN_PASSWORD_FILE: no readable file" "$keys/signer.p12" "$keys/missing"
  check "a wrong password is refused, naming KORVAT_SIGN_PASSWORD_FILE" \
    refused "^scripts/windows: KORVAT_SIGN_PASSWORD_FILE: the password .* does not open" \
    "$keys/signer.p12" "$keys/wrong-password"
  check "a certificate not meant for code signing is refused, naming KORVAT_SIGN_PKCS12" \
    refused "^scripts/windows: KORVAT_SIGN_PKCS12: .* is not meant for code signing" "$keys/server.p12" "$keys/password"
  check "a file that is no PKCS#12 file is refused, naming KORVAT_SIGN_PKCS12" \
    refused "^scripts/windows: KORVAT_SIGN_PKCS12: .* is not a PKCS#12 file" "$keys/ca.pem" "$keys/password"
  check "a time-stamping server that is no web address is refused, naming KORVAT_SIGN_TIMESTAMP_URL" \
    refused "^scripts/windows: KORVAT_SIGN_TIMESTAMP_URL:" "$keys/signer.p12" "$keys/password" "timestamp.example"
}

# signed_with PKCS12 FILE: FILE signed with another certificate under the check's password, which
# replaces the signature it had.
signed_with() { (sign_pkcs12=$1 && sign_file "$2"); }

# fails_verification CAFILE FILE: osslsigncode rejects the file's signature against CAFILE.
fails_verification() { ! sign_verify "$1" "$2"; }

# flip_byte FILE OFFSET: changes one byte of the file in place.
flip_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# check_signatures DIR MSI: every program and DLL of DIR/deploy and the package verify against the
# check's CA; a file changed after signing, and a package signed by another CA, do not.
check_signatures() {
  local dir=$1 msi=$2 keys="$1/keys" f
  while read -r f; do
    check "signature of ${f#"$dir/deploy/"} verifies against the test CA" sign_verify "$keys/ca.pem" "$f"
  done < <(signable_files "$dir/deploy")
  check "signature of $(basename "$msi") verifies against the test CA" sign_verify "$keys/ca.pem" "$msi"

  local tampered="$dir/tampered"
  mkdir -p "$tampered"
  # One byte of the program's code, past the headers; one of the package's embedded cabinet.
  cp "$dir/deploy/Korvat.exe" "$tampered/Korvat.exe"
  flip_byte "$tampered/Korvat.exe" $(($(stat -c %s "$tampered/Korvat.exe") / 2))
  check "Korvat.exe changed after signing fails verification" fails_verification "$keys/ca.pem" "$tampered/Korvat.exe"
  cp "$msi" "$tampered/changed.msi"
  local cab
  cab=$(grep -obUaP 'MSCF\x00\x00\x00\x00' "$msi" | head -n 1 | cut -d: -f1)
  check "the package holds a cabinet to change" test -n "$cab"
  flip_byte "$tampered/changed.msi" $((${cab:-0} + 4096))
  check "the package changed after signing fails verification" fails_verification "$keys/ca.pem" "$tampered/changed.msi"

  # The same package signed by another CA: sound in itself, but not from this publisher's CA.
  cp "$msi" "$tampered/other-ca.msi"
  check "the package signed anew with another CA's certificate" \
    signed_with "$keys/other-signer.p12" "$tampered/other-ca.msi"
  check "the package signed by another CA verifies against that CA" sign_verify "$keys/other-ca.pem" "$tampered/other-ca.msi"
  check "the package signed by another CA fails verification against the test CA" \
    fails_verification "$keys/ca.pem" "$tampered/other-ca.msi"
  # A certificate for servers, which the settings' check would refuse, gives no valid code signature.
  cp "$dir/deploy/Korvat.exe" "$tampered/server-signed.exe"
  check "Korvat.exe signed anew with a certificate for servers" \
    signed_with "$keys/server.p12" "$tampered/server-signed.exe"
  check "Korvat.exe signed with a certificate for servers fails verification" \
    fails_verification "$keys/ca.pem" "$tampered/server-signed.exe"

  # A time stamp from the server KORVAT_SIGN_TIMESTAMP_URL names, on loopback here.
  start_tsa "$dir"
  cp "$dir/deploy/Korvat.exe" "$tampered/stamped.exe"
  check "Korvat.exe signed with a time stamp from KORVAT_SIGN_TIMESTAMP_URL ($tsa_url)" \
    stamped_with "$tsa_url" "$tampered/stamped.exe"
  kill "$tsa_pid" 2>/dev/null || true
  check "its signature and time stamp verify against the test CA" \
    stamped_signature_verifies "$keys/ca.pem" "$tampered/stamped.exe"
}

# stamped_with URL FILE: FILE signed anew with the check's certificate and a time stamp from URL.
stamped_with() { (sign_timestamp_url=$1 && sign_file "$2"); }

# stamped_signature_verifies CAFILE FILE: the signature and its time stamp verify against CAFILE.
stamped_signature_verifies() {
  local out
  out=$(osslsigncode verify -CAfile "$1" -TSA-CAfile "$1" -in "$2" 2>&1) &&
    grep -q "Timestamp Server Signature verification: ok" <<<"$out"
}

# start_tsa DIR: an RFC 3161 time-stamping server on loopback, with a certificate from the check's
# CA (openssl ts behind a small HTTP server); sets tsa_url and tsa_pid.
tsa_url="" tsa_pid=""
start_tsa() {
  local keys="$1/keys"
  echo 01 >"$keys/tsa-serial"
  cat >"$keys/tsa.cnf" <<CONFIG
[ tsa ]
default_tsa = korvat
[ korvat ]
dir = $keys
serial = \$dir/tsa-serial
crypto_device = builtin
signer_cert = \$dir/tsa.pem
certs = \$dir/ca.pem
signer_key = \$dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
CONFIG
  rm -f "$keys/tsa-port"
  python3 - "$keys/tsa.cnf" "$keys/tsa-port" <<'SERVER' &
import http.server, os, subprocess, sys, tempfile
config, port_file = sys.argv[1], sys.argv[2]
class Stamp(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers['Content-Length']))
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, 'query'), 'wb') as f:
                f.write(query)
            made = subprocess.run(['openssl', 'ts', '-reply', '-config', config, '-queryfile',
                                   os.path.join(d, 'query'), '-out', os.path.join(d, 'reply')],
                                  capture_output=True).returncode == 0
            reply = open(os.path.join(d, 'reply'), 'rb').read() if made else b''
        self.send_response(200 if reply else 500)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Stamp)
with open(port_file + '.new', 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + '.new', port_file)
server.serve_forever()
SERVER
  tsa_pid=$!
  for _ in $(seq 100); do [ -f "$keys/tsa-port" ] && break; sleep 0.1; done
  tsa_url="http://127.0.0.1:$(cat "$keys/tsa-port" 2>/dev/null)"
}
