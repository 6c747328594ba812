"""Tests of certpick.py: the whole-element check (the exports that take no
input length are called only on an input that holds the whole element its
first header states) and GetCertInfoList through the declarations and the
Certificate layer (its answers are GetCertInfo's, one list call reads a
certificate, the size query, a pool too small, refused arguments).

    python3 -m unittest bindings/python/test_certpick.py
(libcertpick.so on the library path, or CERTPICK_LIBRARY naming it)
"""
import base64
import ctypes
import os
import random
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import certpick  # noqa: E402

SAMPLES = os.path.join(HERE, "..", "..", "samples")
with open(os.path.join(SAMPLES, "sample-cert.der"), "rb") as _f:
    SAMPLE = _f.read()
BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
# A SEQUENCE of two SEQUENCEs and no signature: whole in its ten octets.
TEN = bytes.fromhex("30083002050030020600")


class WholeElement(unittest.TestCase):
    def test_refused_inputs_say_why(self):
        cases = [
            ("outer length one more than held", bytes.fromhex("30093002050030020600"),
             "truncated: the element claims 11 octets, the input holds 10"),
            ("a tag alone", b"\x30", "truncated: the element claims 2 octets, the input holds 1"),
            ("two-octet length cut by one", SAMPLE[:-1],
             "truncated: the element claims %d octets, the input holds %d" % (len(SAMPLE), len(SAMPLE) - 1)),
            ("indefinite form", bytes.fromhex("3080300230020500") + TEN,
             "indefinite length: the element states no size"),
            ("four-octet length 2^32 - 1", bytes.fromhex("3084FFFFFFFF30020500"),
             "truncated: the element claims 4294967301 octets, the input holds 10"),
            ("four-octet length 2^31", bytes.fromhex("30848000000030020500"),
             "truncated: the element claims 2147483654 octets, the input holds 10"),
        ]
        for name, der, message in cases:
            with self.subTest(name):
                with self.assertRaises(certpick.CertpickInputError) as caught:
                    certpick.Certificate(der).modulus()
                self.assertEqual(str(caught.exception), message)
                self.assertIsInstance(caught.exception, ValueError)

    def test_whole_elements_reach_the_library(self):
        # The ten octets are the whole element: the library itself refuses the
        # certificate (no signature), with the envelope's 75.
        with self.assertRaises(certpick.CertpickError) as caught:
            certpick.Certificate(TEN).modulus()
        self.assertEqual(caught.exception.code, 75)
        modulus = certpick.Certificate(SAMPLE).modulus()
        self.assertEqual(len(modulus), 256)
        # Octets after the element are the caller's to have.
        self.assertEqual(certpick.Certificate(SAMPLE + b"\x00\xff").modulus(), modulus)

    def test_stated_size_is_getcertlen_unwrapped(self):
        # Every first length octet but the indefinite form, with random
        # octets after it, measured by the library on a padded copy.
        lib = certpick.library()
        rng = random.Random(20)
        for first in range(256):
            if first == 0x80:
                self.assertIsNone(certpick.stated_size(bytes([0x30, first])))
                continue
            for _ in range(8):
                header = bytes([0x30, first] + [rng.randrange(256) for _ in range(4)])
                padded = (ctypes.c_uint8 * 12).from_buffer_copy(header + bytes(6))
                measured = lib.getcertlen(padded) & 0xFFFFFFFF
                self.assertEqual(certpick.stated_size(header) & 0xFFFFFFFF, measured, header.hex())



def pem_certificates(path):
    with open(path, "rb") as f:
        text = f.read()
    return [base64.b64decode(m) for m in
            re.findall(rb"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)]


def certificates():
    """(name, DER) of the samples and five certificates of the CA bundle."""
    named = [("sample-cert.der", SAMPLE), ("sample-ca.pem", pem_certificates(os.path.join(SAMPLES, "sample-ca.pem"))[0])]
    bundle = pem_certificates(BUNDLE)
    for i in sorted({0, len(bundle) // 4, len(bundle) // 2, 3 * len(bundle) // 4, len(bundle) - 1}):
        named.append(("CA bundle #%d" % i, bundle[i]))
    return named


def serial(form, utf8=0):
    return certpick.ITEM_SERIAL_NUMBER | utf8 | (form << certpick.SELECTOR_SERIAL_FORM_SHIFT)


U = certpick.SELECTOR_UTF8
# Text items as stored and as UTF-8, integer items, octet items, dates, the
# serial number in every form (7 reads as lower case), an item without a
# producer and one of the organizational unit list.
SELECTORS = [
    certpick.ITEM_SUBJECT_COMMON_NAME, certpick.ITEM_SUBJECT_COMMON_NAME | U,
    certpick.ITEM_ISSUER_COMMON_NAME | U, certpick.ITEM_SUBJECT_ORGANIZATION, certpick.ITEM_ISSUER_ORG_UNITS | U,
    certpick.ITEM_SUBJECT_ORG_UNIT_LIST | U, certpick.ITEM_SAN_DNS_NAMES, certpick.ITEM_CRL_DISTRIBUTION_POINT,
    certpick.ITEM_OCSP_URL | U, certpick.ITEM_SIGNATURE_ALGORITHM, certpick.ITEM_SIGNATURE_ALGORITHM_NAME,
    certpick.ITEM_VERSION, certpick.ITEM_KEY_USAGE, certpick.ITEM_BASIC_CONSTRAINTS_CA,
    certpick.ITEM_NETSCAPE_CERT_TYPE, certpick.ITEM_VENDOR_NUMBER,
    certpick.ITEM_PUBLIC_KEY, certpick.ITEM_USER_PUBLIC_KEY, certpick.ITEM_SUBJECT_KEY_ID,
    certpick.ITEM_AUTHORITY_KEY_ID, certpick.ITEM_ISSUER_UNIQUE_ID, certpick.ITEM_OTHER_NAME_VALUE,
    certpick.ITEM_SAN_IP_ADDRESS, certpick.ITEM_NOT_BEFORE, certpick.ITEM_NOT_AFTER | U,
    serial(0), serial(1), serial(2), serial(3), serial(7), serial(2, U), 4, 500,
]


def single(der, selector):
    """(result, integer, octets) of one GetCertInfo call with a buffer one
    octet larger than any answer needs."""
    capacity = 3 * len(der) + 4096 + 1
    buffer = (ctypes.c_uint8 * capacity)()
    integer, length = ctypes.c_int32(0), ctypes.c_int32(capacity)
    r = certpick.library().GetCertInfo(len(der), certpick._buffer(der), selector, ctypes.byref(integer),
                                       ctypes.byref(length), buffer)
    return r, integer.value, bytes(buffer[:length.value]) if r == 0 else b""


def list_call(der, selectors, pool_length, pool=True):
    """One raw GetCertInfoList call: (result, pool length after, entries, pool)."""
    entries = (certpick.CertInfoEntry * len(selectors))()
    for entry, selector in zip(entries, selectors):
        entry.selector = selector
    buffer = (ctypes.c_uint8 * max(pool_length, 1))() if pool else None
    length = ctypes.c_int32(pool_length)
    r = certpick.library().GetCertInfoList(len(der), certpick._buffer(der), entries, len(selectors), buffer,
                                           ctypes.byref(length))
    return r, length.value, entries, buffer


def answers(entries, pool):
    return [(e.result, e.integer, bytes(pool[e.offset:e.offset + e.length])) for e in entries]


class ListExport(unittest.TestCase):
    def test_list_answers_are_single_answers(self):
        for name, der in certificates() + [("not a certificate", bytes.fromhex("3003020100"))]:
            with self.subTest(name):
                expected = [single(der, s) for s in SELECTORS]
                entries, pool = certpick.certificate_list(der, SELECTORS)
                self.assertEqual(answers(entries, pool), expected)
                self.assertTrue(any(r == 0 and v for r, _, v in expected) or name == "not a certificate")

    def test_every_offered_selector_from_one_call(self):
        # The layer's answers for every selector it offers equal the single
        # calls', and all of them together cost one GetCertInfoList call.
        lib = certpick.library()
        calls = []
        real = lib.GetCertInfoList

        def counted(*args):
            calls.append(args[3])
            return real(*args)
        for name, der in certificates():
            with self.subTest(name):
                cert = certpick.Certificate(der)
                del calls[:]
                lib.GetCertInfoList = counted
                try:
                    got = []
                    for selector in certpick.OFFERED_SELECTORS:
                        try:
                            got.append((0, cert.integer(selector), cert.octets(selector)))
                        except certpick.CertpickError as e:
                            got.append((e.code, 0, b""))
                    text = cert.text(certpick.ITEM_SUBJECT_COMMON_NAME)
                    hex_serial = cert.serial_hex()
                finally:
                    lib.GetCertInfoList = real
                self.assertEqual(calls, [len(certpick.OFFERED_SELECTORS)])
                self.assertEqual(got, [single(der, s) for s in certpick.OFFERED_SELECTORS])
                self.assertEqual(text, single(der, certpick.ITEM_SUBJECT_COMMON_NAME | U)[2].decode("utf-8"))
                self.assertEqual(hex_serial, single(der, serial(2))[2].decode("ascii"))
        # A selector outside the offered ones: a list call of its own, once.
        cert = certpick.Certificate(SAMPLE)
        lib.GetCertInfoList = counted
        try:
            del calls[:]
            first, again = cert.octets(serial(7, U)), cert.octets(serial(7, U))
        finally:
            lib.GetCertInfoList = real
        self.assertEqual(calls, [1])
        self.assertEqual(first, again)
        self.assertEqual(first, single(SAMPLE, serial(7, U))[2])

    def test_size_query_and_pool_too_small(self):
        for name, der in certificates()[:3]:
            with self.subTest(name):
                expected = [single(der, s) for s in SELECTORS]
                needed = sum(len(v) + 1 for r, _, v in expected if r == 0)
                r, length, entries, _ = list_call(der, SELECTORS, 0, pool=False)
                self.assertEqual((r, length), (2, needed))
                # One octet short: the value that no longer fits gets 2 and
                # length 0; the entries after it are still answered.
                r, length, entries, pool = list_call(der, SELECTORS, needed - 1)
                self.assertEqual((r, length), (2, needed))
                got = answers(entries, pool)
                short = [i for i, (g, e) in enumerate(zip(got, expected)) if g != e]
                self.assertEqual(len(short), 1)
                self.assertEqual(got[short[0]], (2, expected[short[0]][1], b""))
                self.assertEqual((entries[short[0]].offset, entries[short[0]].length), (0, 0))
                r, length, entries, pool = list_call(der, SELECTORS, needed)
                self.assertEqual((r, length), (0, needed))
                self.assertEqual(answers(entries, pool), expected)
                # Each value is followed by its zero octet.
                self.assertTrue(all(pool[e.offset + e.length] == 0 for e in entries if e.result == 0))

    def test_refused_arguments_write_nothing(self):
        lib = certpick.library()
        cert = certpick._buffer(SAMPLE)
        n = len(SAMPLE)

        def call(cert_length, cert_pointer, count, pool_length, entries=True, pool=True, length=True):
            table = (certpick.CertInfoEntry * 2)()
            for e in table:
                e.selector, e.result, e.integer, e.offset, e.length = 27, 77, 77, 77, 77
            buffer = (ctypes.c_uint8 * 64)(*([0xA5] * 64))
            held = ctypes.c_int32(pool_length)
            r = lib.GetCertInfoList(cert_length, cert_pointer, table if entries else None, count,
                                    buffer if pool else None, ctypes.byref(held) if length else None)
            untouched = all((e.result, e.integer, e.offset, e.length) == (77, 77, 77, 77) for e in table) and \
                bytes(buffer) == b"\xa5" * 64 and held.value == pool_length
            return r, untouched

        cases = [
            ("null certificate of length 1", (1, None, 2, 64)),
            ("null certificate of the sample's length", (n, None, 2, 64)),
            ("null pool with a pool length of 1", (n, cert, 2, 1, True, False)),
            ("null entries with a count of 1", (n, cert, 1, 64, False)),
            ("null pool length", (n, cert, 2, 64, True, True, False)),
            ("count -1", (n, cert, -1, 64)),
            ("pool length -1", (n, cert, 2, -1)),
        ]
        for name, args in cases:
            with self.subTest(name):
                self.assertEqual(call(*args), (5, True))
        # What may be null is: no entries with a count of 0, no pool with a
        # pool length of 0.
        length = ctypes.c_int32(0)
        self.assertEqual(lib.GetCertInfoList(n, cert, None, 0, None, ctypes.byref(length)), 0)
        self.assertEqual(length.value, 0)


if __name__ == "__main__":
    unittest.main()
