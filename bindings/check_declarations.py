"""Checks the declarations of every binding against include/certpick.h:

- every constant of the header, with the same value (C#, Pascal, Python, VB);
- every export: names, argument counts, and a type in each place that
  passes what the header's type passes (C#, Pascal, Python, VB; VB in both
  its VBA7/PtrSafe and its VB6 branch);
- the records RequestEntry, RequestRecord and CertInfoEntry: their size and
  the offset of every field the header's static assertions fix, as each
  binding checks them at start-up (C#, Pascal, Python) or lays them out
  (VB's Type blocks); for CertInfoEntry, whose fields are all 32-bit
  integers, also every field's name in the header's order.

    python3 check_declarations.py [HEADER]

Prints one line per binding and exits with 1 when anything differs.
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.join(HERE, "..", "include", "certpick.h")

# Header arguments that may be null: passed as a plain pointer (VB: LongPtr).
# GetCertInfoList's pool is null in a size query.
NULLABLE = {("GetCertInfo", 5), ("getTVL", 1), ("GetPreCertVerified", 2), ("GetCertInfoList", 4)}
RECORDS = ("RequestRecord", "RequestEntry", "CertInfoEntry")


def header_model(path):
    text = open(path).read()
    constants = {}
    for name, value in re.findall(
            r"^#define ([A-Z][A-Z0-9_]+) +\(?(-?[0-9]+|0x[0-9A-Fa-f]+)u?\)?\s*(?:/\*.*?\*/)?\s*$", text, re.M):
        constants[name] = int(value, 0)
    exports = {}
    for name, args in re.findall(r"CERTPICK_API int32_t CERTPICK_CALL (\w+)\(([^)]*)\);", text):
        kinds = []
        for arg in args.split(","):
            arg = " ".join(arg.split())
            ctype = re.sub(r"\s*\w+$", "", arg).replace(" *", "*")
            kinds.append({
                "int32_t": "int", "uint32_t": "uint",
                "const uint8_t*": "octets", "uint8_t*": "octets",
                "const char*": "text", "char*": "chars",
                "int32_t*": "intptr", "const int32_t*": "intptr",
                "RequestRecord*": "record", "RequestEntry*": "entries",
                "CertInfoEntry*": "infoentries",
            }[ctype])
        exports[name] = kinds
    offsets = {record: {} for record in RECORDS}
    for record, field, offset in re.findall(r"offsetof\((\w+), (\w+)\) == (\d+)", text):
        offsets[record][field] = int(offset)
    sizes = {"RequestEntry": constants["REQUEST_ENTRY_SIZE"], "RequestRecord": constants["REQUEST_RECORD_SIZE"],
             "CertInfoEntry": constants["CERT_INFO_ENTRY_SIZE"]}
    # CertInfoEntry is five int32_t: every field by name, the first at 0
    # (which no assertion states), the others where the assertions put them.
    body = re.search(r"typedef struct CertInfoEntry \{(.*?)\} CertInfoEntry;", text, re.S).group(1)
    fields = {f: 4 * i for i, f in enumerate(re.findall(r"^\s*int32_t (\w+);", body, re.M))}
    asserted = offsets["CertInfoEntry"]
    if len(fields) * 4 != sizes["CertInfoEntry"] or any(fields.get(f) != o for f, o in asserted.items()) \
            or len(asserted) != len(fields) - 1:
        raise SystemExit("certpick.h: CertInfoEntry fields %s, asserted offsets %s" % (fields, asserted))
    offsets["CertInfoEntry"] = fields
    return constants, exports, offsets, sizes


class Report:
    def __init__(self, name):
        self.name, self.problems, self.checked = name, [], 0

    def expect(self, ok, what):
        self.checked += 1
        if not ok:
            self.problems.append(what)


def check_constants(report, found, constants, extra=()):
    for name, value in constants.items():
        report.expect(name in found, "constant %s missing" % name)
        if name in found:
            report.expect(found[name] == value, "%s is %s, the header has %d" % (name, found[name], value))
    for name in found:
        report.expect(name in constants or name in extra, "constant %s is not in the header" % name)


def check_exports(report, found, exports, compatible):
    report.expect(sorted(found) == sorted(exports),
                  "exports %s, the header has %s" % (sorted(found), sorted(exports)))
    for name, kinds in exports.items():
        if name not in found:
            continue
        args = found[name]
        report.expect(len(args) == len(kinds), "%s takes %d arguments, the header %d" % (name, len(args), len(kinds)))
        for i, (kind, arg) in enumerate(zip(kinds, args)):
            allowed = compatible(name, i, kind)
            report.expect(arg in allowed, "%s argument %d is %r where the header has %s (allowed: %s)"
                          % (name, i + 1, arg, kind, sorted(allowed)))


def check_layout(report, found_offsets, found_sizes, offsets, sizes):
    for record in offsets:
        report.expect(found_sizes.get(record) == sizes[record],
                      "size of %s is %s, the header has %d" % (record, found_sizes.get(record), sizes[record]))
        found = found_offsets.get(record) or {}
        if record == "CertInfoEntry":
            report.expect(sorted(found) == sorted(offsets[record]),
                          "%s fields %s, the header has %s" % (record, sorted(found), sorted(offsets[record])))
        for field, offset in offsets[record].items():
            report.expect(found.get(field) == offset,
                          "%s.%s at %s, the header has %d" % (record, field, found.get(field), offset))


# ---- C# ---------------------------------------------------------------------

def entry_fields(report, found, offsets):
    """found: a binding's CertInfoEntry fields as (name, type matches) in the
    order it declares them; the header's five int32_t in its order."""
    header = [f for f, _ in sorted(offsets["CertInfoEntry"].items(), key=lambda x: x[1])]
    report.expect([name for name, _ in found] == header,
                  "CertInfoEntry declares %s, the header %s" % ([name for name, _ in found], header))
    report.expect(all(ok for _, ok in found), "CertInfoEntry has a field that is not a 32-bit integer")


def check_csharp(model):
    constants, exports, offsets, sizes = model
    report = Report("C# (csharp/Certpick.cs)")
    text = open(os.path.join(HERE, "csharp", "Certpick.cs")).read()
    found = {n: int(v, 0) for n, v in re.findall(r"public const int (\w+) = (-?(?:0x[0-9A-Fa-f]+|\d+));", text)}
    check_constants(report, found, constants)
    declared = {}
    for block in re.findall(r"\[DllImport\(Library, CallingConvention = Convention\)\]\s*"
                            r"public static extern int (\w+)\(([^)]*)\);", text):
        name, args = block
        # Commas inside an attribute ([In, Out]) do not separate arguments.
        declared[name] = [re.sub(r"\s+\w+$", "", " ".join(a.split()))
                          for a in re.split(r",(?![^\[]*\])", args)]
    report.expect("CallingConvention.StdCall" in text, "not stdcall")
    forms = {"int": {"int"}, "uint": {"uint"}, "octets": {"byte[]"}, "text": {"byte[]"}, "chars": {"byte[]"},
             "intptr": {"out int", "ref int"}, "record": {"ref RequestRecord"},
             "entries": {"[In, Out] RequestEntry[]"}, "infoentries": {"[In, Out] CertInfoEntry[]"}}
    check_exports(report, declared, exports, lambda n, i, k: forms[k])
    struct = re.search(r"\[StructLayout\(LayoutKind\.Sequential, Pack = 4\)\]\s*public struct CertInfoEntry\s*\{(.*?)\}",
                       text, re.S)
    report.expect(struct is not None, "no CertInfoEntry struct with StructLayout Sequential, Pack = 4")
    if struct:
        entry_fields(report, [(n, t == "int") for t, n in re.findall(r"public (\w+) (\w+);", struct.group(1))],
                     offsets)
    fields = re.search(r"RecordFields = \{(.*?)\};", text, re.S).group(1)
    values = re.search(r"RecordOffsets = \{(.*?)\};", text, re.S).group(1)
    record = dict(zip(re.findall(r'"(\w+)"', fields), map(int, re.findall(r"\d+", values))))
    layout = {"RequestRecord": record, "RequestEntry": {}, "CertInfoEntry": {}}
    for r, f, o in re.findall(r'OffsetOf\(typeof\((RequestEntry|CertInfoEntry)\), "(\w+)"\), (\d+)\)', text):
        layout[r][f] = int(o)
    size_refs = re.findall(r"SizeOf\(typeof\((\w+)\)\), Api\.(\w+)\)", text)
    found_sizes = {r: constants.get(c) for r, c in size_refs}
    check_layout(report, layout, found_sizes, offsets, sizes)
    return report


# ---- Free Pascal / Delphi -------------------------------------------------------

def pascal_value(v):
    return int(v[1:], 16) if v.startswith("$") else int(v)


def check_pascal(model):
    constants, exports, offsets, sizes = model
    report = Report("Pascal (pascal/certpick.pas)")
    text = open(os.path.join(HERE, "pascal", "certpick.pas")).read()
    interface = text.split("implementation")[0]
    found = {n: pascal_value(v) for n, v in re.findall(r"^  (\w+) = (-?\d+|\$[0-9A-F]+);", interface, re.M)}
    check_constants(report, found, constants)
    declared = {}
    for name, args in re.findall(r"function (\w+)\(([^)]*)\): LongInt;\s*stdcall;\s*external CERTPICK_LIBRARY;",
                                 interface):
        declared[name] = [a.split(":")[1].strip() for a in " ".join(args.split()).split(";")]
    forms = {"int": {"LongInt"}, "uint": {"LongWord"}, "octets": {"PByte"}, "text": {"PAnsiChar"},
             "chars": {"PAnsiChar"}, "intptr": {"PLongInt"}, "record": {"PRequestRecord"},
             "entries": {"PRequestEntry"}, "infoentries": {"PCertInfoEntry"}}
    check_exports(report, declared, exports, lambda n, i, k: forms[k])
    record = re.search(r"^  CertInfoEntry = packed record\s*(.*?)\bend;", interface, re.S | re.M)
    report.expect(record is not None, "no CertInfoEntry packed record")
    if record:
        entry_fields(report, [(n, t == "LongInt") for n, t in re.findall(r"(\w+): (\w+);", record.group(1))],
                     offsets)
    layout = {"RequestRecord": {}, "RequestEntry": {}, "CertInfoEntry": {}}
    for record, field, offset in re.findall(r"Expect\('(\w+)\.(\w+)', .*?, (\d+)\);", text):
        layout[record][field] = int(offset)
    found_sizes = {r: constants.get(c) for r, c in re.findall(r"Expect\('SizeOf\((\w+)\)', SizeOf\(\w+\), (\w+)\);", text)}
    check_layout(report, layout, found_sizes, offsets, sizes)
    report.expect("{$mode delphi}" in text, "no {$mode delphi}")
    # TCertpickCertificate's list: every item number the header names.
    named = re.search(r"CertpickNamedItems: array\[0\.\.(\d+)\] of LongInt = \((.*?)\);", interface, re.S)
    report.expect(named is not None, "no CertpickNamedItems")
    if named:
        listed = re.findall(r"\w+", named.group(2))
        items = sorted(n for n in constants if n.startswith("ITEM_") and n != "ITEM_TABLE_SLOTS")
        report.expect(sorted(listed) == items and int(named.group(1)) == len(listed) - 1,
                      "CertpickNamedItems lists %s, the header names %s" % (sorted(set(listed) ^ set(items)) or
                                                                            len(listed), len(items)))
    return report


# ---- Python -----------------------------------------------------------------------

def check_python(model):
    constants, exports, offsets, sizes = model
    report = Report("Python (python/certpick.py)")
    source = importlib.util.spec_from_file_location("certpick_binding", os.path.join(HERE, "python", "certpick.py"))
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)  # loads no library: that happens on first use
    found = {n: getattr(module, n) for n in dir(module) if re.match(r"^[A-Z][A-Z0-9_]+$", n)
             and isinstance(getattr(module, n), int)}
    check_constants(report, found, constants)
    import ctypes
    def form(t):
        names = {ctypes.c_int32: "int", ctypes.c_uint32: "uint", ctypes.c_char_p: "char_p",
                 ctypes.POINTER(ctypes.c_uint8): "octets", ctypes.POINTER(ctypes.c_int32): "intptr",
                 ctypes.POINTER(module.RequestRecord): "record", ctypes.POINTER(module.RequestEntry): "entries",
                 **({ctypes.POINTER(module.CertInfoEntry): "infoentries"} if hasattr(module, "CertInfoEntry") else {})}
        return names.get(t, repr(t))
    declared = {n: [form(t) for t in ts] for n, ts in module.PROTOTYPES.items()}
    forms = {"int": {"int"}, "uint": {"uint"}, "octets": {"octets"}, "text": {"char_p"}, "chars": {"char_p"},
             "intptr": {"intptr"}, "record": {"record"}, "entries": {"entries"},
             "infoentries": {"infoentries"}}
    check_exports(report, declared, exports, lambda n, i, k: forms[k])
    entry = getattr(module, "CertInfoEntry", None)
    report.expect(isinstance(entry, type) and issubclass(entry, ctypes.Structure),
                  "CertInfoEntry is not a ctypes Structure")
    entry_fields(report, [(n, t is ctypes.c_int32) for n, t in getattr(entry, "_fields_", [])], offsets)
    layout = {r: dict(module.LAYOUT[r][1]) for r in module.LAYOUT}
    found_sizes = {r: module.LAYOUT[r][0] for r in module.LAYOUT}
    check_layout(report, layout, found_sizes, offsets, sizes)
    # What the module checks at load time must also be what ctypes makes.
    try:
        module.check_layout()
        report.expect(True, "")
    except AssertionError as e:
        report.expect(False, str(e))
    return report


# ---- VB / VBA -----------------------------------------------------------------------

def vb_value(v):
    return int(v[2:], 16) if v.upper().startswith("&H") else int(v)


def vb_layout(text, name):
    """Offsets and size of a Type block of Long and Byte(0 To n) fields."""
    block = re.search(r"Public Type %s\r?\n(.*?)End Type" % name, text, re.S)
    if not block:
        return None, None
    body = block.group(1)
    offset, fields = 0, {}
    for line in body.splitlines():
        line = line.strip()
        if not line:
            continue
        m = re.match(r"(\w+)(?:\(0 To (\d+)\))? As (Long|Byte)$", line)
        if not m:
            return None, None
        field, upper, kind = m.groups()
        fields[field] = offset
        offset += (int(upper) + 1 if upper else 1) * (4 if kind == "Long" else 1)
    return fields, offset


def check_vb(model):
    constants, exports, offsets, sizes = model
    report = Report("VB/VBA (vb/certpick.bas)")
    text = open(os.path.join(HERE, "vb", "certpick.bas")).read()
    found = {n: vb_value(v) for n, v in re.findall(r"^Public Const (\w+) As Long = (-?\d+|&H[0-9A-F]+)", text, re.M)}
    check_constants(report, found, constants)
    branches = re.search(r"#If VBA7 Then\r?\n(.*?)#Else\r?\n(.*?)#End If", text, re.S)
    report.expect(branches is not None, "no #If VBA7 ... #Else ... #End If block")
    for label, block, ptrsafe in (("VBA7", branches.group(1), True), ("VB6", branches.group(2), False)):
        declared = {}
        for line in block.splitlines():
            if not line.strip():
                continue
            m = re.match(r'Public Declare (PtrSafe )?Function (\w+) Lib "certpick\.dll" \((.*)\) As Long$', line)
            report.expect(m is not None, "%s: not a Declare of certpick.dll returning Long: %s" % (label, line))
            if not m:
                continue
            report.expect(bool(m.group(1)) == ptrsafe, "%s: %s %s PtrSafe" % (label, m.group(2),
                                                                              "lacks" if ptrsafe else "has"))
            declared[m.group(2)] = [re.sub(r" \w+ As ", " As ", a.strip()) for a in m.group(3).split(",")]
        pointer = "ByVal As LongPtr" if ptrsafe else "ByVal As Long"
        forms = {"int": {"ByVal As Long"}, "uint": {"ByVal As Long"}, "octets": {"ByRef As Byte"},
                 "text": {"ByVal As String"}, "chars": {"ByRef As Byte"}, "intptr": {"ByRef As Long"},
                 "record": {"ByRef As RequestRecord"}, "entries": {"ByRef As RequestEntry"},
                 "infoentries": {"ByRef As CertInfoEntry"}}

        def allowed(name, i, kind):
            return {pointer} if (name, i) in NULLABLE else forms[kind]
        sub = Report(label)
        check_exports(sub, declared, exports, allowed)
        report.checked += sub.checked
        report.problems += ["%s: %s" % (label, p) for p in sub.problems]
    layout, found_sizes = {}, {}
    for record in RECORDS:
        layout[record], found_sizes[record] = vb_layout(text, record)
    # The ten organizational units are one array of ten 256-octet slots.
    check_layout(report, layout, found_sizes, offsets, sizes)
    return report


def main(args):
    model = header_model(args[0] if args else HEADER)
    constants, exports, _, _ = model
    print("certpick.h: %d constants, %d exports" % (len(constants), len(exports)))
    failed = 0
    for check in (check_csharp, check_pascal, check_python, check_vb):
        report = check(model)
        if report.problems:
            failed += 1
            print("%s: %d problems" % (report.name, len(report.problems)))
            for p in report.problems:
                print("  " + p)
        else:
            print("%s: %d checks agree with the header" % (report.name, report.checked))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
