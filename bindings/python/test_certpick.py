"""Tests of certpick.py's whole-element check: the exports that take no input
length are called only on an input that holds the whole element its first
header states.

    python3 -m unittest bindings/python/test_certpick.py
(libcertpick.so on the library path, or CERTPICK_LIBRARY naming it)
"""
import ctypes
import os
import random
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import certpick  # noqa: E402

SAMPLE = open(os.path.join(HERE, "..", "..", "samples", "sample-cert.der"), "rb").read()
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


if __name__ == "__main__":
    unittest.main()
