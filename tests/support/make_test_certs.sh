#!/bin/sh
# Makes the TLS material of the update tests in folder $1, fresh on every run:
#   ca.pem                          a test CA that only the tests trust
#   server.pem / server.key         127.0.0.1 and localhost, signed by that CA
#   other-host.pem / other-host.key signed by that CA for another host name
#   untrusted.pem / untrusted.key   127.0.0.1, self-signed (no trusted CA)
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
umask 077
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Vandrelith update test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
leaf() {  # name, subject alternative names
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" -days 2 \
    -extfile "$1.ext" 2>/dev/null
}
leaf server "IP:127.0.0.1,DNS:localhost"
leaf other-host "DNS:elsewhere.invalid"
key untrusted.key
openssl req -x509 -new -key untrusted.key -out untrusted.pem -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
