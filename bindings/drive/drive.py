"""Drives the Python safe layer over certificates read from standard input
(records of mutations.cpp: a four-octet length, least significant first, then
the octets): the Certificate made of each (its items come from one
GetCertInfoList call) and every method and Python value of it, the items
asked for turning through the item numbers and selector forms, the exports
that take no length (modulus, valid_at) and certificate_list on its own from
small pools on every input, and the request functions and Request on every
fourth one armoured as a request and as DER. Each call must be answered or
refused with the layer's own errors (CertpickError, CertpickInputError,
CertpickValueError); anything else is printed and fails the run.

    mutations ... | python3 drive.py BINDINGS_PYTHON_FOLDER

Prints one line of counts; exits with 1 on a failure.
"""
import base64
import sys
import time
import traceback

sys.path.insert(0, sys.argv[1])
import certpick  # noqa: E402

INTEGER_ITEMS = [certpick.ITEM_VERSION, certpick.ITEM_KEY_USAGE, certpick.ITEM_BASIC_CONSTRAINTS_CA,
                 certpick.ITEM_NETSCAPE_CERT_TYPE, certpick.ITEM_VENDOR_NUMBER]
# Every item number the header names, and the item numbers between them.
ITEMS = sorted({v for k, v in vars(certpick).items() if k.startswith("ITEM_") and k != "ITEM_TABLE_SLOTS"}
               | set(range(0, 240)))
FORMS = [0, certpick.SELECTOR_UTF8] + [f << certpick.SELECTOR_SERIAL_FORM_SHIFT for f in (1, 2, 3, 7)]
MOMENTS = ["300101000000", "991231235959", "000101000000"]
# The Certificate's values in Python's types.
VALUES = ["version", "serial", "serial_number", "signature_algorithm", "not_before", "not_after", "public_key",
          "issuer", "subject", "key_usage", "is_ca", "subject_key_id", "authority_key_id", "alt_names",
          "issuer_alt_names", "crl_distribution_points", "ocsp_urls"]


def main():
    stdin = sys.stdin.buffer
    tally = {"certificates": 0, "calls": 0, "answered": 0, "refused by the library": 0,
             "refused before the call": 0}
    failures = 0
    started = time.time()
    k = 0

    def attempt(name, call, der):
        """One call, counted; False when it failed other than by the layer's
        own errors."""
        tally["calls"] += 1
        try:
            call()
            tally["answered"] += 1
        except (certpick.CertpickInputError, certpick.CertpickValueError):
            tally["refused before the call"] += 1
        except certpick.CertpickError:
            tally["refused by the library"] += 1
        except Exception:  # noqa: BLE001 - anything else is a fault of the layer
            print("FAILED %s on %s" % (name, der.hex()), file=sys.stderr)
            traceback.print_exc()
            return False
        return True

    while True:
        length = stdin.read(4)
        if len(length) < 4:
            break
        der = stdin.read(int.from_bytes(length, "little"))
        tally["certificates"] += 1
        made = []
        calls = [
            ("Certificate", lambda: made.append(certpick.Certificate(der))),
            ("modulus", lambda: certpick.modulus(der)),
            ("valid_at", lambda: certpick.valid_at(der, MOMENTS[k % len(MOMENTS)])),
            # From a pool of 0 to 63 octets: the retry with the pool length
            # the library asks for.
            ("certificate_list", lambda: certpick.certificate_list(
                der, [ITEMS[k % len(ITEMS)], ITEMS[(k * 5 + 2) % len(ITEMS)] | FORMS[k % len(FORMS)],
                      certpick.ITEM_SUBJECT_COMMON_NAME | certpick.SELECTOR_UTF8], k % 64)),
        ]
        if k % 4 == 0:
            pem = (b"-----BEGIN CERTIFICATE REQUEST-----\n" + base64.encodebytes(der) +
                   b"-----END CERTIFICATE REQUEST-----\n")
            calls += [("decode_request", lambda: certpick.decode_request(pem)),
                      ("request_entries", lambda: certpick.request_entries(pem)),
                      ("Request", lambda: certpick.Request(der if k % 8 == 0 else pem))]
        for name, call in calls:
            failures += not attempt(name, call, der)
        # The methods and values of a certificate the library read.
        methods = [
            ("integer", lambda c: c.integer(INTEGER_ITEMS[k % len(INTEGER_ITEMS)])),
            ("text", lambda c: c.text(ITEMS[k % len(ITEMS)])),
            ("text", lambda c: c.text(ITEMS[(k * 7 + 3) % len(ITEMS)])),
            ("octets", lambda c: c.octets(ITEMS[(k * 3 + 1) % len(ITEMS)] | FORMS[k % len(FORMS)])),
            ("answer", lambda c: c.answer(ITEMS[(k * 5 + 4) % len(ITEMS)] | FORMS[(k // 3) % len(FORMS)])),
            ("answer", lambda c: c.answer(certpick.ITEM_SERIAL_NUMBER | FORMS[(k // 2) % len(FORMS)])),
            ("serial_hex", lambda c: c.serial_hex()),
            ("values", lambda c: [getattr(c, v) for v in VALUES]),
        ]
        for name, method in methods if made else []:
            failures += not attempt(name, lambda: method(made[0]), der)
        k += 1
    print("python: %s, %d failures, %.1f s" % (", ".join("%d %s" % (n, w) for w, n in tally.items()),
                                              failures, time.time() - started))
    return 1 if failures or tally["certificates"] == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
