// The bulk peer in Go: reads every CERTIFICATE block of a PEM file with
// crypto/x509 and writes one JSON line per certificate with the fields a
// bulk listing asks for (subject, issuer, serial, validity, SHA-1 and
// SHA-256 fingerprints, signature algorithm, extension OIDs, DNS names).
// Standard library only, so that Debian's golang-go builds it offline:
//
//	GO111MODULE=off GOPATH=DIR GOCACHE=DIR go build -o bulk_peer peer.go
//	GOMAXPROCS=1 ./bulk_peer FILE >out.jsonl
//
// A block that crypto/x509 refuses still gets its line, {"error": ...},
// and the exit status is then 1, so a line count always equals the number
// of certificate blocks.
package main

import (
	"bufio"
	"crypto/sha1"
	"crypto/sha256"
	"crypto/x509"
	"encoding/json"
	"encoding/pem"
	"fmt"
	"os"
	"time"
)

type record struct {
	Subject            string   `json:"subject"`
	Issuer             string   `json:"issuer"`
	Serial             string   `json:"serial"`
	NotBefore          string   `json:"notBefore"`
	NotAfter           string   `json:"notAfter"`
	SHA1               string   `json:"sha1"`
	SHA256             string   `json:"sha256"`
	SignatureAlgorithm string   `json:"signatureAlgorithm"`
	Extensions         []string `json:"extensions"`
	DNSNames           []string `json:"dnsNames"`
}

type failure struct {
	Error string `json:"error"`
}

// fingerprint writes a digest as the inspector does: upper-case hexadecimal
// octets separated by colons.
func fingerprint(sum []byte) string {
	const digits = "0123456789ABCDEF"
	out := make([]byte, 0, 3*len(sum))
	for i, c := range sum {
		if i > 0 {
			out = append(out, ':')
		}
		out = append(out, digits[c>>4], digits[c&15])
	}
	return string(out)
}

func describe(cert *x509.Certificate) record {
	sha1Sum := sha1.Sum(cert.Raw)
	sha256Sum := sha256.Sum256(cert.Raw)
	extensions := make([]string, 0, len(cert.Extensions))
	for _, e := range cert.Extensions {
		extensions = append(extensions, e.Id.String())
	}
	names := cert.DNSNames
	if names == nil {
		names = []string{}
	}
	return record{
		Subject:            cert.Subject.String(),
		Issuer:             cert.Issuer.String(),
		Serial:             fmt.Sprintf("%X", cert.SerialNumber),
		NotBefore:          cert.NotBefore.UTC().Format(time.RFC3339),
		NotAfter:           cert.NotAfter.UTC().Format(time.RFC3339),
		SHA1:               fingerprint(sha1Sum[:]),
		SHA256:             fingerprint(sha256Sum[:]),
		SignatureAlgorithm: cert.SignatureAlgorithm.String(),
		Extensions:         extensions,
		DNSNames:           names,
	}
}

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: bulk_peer FILE")
		os.Exit(2)
	}
	data, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	out := bufio.NewWriterSize(os.Stdout, 1<<16)
	encoder := json.NewEncoder(out)
	status := 0
	for rest := data; ; {
		var block *pem.Block
		block, rest = pem.Decode(rest)
		if block == nil {
			break
		}
		if block.Type != "CERTIFICATE" {
			continue
		}
		cert, err := x509.ParseCertificate(block.Bytes)
		if err != nil {
			status = 1
			err = encoder.Encode(failure{err.Error()})
		} else {
			err = encoder.Encode(describe(cert))
		}
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
	}
	if err := out.Flush(); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	os.Exit(status)
}
