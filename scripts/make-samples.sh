#!/bin/bash
# Remakes the sample certificate and request in samples/ with the openssl
# command line. The keys are kept in samples/keys/ (made once when missing),
# and the serial number and validity dates are fixed, so that a rerun gives
# the same files (RSA PKCS #1 v1.5 signatures are deterministic).
#
#   samples/sample-ca.pem        the issuing CA (self-signed)
#   samples/sample-cert.pem      an end-entity certificate: subject C, O, two
#                                OUs, CN, emailAddress; subjectAltName with DNS
#                                names, an IP address, a URI and an e-mail
#                                address; key usage, basic constraints, CRL
#                                distribution point, OCSP and CA issuer locations
#   samples/sample-cert.der     the same certificate in DER
#   samples/sample-request.pem   a PKCS #10 request: subject, an extension
#                                request with subjectAltName, a challengePassword
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/samples
keys=$out/keys
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$keys"

for key in ca cert request; do
    if [[ ! -f $keys/$key.key ]]; then
        openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$keys/$key.key" 2>/dev/null
    fi
done

cat >"$work/openssl.cnf" <<'CNF'
[ca]
default_ca = sample_ca

[sample_ca]
database = $ENV::WORK/index.txt
new_certs_dir = $ENV::WORK
serial = $ENV::WORK/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
preserve = yes
email_in_dn = yes

[any]
countryName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied
emailAddress = optional

[req]
distinguished_name = dn
prompt = no
string_mask = utf8only
utf8 = yes

[dn]
CN = unused

[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[cert_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:www.example.com, DNS:example.com, IP:192.0.2.10, URI:https://www.example.com/, email:admin@example.com
crlDistributionPoints = URI:http://crl.example.com/sample-ca.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, caIssuers;URI:http://ca.example.com/sample-ca.crt

CNF
export WORK=$work
cnf=$work/openssl.cnf

# The CA: self-signed through `openssl ca` so that its dates are fixed too.
touch "$work/index.txt"
echo 01 >"$work/serial"
openssl req -new -config "$cnf" -key "$keys/ca.key" -subj "/C=DE/O=certpick Samples/CN=certpick Sample CA" \
    -out "$work/ca.csr"
openssl ca -batch -notext -config "$cnf" -selfsign -keyfile "$keys/ca.key" -in "$work/ca.csr" \
    -startdate 250101000000Z -enddate 391231235959Z -extensions ca_ext -out "$out/sample-ca.pem" 2>/dev/null

# The certificate.
echo 1A2B3C4D5E6F >"$work/serial"
openssl req -new -config "$cnf" -key "$keys/cert.key" \
    -subj "/C=DE/O=Example Org/OU=Engineering/OU=Quality Assurance/CN=www.example.com/emailAddress=admin@example.com" \
    -out "$work/cert.csr"
openssl ca -batch -notext -config "$cnf" -cert "$out/sample-ca.pem" -keyfile "$keys/ca.key" \
    -in "$work/cert.csr" -startdate 250601000000Z -enddate 350531235959Z -extensions cert_ext \
    -out "$out/sample-cert.pem" 2>/dev/null

# The request. Its subject comes from the configuration, not -subj: only
# then does openssl add the request attributes (the challengePassword).
cat >"$work/request.cnf" <<'CNF'
[req]
distinguished_name = request_dn
attributes = request_attributes
req_extensions = request_ext
prompt = no
string_mask = utf8only
utf8 = yes

[request_dn]
C = DE
O = Example Org
0.OU = Engineering
1.OU = Field Services
CN = client.example.com
emailAddress = client@example.com

[request_attributes]
challengePassword = sample-challenge

[request_ext]
subjectAltName = DNS:client.example.com, DNS:alt.example.com, IP:198.51.100.7, URI:https://client.example.com/, email:client@example.com
CNF
openssl req -new -config "$work/request.cnf" -key "$keys/request.key" -out "$out/sample-request.pem"

openssl x509 -in "$out/sample-cert.pem" -outform der -out "$out/sample-cert.der"
openssl x509 -in "$out/sample-cert.pem" -noout -subject -dates -serial
openssl req -in "$out/sample-request.pem" -noout -subject -verify
