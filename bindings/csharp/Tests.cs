// Tests of Certpick.cs: the whole-element check (the exports that take no
// input length are called only on an input that holds the whole element its
// first header states) and GetCertInfoList through the declarations and the
// Certificate layer (its answers are GetCertInfo's, the size query, a pool
// too small, refused arguments).
//
//   mcs -out:Tests.exe Tests.cs Certpick.cs && mono Tests.exe SAMPLE.der [CERT...]
// (CERT: more certificates, DER or PEM). Prints one line per case; exits
// with 1 when one fails.
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using Certpick;

static class Tests
{
    static int failures;

    static void Expect(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok    " : "FAIL  ") + what);
        if (!ok) ++failures;
    }

    static byte[] Hex(string hex)
    {
        byte[] octets = new byte[hex.Length / 2];
        for (int i = 0; i < octets.Length; ++i) octets[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
        return octets;
    }

    static byte[] Concat(byte[] a, byte[] b)
    {
        byte[] c = new byte[a.Length + b.Length];
        a.CopyTo(c, 0);
        b.CopyTo(c, a.Length);
        return c;
    }

    static byte[] Cut(byte[] a, int n)
    {
        byte[] c = new byte[n];
        Array.Copy(a, c, n);
        return c;
    }

    // The message of the exception Modulus() throws, as "Type: message".
    static string ModulusFailure(byte[] der)
    {
        try {
            return "answered " + new Certificate(der).Modulus().Length + " octets";
        } catch (CertpickInputException x) {
            return "CertpickInputException: " + x.Message;
        } catch (CertpickException x) {
            return "CertpickException " + x.Code;
        }
    }

    static byte[] ReadCertificate(string path)
    {
        byte[] file = File.ReadAllBytes(path);
        string text = Encoding.ASCII.GetString(file);
        const string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
        int b = text.IndexOf(begin), e = text.IndexOf(end);
        if (b < 0 || e < b) return file;
        return Convert.FromBase64String(text.Substring(b + begin.Length, e - b - begin.Length));
    }

    static uint Serial(int form, int utf8)
    {
        return (uint)(Api.ITEM_SERIAL_NUMBER | utf8) | ((uint)form << Api.SELECTOR_SERIAL_FORM_SHIFT);
    }

    const int U = Api.SELECTOR_UTF8;
    // Text items as stored and as UTF-8, integer items, octet items, dates,
    // the serial number in every form (7 reads as lower case), an item without
    // a producer and one of the organizational unit list.
    static readonly uint[] Selectors = {
        Api.ITEM_SUBJECT_COMMON_NAME, Api.ITEM_SUBJECT_COMMON_NAME | U, Api.ITEM_ISSUER_COMMON_NAME | U,
        Api.ITEM_SUBJECT_ORGANIZATION, Api.ITEM_ISSUER_ORG_UNITS | U, Api.ITEM_SUBJECT_ORG_UNIT_LIST | U,
        Api.ITEM_SAN_DNS_NAMES, Api.ITEM_CRL_DISTRIBUTION_POINT, Api.ITEM_OCSP_URL | U,
        Api.ITEM_SIGNATURE_ALGORITHM, Api.ITEM_SIGNATURE_ALGORITHM_NAME, Api.ITEM_VERSION, Api.ITEM_KEY_USAGE,
        Api.ITEM_BASIC_CONSTRAINTS_CA, Api.ITEM_NETSCAPE_CERT_TYPE, Api.ITEM_VENDOR_NUMBER, Api.ITEM_PUBLIC_KEY,
        Api.ITEM_USER_PUBLIC_KEY, Api.ITEM_SUBJECT_KEY_ID, Api.ITEM_AUTHORITY_KEY_ID, Api.ITEM_ISSUER_UNIQUE_ID,
        Api.ITEM_OTHER_NAME_VALUE, Api.ITEM_SAN_IP_ADDRESS, Api.ITEM_NOT_BEFORE, Api.ITEM_NOT_AFTER | U,
        Serial(0, 0), Serial(1, 0), Serial(2, 0), Serial(3, 0), Serial(7, 0), Serial(2, U), 4, 500 };

    // One GetCertInfo call with a buffer one octet larger than any answer
    // needs, as "result integer hex".
    static string Single(byte[] der, uint selector)
    {
        byte[] buffer = new byte[3 * der.Length + 4096 + 1];
        int integer, length = buffer.Length;
        int r = Api.GetCertInfo(der.Length, der, selector, out integer, ref length, buffer);
        return Answer(r, integer, r == 0 ? Certificate.Slice(buffer, length) : new byte[0]);
    }

    static string Answer(int result, int integer, byte[] value)
    {
        return result + " " + integer + " " + BitConverter.ToString(value);
    }

    static string[] ListAnswers(CertInfoEntry[] entries, byte[] pool)
    {
        string[] answers = new string[entries.Length];
        for (int i = 0; i < entries.Length; ++i) {
            byte[] value = new byte[entries[i].length];
            Array.Copy(pool, entries[i].offset, value, 0, value.Length);
            answers[i] = Answer(entries[i].result, entries[i].integer, value);
        }
        return answers;
    }

    static CertInfoEntry[] Entries(uint[] selectors)
    {
        CertInfoEntry[] entries = new CertInfoEntry[selectors.Length];
        for (int i = 0; i < selectors.Length; ++i) entries[i].selector = unchecked((int)selectors[i]);
        return entries;
    }

    static string[] Singles(byte[] der, uint[] selectors)
    {
        string[] answers = new string[selectors.Length];
        for (int i = 0; i < selectors.Length; ++i) answers[i] = Single(der, selectors[i]);
        return answers;
    }

    static int Differences(string[] a, string[] b, out int first)
    {
        int n = 0;
        first = -1;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i]) {
                if (first < 0) first = i;
                ++n;
            }
        return n;
    }

    static void ListTests(string name, byte[] der)
    {
        int first;
        string[] expected = Singles(der, Selectors);
        CertificateList list = CertificateList.Read(der, Selectors);
        int differ = Differences(ListAnswers(list.Entries, list.Pool), expected, out first);
        Expect(differ == 0, name + ": list answers equal GetCertInfo's" +
               (differ == 0 ? "" : " (first differs: selector 0x" + Selectors[first].ToString("X") + ")"));

        // The layer, every selector it offers, answered as GetCertInfo does.
        Certificate cert = new Certificate(der);
        string[] offeredExpected = Singles(der, Certificate.OfferedSelectors);
        string[] offered = new string[offeredExpected.Length];
        for (int i = 0; i < offered.Length; ++i) {
            uint selector = Certificate.OfferedSelectors[i];
            try {
                offered[i] = Answer(0, cert.Integer((int)selector), cert.Octets(selector));
            } catch (CertpickException x) {
                offered[i] = Answer(x.Code, 0, new byte[0]);
            }
        }
        differ = Differences(offered, offeredExpected, out first);
        Expect(differ == 0, name + ": the layer's " + offered.Length + " offered selectors answer as GetCertInfo" +
               (differ == 0 ? "" : " (first differs: " + offered[first] + " / " + offeredExpected[first] + ")"));
        string outside;
        try {
            outside = Answer(0, cert.Integer((int)Serial(7, U)), cert.Octets(Serial(7, U)));
        } catch (CertpickException x) {
            outside = Answer(x.Code, 0, new byte[0]);
        }
        Expect(outside == Single(der, Serial(7, U)), name + ": a selector outside them answered too: " + outside);

        // The size query, a pool one octet short, the pool it asked for.
        int needed = 0;
        foreach (string answer in expected)
            if (answer.StartsWith("0 ")) needed += (answer.Split(' ')[2].Length + 1) / 3 + 1;
        CertInfoEntry[] entries = Entries(Selectors);
        int length = 0;
        int r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, null, ref length);
        if (needed == 0) {
            // A certificate that is not decoded gives every entry its code
            // and takes no pool octet.
            Expect(r == 0 && length == 0, name + ": size query gives 0 and 0: " + r + ", " + length);
            return;
        }
        Expect(r == 2 && length == needed, name + ": size query gives 2 and " + needed + ": " + r + ", " + length);
        entries = Entries(Selectors);
        byte[] pool = new byte[needed - 1];
        length = pool.Length;
        r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, pool, ref length);
        string[] got = ListAnswers(entries, pool);
        differ = Differences(got, expected, out first);
        Expect(r == 2 && length == needed && differ == 1 && entries[first].result == 2 && entries[first].length == 0 &&
               entries[first].offset == 0,
               name + ": one octet short: 2, " + needed + " asked for, one entry 2 and the rest answered: " + r +
               ", " + length + ", " + differ + " differ");
        entries = Entries(Selectors);
        pool = new byte[needed];
        length = pool.Length;
        r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, pool, ref length);
        differ = Differences(ListAnswers(entries, pool), expected, out first);
        Expect(r == 0 && length == needed && differ == 0, name + ": the pool asked for: 0 and every answer: " + r +
               ", " + length + ", " + differ + " differ");
    }

    // Arguments refused with 5 and nothing written: the entries, the pool and
    // the pool length as they were.
    static void RefusedTests(byte[] sample)
    {
        int n = sample.Length;
        object[,] cases = {
            { "null certificate of length 1", 1, null, 2, 64, true, true },
            { "null certificate of the sample's length", n, null, 2, 64, true, true },
            { "null pool with a pool length of 1", n, sample, 2, 1, true, false },
            { "null entries with a count of 1", n, sample, 1, 64, false, true },
            { "count -1", n, sample, -1, 64, true, true },
            { "pool length -1", n, sample, 2, -1, true, true },
        };
        for (int i = 0; i < cases.GetLength(0); ++i) {
            CertInfoEntry[] entries = new CertInfoEntry[2];
            for (int k = 0; k < 2; ++k) entries[k] = new CertInfoEntry { selector = 27, result = 77, integer = 77,
                                                                          offset = 77, length = 77 };
            byte[] pool = new byte[64];
            for (int k = 0; k < pool.Length; ++k) pool[k] = 0xA5;
            int length = (int)cases[i, 4];
            int r = Api.GetCertInfoList((int)cases[i, 1], (byte[])cases[i, 2], (bool)cases[i, 5] ? entries : null,
                                        (int)cases[i, 3], (bool)cases[i, 6] ? pool : null, ref length);
            bool untouched = length == (int)cases[i, 4];
            foreach (CertInfoEntry e in entries)
                untouched &= e.result == 77 && e.integer == 77 && e.offset == 77 && e.length == 77;
            foreach (byte b in pool) untouched &= b == 0xA5;
            Expect(r == 5 && untouched, (string)cases[i, 0] + ": 5, nothing written: " + r + ", " +
                   (untouched ? "untouched" : "written"));
        }
        int none = 0;
        int z = Api.GetCertInfoList(n, sample, null, 0, null, ref none);
        Expect(z == 0 && none == 0, "no entries and no pool, both of length 0: 0 and 0: " + z + ", " + none);
    }

    static int Main(string[] args)
    {
        byte[] sample = File.ReadAllBytes(args[0]);
        List<string> names = new List<string>(args);
        foreach (string path in names) ListTests(Path.GetFileName(path), ReadCertificate(path));
        ListTests("not a certificate", Hex("3003020100"));
        RefusedTests(sample);
        string[,] cases = {
            { "outer length one more than held", "30093002050030020600",
              "CertpickInputException: truncated: the element claims 11 octets, the input holds 10" },
            { "a tag alone", "30", "CertpickInputException: truncated: the element claims 2 octets, the input holds 1" },
            { "indefinite form", "3080300230020500" + "30083002050030020600",
              "CertpickInputException: indefinite length: the element states no size" },
            { "four-octet length 2^32 - 1", "3084FFFFFFFF30020500",
              "CertpickInputException: truncated: the element claims 4294967301 octets, the input holds 10" },
            { "four-octet length 2^31", "30848000000030020500",
              "CertpickInputException: truncated: the element claims 2147483654 octets, the input holds 10" },
            // A SEQUENCE of two SEQUENCEs and no signature: whole in its ten octets.
            { "the ten-octet certificate, whole: the library's 75", "30083002050030020600",
              "CertpickException 75" },
        };
        for (int i = 0; i < cases.GetLength(0); ++i) {
            string got = ModulusFailure(Hex(cases[i, 1]));
            Expect(got == cases[i, 2], cases[i, 0] + ": " + got);
        }
        string cut = ModulusFailure(Cut(sample, sample.Length - 1));
        Expect(cut == "CertpickInputException: truncated: the element claims " + sample.Length +
                      " octets, the input holds " + (sample.Length - 1), "two-octet length cut by one: " + cut);
        Expect(ModulusFailure(sample) == "answered 256 octets", "the sample whole: " + ModulusFailure(sample));
        string trailing = ModulusFailure(Concat(sample, new byte[] { 0x00, 0xFF }));
        Expect(trailing == "answered 256 octets", "the sample and two octets after it: " + trailing);
        try {
            new Certificate(Hex("30")).Modulus();
            Expect(false, "a tag alone answered");
        } catch (ArgumentException x) {
            Expect(x is CertpickInputException, "the check's exception is an ArgumentException");
        }
        Console.WriteLine((failures == 0 ? "all passed" : failures + " failed"));
        return failures == 0 ? 0 : 1;
    }
}
