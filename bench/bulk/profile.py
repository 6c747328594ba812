"""Where the inspector's time goes: reads `perf script -F ip,sym` of a run
recorded with call graphs (perf record --call-graph dwarf) on standard input
and prints the share of samples per part of the work.

Each sample counts for the first part, in the order below, that one of its
frames names (and, for a part that names a leaf too, whose innermost frame
matches that): so the library's clearing of the caller's buffer is told
apart from its decoding, and a digest's hexadecimal text counts with the
digest. The patterns name the inspector's functions as they are now; a
renamed function moves its samples to "other" until its part is updated.
"""
import collections
import re
import sys

PARTS = [
    ("GetCertInfo: clearing the caller's buffer", r"^GetCertInfo\b", r"memset"),
    ("GetCertInfo: decoding and answering", r"^GetCertInfo\b", None),
    ("GetCertInfoList: one decoding, every item answered", r"^GetCertInfoList\b", None),
    ("other exports (CerExpand, GetUsrPubKey, GetPreCertVerified, getcertlen)",
     r"^(CerExpand|GetUsrPubKey|GetPreCertVerified|getcertlen)\b", None),
    ("item wrapper: the tool's buffer zero-filled", r"inspect::LibraryCertificate::item\b", r"memset|__fill"),
    ("item wrapper: entries asked, answers looked up, values copied",
     r"inspect::LibraryCertificate::(item|ask|answer|tableAnswers|placeOf)\b|inspect::tableQueries\b", None),
    ("other wrappers (certificate copied, split, modulus, verdict)", r"inspect::LibraryCertificate::", None),
    ("digests (SHA-1, SHA-256, their text)", r"inspect::(sha1|sha256)", None),
    ("own DER walk (the full reading for facts)", r"inspect::readCertificate\b", None),
    ("file read into memory", r"inspect::.*readStream|inspect::InputReader::readMore\b", None),
    ("PEM reading (armour, Base64, DER copied)",
     r"inspect::(readInputs|pemInputs|inputsOf|derInput|inputOf|blockInput|base64Of)\b|inspect::InputReader::", None),
    ("output to stdout (printf, fwrite, write)",
     r"^(printf|_IO_\w*|__vfprintf\w*|fwrite|puts|fputs|new_do_write|__libc_write|write)\b", None),
    ("JSON building (objects, strings, escapes, hex)",
     r"inspect::(certificateObject|printJson|jsonString|hexText|printItemValue|displayText|write(Certificate|Request|"
     r"Common|Value|ItemHead|Extensions|Key|Algorithm)|appendJsonString|appendHexText|nameLine|ItemStringTypes)", None),
    ("threads: hand-off between the reader, the workers and the writer",
     r"inspect::.*Pool::|pthread_cond|pthread_mutex|futex", None),
    ("per-input records freed (Input, Reading)", r"inspect::|^main\b", None),
]
OTHER = "other (start-up, exit, kernel, not unwound)"


def samples(text):
    for block in text.split("\n\n"):
        frames = []
        for line in block.strip().splitlines():
            fields = line.split(None, 1)
            frames.append(fields[1] if len(fields) > 1 else "?")
        if frames:
            yield frames


def main():
    parts = [(name, re.compile(frame), re.compile(leaf) if leaf else None) for name, frame, leaf in PARTS]
    counts = collections.Counter()
    total = 0
    for frames in samples(sys.stdin.read()):
        total += 1
        for name, frame, leaf in parts:
            if any(frame.search(f) for f in frames) and (leaf is None or leaf.search(frames[0])):
                counts[name] += 1
                break
        else:
            counts[OTHER] += 1
    if total == 0:
        print("no samples")
        return 1
    for name, n in counts.most_common():
        print(f"  {100.0 * n / total:5.1f}%  {name}")
    print(f"  ({total} samples)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
