#!/bin/sh
# Writes the generated certificates of bench/data/, made with the openssl
# command line: a TLS server leaf as public CAs issue them (RSA-2048 key,
# three DNS names, key usage, extended key usage, key identifiers, policies,
# CRL and OCSP locations), and the same leaf with 50, 200 and 600 DNS names,
# all issued by a throw-away EC CA. Keys are generated afresh and thrown
# away; the benchmarks read everything from the certificates themselves.
#
#   scripts/make-bench-fixtures.sh [output folder]
set -eu

out=${1:-$(dirname "$0")/../bench/data}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ca.key" 2>/dev/null
openssl req -new -x509 -sha256 -key "$work/ca.key" -days 3650 -out "$work/ca.pem" \
    -subj "/C=US/O=Example Trust Services/CN=Example TLS Issuing CA 2026" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/leaf.key" 2>/dev/null

# leaf NAME COUNT: a leaf whose subjectAltName holds COUNT DNS names.
leaf() {
    name=$1 count=$2
    {
        echo "basicConstraints = critical,CA:FALSE"
        echo "keyUsage = critical,digitalSignature,keyEncipherment"
        echo "extendedKeyUsage = serverAuth,clientAuth"
        echo "subjectKeyIdentifier = hash"
        echo "authorityKeyIdentifier = keyid"
        echo "certificatePolicies = 2.23.140.1.2.2"
        echo "crlDistributionPoints = URI:http://crl.example-trust.test/tls-ca-2026.crl"
        echo "authorityInfoAccess = OCSP;URI:http://ocsp.example-trust.test,caIssuers;URI:http://certs.example-trust.test/tls-ca-2026.crt"
        echo "subjectAltName = @alt"
        echo "[alt]"
        echo "DNS.1 = www.shop-example.test"
        i=2
        while [ "$i" -le "$count" ]; do
            echo "DNS.$i = host$i.shop-example.test"
            i=$((i + 1))
        done
    } > "$work/$name.ext"
    openssl req -new -sha256 -key "$work/leaf.key" -out "$work/$name.csr" \
        -subj "/C=US/ST=California/L=San Francisco/O=Shop Example Inc./CN=www.shop-example.test"
    openssl x509 -req -sha256 -in "$work/$name.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
        -set_serial 0x"$(openssl rand -hex 16)" -days 397 -extfile "$work/$name.ext" \
        -outform DER -out "$out/$name.der" 2>/dev/null
}

leaf tls_leaf 3
leaf leaf_50_names 50
leaf leaf_200_names 200
leaf leaf_600_names 600
ls -l "$out"
