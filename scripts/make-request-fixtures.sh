#!/bin/sh
# Writes the real certificate requests of tests/data/request/, made with the
# openssl command line. Keys are generated afresh and thrown away, so every
# run gives new keys and signatures; the tests read subjects, extensions and
# the key from each request itself, never a fixed key.
#
#   scripts/make-request-fixtures.sh [output folder]
set -eu

out=${1:-$(dirname "$0")/../tests/data/request}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/rsa.key" 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ec.key" 2>/dev/null

# Builds one request from a subject (as config lines) and optional SAN lines.
make() {
    name=$1 key=$2 mask=$3 attrs=$4 subject=$5 san=$6
    {
        echo "[req]"
        echo "distinguished_name = dn"
        echo "prompt = no"
        echo "string_mask = $mask"
        echo "utf8 = yes"
        [ -n "$attrs" ] && echo "attributes = attrs"
        [ -n "$san" ] && echo "req_extensions = ext"
        echo "[dn]"
        printf '%b\n' "$subject"
        echo "[attrs]"
        echo "challengePassword = secret-pass"
        echo "[ext]"
        echo "subjectAltName = @alt"
        echo "[alt]"
        printf '%b\n' "$san"
    } > "$work/$name.cnf"
    openssl req -new -sha256 -key "$work/$key.key" -config "$work/$name.cnf" -out "$out/$name.pem"
}

# RSA key, a full subject with three organizational units.
make rsa_subject rsa utf8only "" \
    "C = DE\nO = Example Org\n0.OU = Development\n1.OU = Operations\n2.OU = Quality\nST = Bayern\nL = Muenchen\nCN = rsa.example.com\nemailAddress = admin@example.com" ""

# EC key, an extension request with DNS, IP and URI names and an otherName
# whose type identifier has nine content octets.
make ec_san ec utf8only "" \
    "CN = ec.example.com\nO = Example Org" \
    "DNS.1 = a.example.com\nDNS.2 = b.example.com\nIP.1 = 10.0.0.1\nURI.1 = https://example.com/ca\notherName.1 = 1.3.6.1.4.1.54321.1;UTF8:nine-octet-type"

# RSA key, an otherName whose type identifier has ten content octets (the
# user principal name), which takes the URI's place.
make rsa_upn rsa utf8only "" \
    "CN = upn user" \
    "otherName.1 = 1.3.6.1.4.1.311.20.2.3;UTF8:user@example.com\nDNS.1 = upn.example.com"

# A challengePassword attribute beside the extension request.
make ec_challenge ec utf8only yes \
    "CN = challenge.example.com" "DNS.1 = challenge.example.com"

# Common names as UTF8String, as BMPString and as PrintableString.
make utf8_cn ec utf8only "" "CN = \344\270\255\346\226\207\nO = UTF8 Org" ""
make bmp_cn ec MASK:0x800 "" "CN = \344\270\255\346\226\207" ""
make printable_cn rsa default "" "C = DE\nCN = printable.example.com" ""

# The same request with CR LF line ends, and armoured with the NEW header.
sed 's/$/\r/' "$out/rsa_subject.pem" > "$out/rsa_subject_crlf.pem"
sed -e 's/BEGIN CERTIFICATE REQUEST/BEGIN NEW CERTIFICATE REQUEST/' \
    -e 's/END CERTIFICATE REQUEST/END NEW CERTIFICATE REQUEST/' \
    "$out/ec_san.pem" > "$out/ec_san_new_header.pem"
