// Tests of Certpick.cs's whole-element check: the exports that take no
// input length are called only on an input that holds the whole element its
// first header states.
//
//   mcs -out:Tests.exe Tests.cs Certpick.cs && mono Tests.exe SAMPLE.der
// Prints one line per case; exits with 1 when one fails.
using System;
using System.IO;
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

    static int Main(string[] args)
    {
        byte[] sample = File.ReadAllBytes(args[0]);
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
