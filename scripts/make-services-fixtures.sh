#!/bin/sh
# Makes the certificates that the certificate-service tests read from
# tests/data/services, with the openssl command line:
#   rsa2048.der         RSA 2048-bit key, valid 2024-01-01 00:00:00 to
#                       2034-12-31 23:59:59 (both UTCTime)
#   rsa2048.modulus     its modulus in upper-case hex, as openssl prints it
#   rsa2048.tbs.der     its signed body
#   ec-p256.der         P-256 key, valid 2024-01-01 00:00:00 to
#                       2050-01-01 00:00:00 (the end a GeneralizedTime)
#   ec-p256.tbs.der     its signed body
# Run from anywhere; the outputs are committed, so the tests need no openssl.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/tests/data/services"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/issued"
: > "$work/index.txt"
echo 1000 > "$work/serial"

cat > "$work/ca.cnf" <<CNF
[ ca ]
default_ca = fixtures
[ fixtures ]
dir = $work
database = $work/index.txt
new_certs_dir = $work/issued
serial = $work/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
organizationName = optional
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ leaf ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
CNF

# make <name> <key options> <start> <end> <common name>
make() {
    name=$1 keyopts=$2 start=$3 end=$4 cn=$5
    # shellcheck disable=SC2086
    openssl genpkey $keyopts -out "$work/$name.key" 2>/dev/null
    openssl req -new -config "$work/ca.cnf" -key "$work/$name.key" \
        -subj "/O=certpick fixtures/CN=$cn" -out "$work/$name.csr"
    openssl ca -batch -notext -selfsign -config "$work/ca.cnf" -extensions leaf \
        -keyfile "$work/$name.key" -startdate "$start" -enddate "$end" \
        -in "$work/$name.csr" -out "$work/$name.pem" 2>/dev/null
    openssl x509 -in "$work/$name.pem" -outform DER -out "$out/$name.der"
    # The signed body is the first element inside the outer SEQUENCE, whose
    # header is four octets (30 82 xx xx) for these sizes.
    openssl asn1parse -inform DER -in "$out/$name.der" -strparse 4 -noout \
        -out "$out/$name.tbs.der" >/dev/null
}

make rsa2048 "-algorithm RSA -pkeyopt rsa_keygen_bits:2048" \
    20240101000000Z 20341231235959Z "RSA 2048 fixture"
openssl rsa -in "$work/rsa2048.key" -modulus -noout | sed 's/^Modulus=//' > "$out/rsa2048.modulus"

make ec-p256 "-algorithm EC -pkeyopt ec_paramgen_curve:P-256" \
    20240101000000Z 20500101000000Z "EC P-256 fixture"

ls -l "$out"
