#!/bin/sh
# Writes the extension fixture certificates of tests/data/ext as DER: small
# self-signed certificates, each with alternative names, CRL distribution
# points, authority information access or private string extensions in a
# known order, made with the openssl command line.
#
#   scripts/make-ext-fixtures.sh [output directory]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/tests/data/ext}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem"

long_uri="http://crl.example.net/$(printf '%0373d' 0 | tr 0 a).crl"  # 400 octets

# make NAME SECTION: a certificate whose extensions are those of SECTION in
# the configuration below.
make() {
    openssl req -new -x509 -key "$work/key.pem" -config "$work/ext.cnf" -extensions "$2" \
        -subj "/C=DE/O=certpick fixtures/CN=$1" -set_serial 0x0102$(printf '%02x' "$3") \
        -days 3650 -sha256 -outform DER -out "$out/$1.der"
}

cat > "$work/ext.cnf" <<CNF
[req]
distinguished_name = dn
[dn]

# Several DNS names with other names between them, an IP address, a URI,
# an e-mail address and both otherName forms: a 10-octet type identifier
# (user principal name) and a 9-octet one (1.3.6.1.4.1.99999.1).
[san]
subjectAltName = DNS:one.example, email:first@example.com, DNS:two.example.org, IP:192.0.2.7, URI:http://uri.example/path, otherName:1.3.6.1.4.1.311.20.2.3;UTF8:upn@example.com, DNS:three.example, otherName:1.3.6.1.4.1.99999.1;UTF8:nine-octet type, email:second@example.com, IP:2001:db8::1

# The URI after a 10-octet otherName: the URI's text, the otherName's tag.
[san_other_then_uri]
subjectAltName = otherName:1.3.6.1.4.1.311.20.2.3;PRINTABLESTRING:Principal, URI:http://after.example/

# A directoryName first: the walk records nothing after it.
[san_dirname_first]
subjectAltName = dirName:dir_section, DNS:hidden.example, email:hidden@example.com
[dir_section]
CN = directory name

# A registeredID between names ends the walk after the first DNS name.
[san_rid_middle]
subjectAltName = DNS:kept.example, RID:1.2.3.4, DNS:lost.example

# Three distribution points, the first with a 400-octet URI.
[crl3]
crlDistributionPoints = crl_long, crl_two, crl_three
[crl_long]
fullname = URI:$long_uri
[crl_two]
fullname = URI:http://crl2.example.net/two.crl
[crl_three]
fullname = URI:http://crl3.example.net/three.crl

# One point with two names, then a second point: the walk ends after the
# first point's first name.
[crl_two_names]
crlDistributionPoints = crl_pair, crl_two
[crl_pair]
fullname = URI:http://first.example/a.crl, URI:ldap://first.example/cn=crl

[aia_ocsp_first]
authorityInfoAccess = OCSP;URI:http://ocsp1.example.com, OCSP;URI:http://ocsp2.example.com, OCSP;URI:http://ocsp3.example.com, caIssuers;URI:http://ca.example.com/ca.crt

[aia_ca_first]
authorityInfoAccess = caIssuers;URI:http://ca.example.com/ca.crt, OCSP;URI:http://ocsp.example.com

# The issuer's names: e-mail and URI, then a DNS name that ends the walk.
[ian]
issuerAltName = email:ca@example.com, URI:http://ca.example.com/, email:ca2@example.com, DNS:ca.example.com

# Every kind together, as a CA would issue it.
[all]
subjectAltName = DNS:www.example.com, DNS:example.com, email:admin@example.com
issuerAltName = URI:http://issuer.example/
crlDistributionPoints = URI:http://crl.example.com/root.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, caIssuers;URI:http://ca.example.com/root.crt

# Private and national string extensions.
[private]
1.2.86.11.7.1 = ASN1:UTF8String:abc
2.16.840.1.113731.14 = ASN1:IA5STRING:netscape-style
1.3.6.1.4.1.5315.100.2.2 = ASN1:INTEGER:300
1.2.156.10260.4.1.1 = ASN1:EXPLICIT:1,PRINTABLESTRING:HELLO
1.2.156.10260.4.1.3 = ASN1:UTF8String:third arc
1.2.156.10260.4.1.4 = ASN1:UTF8String:fourth arc
1.3.6.1.4.1.5315.100.5.5 = ASN1:PRINTABLESTRING:10.0.0.1
2.16.840.1.113731.12 = ASN1:IA5STRING:not a member
CNF

make san san 1
make san_other_then_uri san_other_then_uri 2
make san_dirname_first san_dirname_first 3
make san_rid_middle san_rid_middle 4
make crl3 crl3 5
make crl_two_names crl_two_names 6
make aia_ocsp_first aia_ocsp_first 7
make aia_ca_first aia_ca_first 8
make ian ian 9
make all all 10
make private private 11
