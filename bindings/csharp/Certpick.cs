// certpick for C#: P/Invoke declarations of the fourteen exports, the
// header's constants, the two request records and CertInfoEntry, and a
// safe layer. Certificate takes PEM or DER (bytes, text, a file, or every
// block of a bundle), reads all the items it offers with one
// GetCertInfoList call and answers each of them from those entries, as C#
// values where the item has a type of its own (DateTimeOffset, IPAddress,
// KeyUsage, BigInteger, lists). Request takes PEM or DER and decodes it with
// one RC_decodep10pemtxtA call. A result code becomes a CertpickException
// that names the stage; an input or a selector refused before any call a
// CertpickInputException that says what is accepted. Before an export that
// takes no input length it checks that the input holds the whole element its
// first header states.
//
// The exports use stdcall on 32-bit Windows and the platform convention
// elsewhere; CallingConvention.StdCall is right for both (x64 and Linux
// ignore it), so the same source serves x86, x64 and Mono on Linux.
// "certpick" is certpick.dll on Windows and libcertpick.so elsewhere; where
// it is looked for is said at Native below.
//
// Compile: mcs -target:library -r:System.Numerics.dll Certpick.cs   (or add
// the file to a project)
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Net;
using System.Numerics;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Certpick
{
    /// <summary>The constants of certpick.h, under the header's names.</summary>
    public static class Api
    {
        // The library's version.
        public const int CERTPICK_VERSION_MAJOR = 0;
        public const int CERTPICK_VERSION_MINOR = 1;
        public const int CERTPICK_VERSION_PATCH = 0;

        // Result codes.
        public const int CERTPICK_OK = 0;
        public const int CERTPICK_ERR_NO_RECORD = -1; // a working record cannot be allocated
        public const int CERTPICK_ERR_BUFFER_TOO_SMALL = 2; // an output buffer is too small
        public const int CERTPICK_ERR_ARGUMENT = 5; // argument out of range; no request header
        public const int CERTPICK_ERR_TOO_LONG = 6; // serial number or request attribute too long
        public const int CERTPICK_ERR_NO_MEMORY = 10; // working memory cannot be obtained
        public const int CERTPICK_ERR_MALFORMED = 11; // certificate, name or extension DER malformed
        public const int CERTPICK_ERR_BASE64 = 12; // a character outside the Base64 alphabet
        public const int CERTPICK_ERR_NOT_IN_PERIOD = 13; // the moment lies outside the validity period
        public const int CERTPICK_ERR_REQUEST_MALFORMED = 14; // request DER malformed

        // Offsets added by a stage to the code of the stage it called.
        public const int CERTPICK_STAGE_EXTENSIONS = 16;
        public const int CERTPICK_STAGE_NAME = 32;
        public const int CERTPICK_STAGE_ENVELOPE = 64;
        public const int CERTPICK_STAGE_REQUEST = 112;
        public const int CERTPICK_STAGE_UTF8_TO_ANSI = 128;
        public const int CERTPICK_STAGE_BMP_TO_UTF8 = 144;

        // Selector of GetCertInfo.
        public const int SELECTOR_ITEM_MASK = 0x3FF; // bits 0 to 9: the item number
        public const int SELECTOR_UTF8 = 0x400; // bit 10: BMPString as UTF-8, other values as stored
        public const int SELECTOR_SERIAL_FORM_SHIFT = 24; // bits 24 to 31: the serial number form
        public const int SERIAL_FORM_RAW = 1;
        public const int SERIAL_FORM_HEX_UPPER = 2;
        public const int SERIAL_FORM_HEX_LOWER = 3; // also every other value, 0 included

        // Item numbers.
        public const int ITEM_TABLE_SLOTS = 512;

        // Computed items.
        public const int ITEM_VERSION = 0;
        public const int ITEM_SERIAL_NUMBER = 1;
        public const int ITEM_SIGNATURE_ALGORITHM = 2;
        public const int ITEM_SIGNATURE_ALGORITHM_NAME = 3;
        public const int ITEM_NOT_BEFORE = 21;
        public const int ITEM_NOT_AFTER = 22;
        public const int ITEM_PUBLIC_KEY = 39;
        public const int ITEM_USER_PUBLIC_KEY = 40;
        public const int ITEM_ISSUER_UNIQUE_ID = 41;
        public const int ITEM_SUBJECT_UNIQUE_ID = 42;
        public const int ITEM_KEY_USAGE = 44;
        public const int ITEM_VENDOR_NUMBER = 73;
        public const int ITEM_AUTHORITY_KEY_ID = 75;
        public const int ITEM_SUBJECT_KEY_ID = 76;
        public const int ITEM_BASIC_CONSTRAINTS_CA = 80;
        public const int ITEM_NETSCAPE_CERT_TYPE = 86;
        public const int ITEM_OTHER_NAME_VALUE = 116;

        // Issuer name attributes.
        public const int ITEM_ISSUER_COUNTRY = 5;
        public const int ITEM_ISSUER_ORGANIZATION = 6;
        public const int ITEM_ISSUER_ORG_UNITS = 7; // all values joined by "||"
        public const int ITEM_ISSUER_STATE = 8;
        public const int ITEM_ISSUER_COMMON_NAME = 9;
        public const int ITEM_ISSUER_LOCALITY = 10;
        public const int ITEM_ISSUER_TITLE = 11;
        public const int ITEM_ISSUER_SURNAME = 12;
        public const int ITEM_ISSUER_GIVEN_NAME = 13;
        public const int ITEM_ISSUER_EMAIL = 15;
        public const int ITEM_ISSUER_POSTAL_ADDRESS = 16;
        public const int ITEM_ISSUER_POST_OFFICE_BOX = 17;
        public const int ITEM_ISSUER_POSTAL_CODE = 18;
        public const int ITEM_ISSUER_TELEPHONE = 19;
        public const int ITEM_ISSUER_TELEX = 20;
        public const int ITEM_ISSUER_GENERATION_QUALIFIER = 119;

        // Subject name attributes.
        public const int ITEM_SUBJECT_COUNTRY = 23;
        public const int ITEM_SUBJECT_ORGANIZATION = 24;
        public const int ITEM_SUBJECT_ORG_UNIT = 25; // the first value
        public const int ITEM_SUBJECT_STATE = 26;
        public const int ITEM_SUBJECT_COMMON_NAME = 27;
        public const int ITEM_SUBJECT_LOCALITY = 28;
        public const int ITEM_SUBJECT_TITLE = 29;
        public const int ITEM_SUBJECT_SURNAME = 30;
        public const int ITEM_SUBJECT_GIVEN_NAME = 31;
        public const int ITEM_SUBJECT_EMAIL = 33;
        public const int ITEM_SUBJECT_POSTAL_ADDRESS = 34;
        public const int ITEM_SUBJECT_POST_OFFICE_BOX = 35;
        public const int ITEM_SUBJECT_POSTAL_CODE = 36;
        public const int ITEM_SUBJECT_TELEPHONE = 37;
        public const int ITEM_SUBJECT_TELEX = 38;
        public const int ITEM_SUBJECT_SERIAL_NUMBER = 88;
        public const int ITEM_SUBJECT_DESCRIPTION = 89;
        public const int ITEM_SUBJECT_GENERATION_QUALIFIER = 118;
        public const int ITEM_SUBJECT_ORG_UNIT_LIST = 220; // the k-th value is item 220 + k

        // Extension values.
        public const int ITEM_SAN_EMAIL = 43;
        public const int ITEM_CRL_DISTRIBUTION_POINT = 45;
        public const int ITEM_EXT_5315_5_1 = 52;
        public const int ITEM_EXT_5315_5_2 = 53;
        public const int ITEM_EXT_5315_5_3 = 54;
        public const int ITEM_EXT_5315_2_3 = 55;
        public const int ITEM_EXT_5315_2_4 = 57;
        public const int ITEM_SAN_DNS_NAMES = 58; // joined by ";"
        public const int ITEM_SAN_IP_ADDRESS = 59;
        public const int ITEM_EXT_5315_5_6 = 60;
        public const int ITEM_EXT_5315_5_8 = 69;
        public const int ITEM_EXT_5315_5_9 = 70;
        public const int ITEM_EXT_5315_5_11 = 71;
        public const int ITEM_EXT_5315_5_12 = 72;
        public const int ITEM_EXT_5315_2_1 = 74;
        public const int ITEM_OCSP_URL = 77;
        public const int ITEM_OCSP_URL_LAST = 78;
        public const int ITEM_CRL_DISTRIBUTION_POINT_LAST = 79;
        public const int ITEM_EXT_86_11_7_1 = 81;
        public const int ITEM_EXT_86_11_7_2 = 82;
        public const int ITEM_EXT_86_11_7_3 = 83;
        public const int ITEM_EXT_86_11_7_4 = 84;
        public const int ITEM_EXT_86_11_7_5 = 85;
        public const int ITEM_EXT_113731_9 = 100;
        public const int ITEM_EXT_113731_10 = 101;
        public const int ITEM_EXT_113731_11 = 102;
        public const int ITEM_EXT_113731_14 = 103;
        public const int ITEM_EXT_113731_15 = 104;
        public const int ITEM_EXT_113731_16 = 105;
        public const int ITEM_EXT_113731_17 = 106;
        public const int ITEM_EXT_113731_22 = 107;
        public const int ITEM_EXT_113731_23 = 108;
        public const int ITEM_EXT_113731_24 = 109;
        public const int ITEM_EXT_113731_25 = 110;
        public const int ITEM_EXT_113731_29 = 111;
        public const int ITEM_SAN_URI = 112;
        public const int ITEM_ISSUER_ALT_EMAIL = 113;
        public const int ITEM_ISSUER_ALT_URI = 114;
        public const int ITEM_EXT_86_11_7_9 = 131;
        public const int ITEM_EXT_86_11_7_11 = 132;
        public const int ITEM_EXT_10260_1 = 141;
        public const int ITEM_EXT_10260_2 = 142;
        public const int ITEM_EXT_10260_4 = 143;
        public const int ITEM_EXT_10260_3 = 144;
        public const int ITEM_EXT_10260_5 = 145;
        public const int ITEM_EXT_10260_1_DIGIT = 230;
        public const int ITEM_EXT_10260_1_VALUE = 231;

        // Request result layouts.
        public const int REQUEST_TEXT_FIELD_SIZE = 256;
        public const int REQUEST_DNS_NAMES_SIZE = 4096;
        public const int REQUEST_PUBLIC_KEY_SIZE = 1024;
        public const int REQUEST_ORG_UNIT_SLOTS = 10;

        // Sizes of the two request layouts, in octets.
        public const int REQUEST_ENTRY_SIZE = 12;
        public const int REQUEST_RECORD_SIZE = 10248;
        public const int REQUEST_LIST_MIN_ENTRIES = 23;
        public const int CERTPICK_ALGORITHM_SIZE = 255;
        public const int CERTPICK_MODULUS_SIZE = 1024;
        public const int CERT_INFO_ENTRY_SIZE = 20;

        // Exports.

        // Returns the total size (header plus content) of the DER element at element.

        // Encodes one element from a tag (low octet) and value octets.

        // Base64 encoding and decoding of bare text (no armour, no line breaks).

        // The modulus of the certificate's RSA public key, without its leading zero.

        // Decodes a PEM-armoured PKCS#10 request into the fixed record.

        // ---- The exports -------------------------------------------------

        const string Library = "certpick";
        const CallingConvention Convention = CallingConvention.StdCall;

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetCertInfo(int certLength, byte[] cert, uint selector,
                                             out int outInteger, ref int inOutLength, byte[] outBuffer);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int CerExpand(byte[] cert, byte[] body, out int bodyLength,
                                           byte[] algorithm, out int algorithmLength,
                                           byte[] signature, out int signatureLength);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int getcertlen(byte[] element);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int getTVL(byte[] element, byte[] value, out int valueLength, out int elementSize);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int encodeTVL(int tag, byte[] value, int valueLength, byte[] output, ref int inOutLength);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int DerToPem(byte[] input, int inputLength, byte[] output, ref int inOutLength);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int PemToDer(byte[] input, int inputLength, byte[] output, ref int inOutLength);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int EncodePEMBlock(byte[] output, ref int inOutLength, byte[] input, int inputLength);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int DecodePEMBlock(byte[] output, ref int inOutLength, byte[] input, int inputLength);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetUsrPubKey(byte[] cert, byte[] outModulus, out int outModulusLength);

        /// <summary>checkTime: the 12 digits YYMMDDHHMMSS as an encoded UTCTime element, or null for now.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetPreCertVerified(int certLength, byte[] cert, byte[] checkTime,
                                                    out int outBodyLength, byte[] outBody,
                                                    out int outAlgorithmLength, byte[] outAlgorithm,
                                                    out int outSignatureLength, byte[] outSignature);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int RC_decodep10pemtxt(byte[] text, int textLength, ref RequestRecord record);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int RC_decodep10pemtxtA(byte[] text, int textLength,
                                                     [In, Out] RequestEntry[] list, byte[] pool,
                                                     ref int poolCapacity);

        /// <summary>pool may be null with inOutPoolLength 0: the size query.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int GetCertInfoList(int certLength, byte[] cert, [In, Out] CertInfoEntry[] entries,
                                                 int count, byte[] pool, ref int inOutPoolLength);
    }

    /// <summary>One entry of GetCertInfoList (20 octets): the selector in; out what
    /// GetCertInfo gives for it (result, integer) and where its value lies in the
    /// pool (offset, length; a zero octet follows it).</summary>
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct CertInfoEntry
    {
        public int selector;
        public int result;
        public int integer;
        public int offset;
        public int length;
    }

    /// <summary>One value of a decoded request (12 octets): item number (0 ends the
    /// list), offset in the pool, length (no zero octet counted).</summary>
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct RequestEntry
    {
        public int item;
        public int offset;
        public int length;
    }

    /// <summary>The fixed record of RC_decodep10pemtxt: 10,248 octets. Text fields
    /// end with a zero octet; publicKey and otherNameValue carry a length. The
    /// ten organizational units are one 2,560-octet array of 256-octet slots.</summary>
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct RequestRecord
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 1024)] public byte[] publicKey;
        public int publicKeyLength;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] country;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] organization;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] organizationalUnit;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] stateOrProvince;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] commonName;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] locality;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] emailAddress;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] otherNameValue;
        public int otherNameValueLength;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4096)] public byte[] dnsNames;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] ipAddress;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 256)] public byte[] uri;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2560)] public byte[] organizationalUnits;

        /// <summary>The text of organizational unit slot k (0 to 9).</summary>
        public string OrganizationalUnit(int k)
        {
            return Request.FieldText(organizationalUnits, k * Api.REQUEST_TEXT_FIELD_SIZE, Api.REQUEST_TEXT_FIELD_SIZE);
        }
    }

    /// <summary>Where the native library comes from, and the error when it is not
    /// found. On Mono the package's Certpick.dll.config maps "certpick" to
    /// ../../runtimes/linux-x64/native/libcertpick.so, which Mono reads relative to
    /// the folder of Certpick.dll (the installed package's layout); without a map
    /// Mono looks in the folder of the assembly and then on the system's library
    /// path (LD_LIBRARY_PATH, ld.so.cache). Mono binds a P/Invoke when it compiles
    /// the calling method, so the place cannot be set from code at run time. On
    /// Windows a program whose folder holds no certpick.dll gets the DLL of its
    /// width (runtimes\win-x64\native in a 64-bit process, runtimes\win-x86\native
    /// in a 32-bit one, as an AnyCPU program with "prefer 32-bit" is) from beside
    /// the program or from the package's layout two folders above Certpick.dll,
    /// loaded before the first call; otherwise Windows' own search applies.</summary>
    public static class Native
    {
        static bool ready;

        static bool IsWindows { get { return Path.DirectorySeparatorChar == '\\'; } }

        /// <summary>The runtime folder of the package that this process takes.</summary>
        public static string RuntimeIdentifier
        {
            get { return IsWindows ? (IntPtr.Size == 8 ? "win-x64" : "win-x86") : "linux-x64"; }
        }

        /// <summary>The library's file name on this platform.</summary>
        public static string FileName { get { return IsWindows ? "certpick.dll" : "libcertpick.so"; } }

        /// <summary>Makes sure the library can be called: loads the Windows DLL of the
        /// process's width when the program's folder has none, and makes one call.
        /// Throws CertpickLibraryException, saying where the library was looked for,
        /// when it is not found or lacks an export.</summary>
        public static void Ready()
        {
            if (ready) return;
            if (IsWindows) PreloadWindows();
            try {
                Probe();
            } catch (DllNotFoundException x) {
                throw new CertpickLibraryException(Describe(), x);
            } catch (EntryPointNotFoundException x) {
                throw new CertpickLibraryException("the certpick library found has no GetCertInfoList: it is older than " +
                                                   "this binding (" + Api.CERTPICK_VERSION_MAJOR + "." +
                                                   Api.CERTPICK_VERSION_MINOR + "); " + Describe(), x);
            }
            ready = true;
        }

        // GetCertInfoList without a certificate: refused with 5, nothing read.
        static void Probe()
        {
            int length = 0;
            Api.GetCertInfoList(0, null, null, 0, null, ref length);
        }

        static string AssemblyFolder()
        {
            string location = typeof(Native).Assembly.Location;
            return string.IsNullOrEmpty(location) ? AppDomain.CurrentDomain.BaseDirectory : Path.GetDirectoryName(location);
        }

        /// <summary>The places in the package's layout, in the order they are tried:
        /// runtimes/RID/native beside the program, then two folders above this
        /// assembly (lib/netstandard2.0/ of the installed package).</summary>
        public static string[] PackageCandidates()
        {
            string relative = Path.Combine(Path.Combine(Path.Combine("runtimes", RuntimeIdentifier), "native"), FileName);
            return new[] {
                Path.GetFullPath(Path.Combine(AppDomain.CurrentDomain.BaseDirectory, relative)),
                Path.GetFullPath(Path.Combine(Path.Combine(Path.Combine(AssemblyFolder(), ".."), ".."), relative)) };
        }

        static void PreloadWindows()
        {
            if (File.Exists(Path.Combine(AppDomain.CurrentDomain.BaseDirectory, FileName))) return;
            foreach (string candidate in PackageCandidates())
                if (File.Exists(candidate) && LoadLibraryW(candidate) != IntPtr.Zero) return;
        }

        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);

        static string Describe()
        {
            string[] package = PackageCandidates();
            if (IsWindows) {
                int bits = 8 * IntPtr.Size;
                return "certpick.dll (" + bits + "-bit, as this process) was not found. Looked for: " +
                       Path.Combine(AppDomain.CurrentDomain.BaseDirectory, FileName) + ", " + package[0] + ", " +
                       package[1] + ", then the system folders and PATH. Place the " + bits + "-bit certpick.dll (" +
                       "runtimes\\" + RuntimeIdentifier + "\\native\\certpick.dll of the Certpick package) beside the program.";
            }
            string path = Environment.GetEnvironmentVariable("LD_LIBRARY_PATH");
            string config = typeof(Native).Assembly.Location + ".config";
            return "libcertpick.so was not found. Looked for: " +
                   (File.Exists(config) ? package[1] + " (the map of " + Path.GetFileName(config) + "), " : "") +
                   Path.Combine(AssemblyFolder(), FileName) + " (beside " + Path.GetFileName(typeof(Native).Assembly.Location) +
                   "), then the system's library path (LD_LIBRARY_PATH " + (string.IsNullOrEmpty(path) ? "unset" : "= " + path) +
                   ", ld.so.cache, /usr/lib). Place libcertpick.so where the Certpick package lays it out " +
                   "(runtimes/linux-x64/native/ two folders above lib/netstandard2.0/Certpick.dll and its " +
                   "Certpick.dll.config), beside Certpick.dll, or in a folder on LD_LIBRARY_PATH.";
        }
    }

    /// <summary>The native library cannot be called: not found where Native looked,
    /// or without an export. A DllNotFoundException, so that a caller that catches
    /// those catches this one too.</summary>
    public class CertpickLibraryException : DllNotFoundException
    {
        public CertpickLibraryException(string message, Exception inner) : base(message, inner) { }
    }

    /// <summary>The layouts as certpick.h fixes them, checked once against what the
    /// marshaller makes of the records above.</summary>
    public static class Layout
    {
        static readonly string[] RecordFields = {
            "publicKeyLength", "country", "organization", "organizationalUnit", "stateOrProvince",
            "commonName", "locality", "emailAddress", "otherNameValue", "otherNameValueLength",
            "dnsNames", "ipAddress", "uri", "organizationalUnits" };
        static readonly int[] RecordOffsets = {
            1024, 1028, 1284, 1540, 1796, 2052, 2308, 2564, 2820, 3076, 3080, 7176, 7432, 7688 };
        static bool checkedOnce;

        /// <summary>Throws InvalidOperationException when a size or offset differs.</summary>
        public static void Check()
        {
            if (checkedOnce) return;
            Native.Ready();
            Expect("sizeof(RequestEntry)", Marshal.SizeOf(typeof(RequestEntry)), Api.REQUEST_ENTRY_SIZE);
            Expect("RequestEntry.offset", (int)Marshal.OffsetOf(typeof(RequestEntry), "offset"), 4);
            Expect("RequestEntry.length", (int)Marshal.OffsetOf(typeof(RequestEntry), "length"), 8);
            Expect("sizeof(CertInfoEntry)", Marshal.SizeOf(typeof(CertInfoEntry)), Api.CERT_INFO_ENTRY_SIZE);
            Expect("CertInfoEntry.selector", (int)Marshal.OffsetOf(typeof(CertInfoEntry), "selector"), 0);
            Expect("CertInfoEntry.result", (int)Marshal.OffsetOf(typeof(CertInfoEntry), "result"), 4);
            Expect("CertInfoEntry.integer", (int)Marshal.OffsetOf(typeof(CertInfoEntry), "integer"), 8);
            Expect("CertInfoEntry.offset", (int)Marshal.OffsetOf(typeof(CertInfoEntry), "offset"), 12);
            Expect("CertInfoEntry.length", (int)Marshal.OffsetOf(typeof(CertInfoEntry), "length"), 16);
            Expect("sizeof(RequestRecord)", Marshal.SizeOf(typeof(RequestRecord)), Api.REQUEST_RECORD_SIZE);
            for (int i = 0; i < RecordFields.Length; ++i)
                Expect("RequestRecord." + RecordFields[i],
                       (int)Marshal.OffsetOf(typeof(RequestRecord), RecordFields[i]), RecordOffsets[i]);
            checkedOnce = true;
        }

        static void Expect(string what, int actual, int expected)
        {
            if (actual != expected)
                throw new InvalidOperationException(what + " is " + actual + ", certpick.h has " + expected);
        }
    }

    /// <summary>A failed call: the result code, the stage that failed and why.</summary>
    public class CertpickException : Exception
    {
        public int Code { get; private set; }
        /// <summary>The stage offset the code carries (0: the call itself).</summary>
        public int StageOffset { get; private set; }
        /// <summary>The code less its stage offset.</summary>
        public int BaseCode { get; private set; }
        public string Stage { get; private set; }

        public CertpickException(string call, int code)
            : base(call + " failed with " + code + " (" + Describe(code) + ")")
        {
            Code = code;
            StageOffset = StageOffsetOf(code);
            BaseCode = code - StageOffset;
            Stage = StageName(StageOffset);
        }

        /// <summary>The stage offset of a result code: 16 extensions, 32 name,
        /// 64 envelope, 112 request envelope, 128 UTF-8 to ANSI, 144 BMPString to UTF-8.</summary>
        public static int StageOffsetOf(int code)
        {
            int[] offsets = { Api.CERTPICK_STAGE_BMP_TO_UTF8, Api.CERTPICK_STAGE_UTF8_TO_ANSI,
                              Api.CERTPICK_STAGE_REQUEST, Api.CERTPICK_STAGE_ENVELOPE,
                              Api.CERTPICK_STAGE_NAME, Api.CERTPICK_STAGE_EXTENSIONS };
            foreach (int offset in offsets)
                if (code >= offset) return offset;
            return 0;
        }

        public static string StageName(int offset)
        {
            switch (offset) {
            case Api.CERTPICK_STAGE_EXTENSIONS: return "extensions";
            case Api.CERTPICK_STAGE_NAME: return "distinguished name";
            case Api.CERTPICK_STAGE_ENVELOPE: return "certificate envelope";
            case Api.CERTPICK_STAGE_REQUEST: return "request envelope";
            case Api.CERTPICK_STAGE_UTF8_TO_ANSI: return "UTF-8 to ANSI conversion";
            case Api.CERTPICK_STAGE_BMP_TO_UTF8: return "BMPString to UTF-8 conversion";
            default: return "call";
            }
        }

        public static string Meaning(int baseCode)
        {
            switch (baseCode) {
            case Api.CERTPICK_ERR_NO_RECORD: return "a working record cannot be allocated";
            case Api.CERTPICK_ERR_BUFFER_TOO_SMALL: return "an output buffer is too small";
            case Api.CERTPICK_ERR_ARGUMENT: return "an argument is out of range, or no request header";
            case Api.CERTPICK_ERR_TOO_LONG: return "a serial number or request attribute is too long";
            case Api.CERTPICK_ERR_NO_MEMORY: return "working memory cannot be obtained";
            case Api.CERTPICK_ERR_MALFORMED: return "malformed DER";
            case Api.CERTPICK_ERR_BASE64: return "a character outside the Base64 alphabet";
            case Api.CERTPICK_ERR_NOT_IN_PERIOD: return "the moment lies outside the validity period";
            case Api.CERTPICK_ERR_REQUEST_MALFORMED: return "malformed request DER";
            default: return "unknown code";
            }
        }

        public static string Describe(int code)
        {
            int offset = StageOffsetOf(code);
            return StageName(offset) + ": " + Meaning(code - offset);
        }
    }

    /// <summary>An input or a selector refused before any call, with what is
    /// accepted instead: octets that are neither DER nor PEM of the kind asked for,
    /// an item number that does not exist, an integer item asked for as text,
    /// selector bits beyond the item; or an input of a call that takes no input
    /// length (CerExpand, GetUsrPubKey, getTVL, getcertlen) that does not hold the
    /// whole element its first header states, or whose header states no size (the
    /// indefinite form; Claimed is then -1).</summary>
    public class CertpickInputException : ArgumentException
    {
        /// <summary>The octets the first header claims; -1 for the indefinite form and
        /// for refusals that are not about an element's size.</summary>
        public long Claimed { get; private set; }
        /// <summary>The octets the input holds; -1 for refusals that are not about an
        /// element's size.</summary>
        public long Held { get; private set; }

        public CertpickInputException(string message, long claimed, long held) : base(message)
        {
            Claimed = claimed;
            Held = held;
        }

        public CertpickInputException(string message) : this(message, -1, -1) { }

        /// <summary>The size of the element that the first header of der states, as
        /// getcertlen measures it but in 64 bits, so a four-octet length near 2^32
        /// does not wrap; -1 for the indefinite form (first length octet 0x80). The
        /// header is read from a copy padded with zero octets, so a short input is
        /// read no further than it goes.</summary>
        public static long StatedSize(byte[] der)
        {
            byte[] header = new byte[12];
            Array.Copy(der, header, Math.Min(der.Length, 6));
            switch (header[1]) {
            case 0x80: return -1;
            case 0x81: return 3 + header[2];
            case 0x82: return 4 + (header[2] << 8 | header[3]);
            case 0x84: return 6 + ((long)header[2] << 24 | (long)header[3] << 16 | (long)header[4] << 8 | header[5]);
            default: return 2 + header[1];
            }
        }

        /// <summary>Throws unless der holds the whole element its first header
        /// states, so that an export that takes no length reads inside it.</summary>
        public static void CheckWholeElement(byte[] der)
        {
            long claimed = StatedSize(der);
            if (claimed < 0)
                throw new CertpickInputException("indefinite length: the element states no size", -1, der.Length);
            if (claimed > der.Length)
                throw new CertpickInputException("truncated: the element claims " + claimed +
                                                 " octets, the input holds " + der.Length, claimed, der.Length);
        }
    }

    /// <summary>A value the library answered that does not have the form of its C#
    /// type (a validity time that is not YYYYMMDDHHMMSS, an IP address that is
    /// neither 4 nor 16 octets); Octets keeps it as the library gave it.</summary>
    public class CertpickValueException : FormatException
    {
        public int Item { get; private set; }
        public byte[] Octets { get; private set; }

        public CertpickValueException(int item, byte[] octets, string message) : base(message)
        {
            Item = item;
            Octets = octets;
        }
    }

    /// <summary>The key usage bits as ITEM_KEY_USAGE's integer holds them: the first
    /// octet of the bits shifted left by 8, or-ed with the second (decipherOnly).</summary>
    [Flags]
    public enum KeyUsage
    {
        None = 0,
        DigitalSignature = 0x8000,
        NonRepudiation = 0x4000,
        KeyEncipherment = 0x2000,
        DataEncipherment = 0x1000,
        KeyAgreement = 0x0800,
        KeyCertSign = 0x0400,
        CrlSign = 0x0200,
        EncipherOnly = 0x0100,
        DecipherOnly = 0x0080,
    }

    /// <summary>PEM armour: the blocks of a text, and DER armoured.</summary>
    public static class Pem
    {
        /// <summary>The octets as text, one character per octet (PEM is ASCII; other
        /// octets stay where they are and match nothing).</summary>
        static string Chars(byte[] data)
        {
            char[] chars = new char[data.Length];
            for (int i = 0; i < data.Length; ++i) chars[i] = (char)data[i];
            return new string(chars);
        }

        /// <summary>Whether data holds a "-----BEGIN label-----" line.</summary>
        public static bool Holds(byte[] data, string label)
        {
            return Chars(data).IndexOf("-----BEGIN " + label + "-----", StringComparison.Ordinal) >= 0;
        }

        /// <summary>The decoded octets of every "-----BEGIN label-----" ...
        /// "-----END label-----" block of data, in order; text between the blocks is
        /// skipped. Throws CertpickInputException for a block without its END line or
        /// whose text is not Base64.</summary>
        public static List<byte[]> Blocks(byte[] data, string label)
        {
            string text = Chars(data), begin = "-----BEGIN " + label + "-----", end = "-----END " + label + "-----";
            List<byte[]> blocks = new List<byte[]>();
            int at = 0, b;
            while ((b = text.IndexOf(begin, at, StringComparison.Ordinal)) >= 0) {
                int start = b + begin.Length;
                int e = text.IndexOf(end, start, StringComparison.Ordinal);
                if (e < 0)
                    throw new CertpickInputException("PEM block " + (blocks.Count + 1) + ": " + begin + " has no " + end + " line");
                StringBuilder base64 = new StringBuilder(e - start);
                for (int i = start; i < e; ++i)
                    if (!char.IsWhiteSpace(text[i])) base64.Append(text[i]);
                try {
                    blocks.Add(Convert.FromBase64String(base64.ToString()));
                } catch (FormatException) {
                    throw new CertpickInputException("PEM block " + (blocks.Count + 1) + " (" + label + "): its text is not Base64");
                }
                at = e + end.Length;
            }
            return blocks;
        }

        /// <summary>der armoured as "-----BEGIN label-----", lines of 64 Base64
        /// characters, "-----END label-----", each line ending with a line feed.</summary>
        public static string Armour(byte[] der, string label)
        {
            string base64 = Convert.ToBase64String(der);
            StringBuilder text = new StringBuilder("-----BEGIN " + label + "-----\n");
            for (int i = 0; i < base64.Length; i += 64)
                text.Append(base64, i, Math.Min(64, base64.Length - i)).Append('\n');
            return text.Append("-----END " + label + "-----\n").ToString();
        }

        /// <summary>Text as the octets the library reads: ASCII, and refused with what
        /// to do when it holds other characters.</summary>
        internal static byte[] TextOctets(string text, string what)
        {
            if (text == null) throw new CertpickInputException("no " + what + ": pass its DER octets or its PEM text");
            foreach (char c in text)
                if (c > 0x7F)
                    throw new CertpickInputException("PEM text is ASCII; this " + what + " text holds U+" + ((int)c).ToString("X4") +
                                                     ": pass the file's octets instead");
            return Encoding.ASCII.GetBytes(text);
        }
    }

    /// <summary>GetCertInfoList over a certificate: every entry answered, and the
    /// pool's used octets.</summary>
    public sealed class CertificateList
    {
        public CertInfoEntry[] Entries { get; private set; }
        public byte[] Pool { get; private set; }

        static int calls;

        /// <summary>The GetCertInfoList calls Read has made in this process, each one
        /// decoding of a certificate (a retry with a larger pool counts again).</summary>
        public static int Calls { get { return calls; } }

        /// <summary>The first call takes a pool of poolLength octets (-1: one sized
        /// from the certificate and the number of selectors); when it answers 2 it
        /// is made again with the pool length it reports. Throws CertpickException
        /// when the call itself fails.</summary>
        public static CertificateList Read(byte[] der, uint[] selectors, int poolLength = -1)
        {
            Layout.Check();
            CertInfoEntry[] entries = new CertInfoEntry[selectors.Length];
            for (int i = 0; i < selectors.Length; ++i) entries[i].selector = unchecked((int)selectors[i]);
            int length = poolLength >= 0 ? poolLength : 2 * der.Length + 16 * selectors.Length;
            for (int attempt = 0; attempt < 3; ++attempt) {
                byte[] pool = new byte[length];
                int used = length;
                System.Threading.Interlocked.Increment(ref calls);
                int r = Api.GetCertInfoList(der.Length, der, entries, entries.Length, pool, ref used);
                if (r == Api.CERTPICK_OK) {
                    if (used < 0 || used > length) throw new InvalidOperationException("pool length " + used);
                    foreach (CertInfoEntry e in entries)
                        if (e.offset < 0 || e.length < 0 || e.offset > used - e.length)
                            throw new InvalidOperationException("entry lies outside the pool");
                    return new CertificateList { Entries = entries, Pool = Certificate.Slice(pool, used) };
                }
                if (r != Api.CERTPICK_ERR_BUFFER_TOO_SMALL || used <= length)
                    throw new CertpickException("GetCertInfoList", r);
                length = used;
            }
            throw new CertpickException("GetCertInfoList", Api.CERTPICK_ERR_BUFFER_TOO_SMALL);
        }

        /// <summary>The octets of entry i.</summary>
        public byte[] Value(int i)
        {
            byte[] value = new byte[Entries[i].length];
            Array.Copy(Pool, Entries[i].offset, value, 0, value.Length);
            return value;
        }
    }

    /// <summary>One certificate and the items GetCertInfo reads from it. The first
    /// item asked for reads every selector of OfferedSelectors with one
    /// GetCertInfoList call (one decoding of the certificate); that item and every
    /// later one are answered from those entries. A selector outside them is read
    /// with a list call of its own, once.</summary>
    public sealed class Certificate
    {
        /// <summary>Every item number the header names and the subject's first ten
        /// organizational units (220 to 229), each as stored and with SELECTOR_UTF8,
        /// and the serial number in its three forms.</summary>
        public static readonly uint[] OfferedSelectors = MakeOfferedSelectors();
        static readonly Dictionary<uint, int> OfferedIndex = MakeOfferedIndex();
        static readonly Dictionary<int, string> ItemNames = MakeItemNames();
        // The items whose value is their integer alone.
        static readonly int[] IntegerItems = { Api.ITEM_VERSION, Api.ITEM_KEY_USAGE, Api.ITEM_VENDOR_NUMBER,
                                               Api.ITEM_BASIC_CONSTRAINTS_CA, Api.ITEM_NETSCAPE_CERT_TYPE };

        readonly byte[] der;
        CertificateList offered;
        readonly Dictionary<uint, CertificateList> others = new Dictionary<uint, CertificateList>();

        /// <summary>A certificate from its DER octets (they begin with 0x30, the
        /// SEQUENCE) or from PEM text holding a "-----BEGIN CERTIFICATE-----" block (the
        /// first block is taken; ReadBundle takes them all). Other octets are refused
        /// with CertpickInputException.</summary>
        public Certificate(byte[] data)
        {
            Layout.Check();
            der = CertificateOctets(data);
        }

        /// <summary>A certificate from PEM text (its first CERTIFICATE block).</summary>
        public Certificate(string pem) : this(Pem.TextOctets(pem, "certificate")) { }

        /// <summary>The certificate of a file, DER or PEM.</summary>
        public static Certificate FromFile(string path)
        {
            return new Certificate(File.ReadAllBytes(path));
        }

        /// <summary>Every certificate of a bundle: each CERTIFICATE block of PEM text
        /// in order, or the one certificate of DER octets.</summary>
        public static List<Certificate> ReadBundle(byte[] data)
        {
            List<Certificate> certificates = new List<Certificate>();
            if (data != null && data.Length > 0 && data[0] == 0x30) {
                certificates.Add(new Certificate(data));
                return certificates;
            }
            foreach (byte[] block in Pem.Blocks(data ?? new byte[0], "CERTIFICATE")) certificates.Add(new Certificate(block));
            if (certificates.Count == 0) CertificateOctets(data);
            return certificates;
        }

        public static List<Certificate> ReadBundle(string pem)
        {
            return ReadBundle(Pem.TextOctets(pem, "certificate bundle"));
        }

        public static List<Certificate> ReadBundleFile(string path)
        {
            return ReadBundle(File.ReadAllBytes(path));
        }

        // DER as it is; PEM's first CERTIFICATE block; anything else refused.
        static byte[] CertificateOctets(byte[] data)
        {
            if (data == null || data.Length == 0)
                throw new CertpickInputException("no certificate: pass its DER octets or its PEM text");
            if (data[0] == 0x30) return data;
            List<byte[]> blocks = Pem.Blocks(data, "CERTIFICATE");
            if (blocks.Count > 0) {
                if (blocks[0].Length == 0) throw new CertpickInputException("PEM block 1 (CERTIFICATE) is empty");
                return blocks[0];
            }
            if (Pem.Holds(data, "CERTIFICATE REQUEST") || Pem.Holds(data, "NEW CERTIFICATE REQUEST"))
                throw new CertpickInputException("this is a certificate request, not a certificate: read it with Request");
            throw new CertpickInputException("not a certificate: DER begins with 0x30 (this begins with 0x" +
                                             data[0].ToString("X2") + ") and PEM holds a -----BEGIN CERTIFICATE----- line");
        }

        public byte[] Der { get { return der; } }

        /// <summary>Whether the item number exists: the header names it, or it is one
        /// of the subject's organizational-unit slots 220 to 511.</summary>
        public static bool ItemExists(int item)
        {
            return ItemNames.ContainsKey(item) ||
                   (item >= Api.ITEM_SUBJECT_ORG_UNIT_LIST && item < Api.ITEM_TABLE_SLOTS);
        }

        /// <summary>Whether the item's value is its integer alone (0, 44, 73, 80, 86).</summary>
        public static bool IsIntegerItem(int item)
        {
            return Array.IndexOf(IntegerItems, item) >= 0;
        }

        static string ItemName(int item)
        {
            string name;
            return ItemNames.TryGetValue(item, out name) ? "item " + item + " (" + name + ")" : "item " + item;
        }

        // Refuses an item argument with selector bits or a number that does not exist.
        static void CheckItem(int item, string method)
        {
            if ((item & ~Api.SELECTOR_ITEM_MASK) != 0)
                throw new CertpickInputException("0x" + item.ToString("X") + " has bits beyond the item number (0x3FF): " +
                                                 method + " takes an item number alone; Octets(selector) takes " +
                                                 "SELECTOR_UTF8 and the serial number's form");
            if (!ItemExists(item))
                throw new CertpickInputException("item " + item + " does not exist: the items are the ITEM_ constants " +
                                                 "of Api and the subject's organizational units 220 to 511");
        }

        // Refuses a selector with bits that mean nothing for its item.
        static void CheckSelector(uint selector)
        {
            int item = (int)(selector & Api.SELECTOR_ITEM_MASK);
            uint allowed = Api.SELECTOR_ITEM_MASK | Api.SELECTOR_UTF8;
            if (item == Api.ITEM_SERIAL_NUMBER) allowed |= 0xFFu << Api.SELECTOR_SERIAL_FORM_SHIFT;
            if ((selector & ~allowed) != 0)
                throw new CertpickInputException("selector 0x" + selector.ToString("X") + " has bits 0x" +
                                                 (selector & ~allowed).ToString("X") + " beyond the item number, " +
                                                 "SELECTOR_UTF8 and (for ITEM_SERIAL_NUMBER alone) the serial form " +
                                                 "in bits 24 to 31");
            CheckItem(item, "Octets");
        }

        /// <summary>The entry of a selector as GetCertInfoList answered it (its result,
        /// not thrown, and its integer) and its octets.</summary>
        public CertInfoEntry Entry(uint selector, out byte[] value)
        {
            CheckSelector(selector);
            CertificateList list;
            int i = Answer(selector, out list);
            value = list.Value(i);
            return list.Entries[i];
        }

        /// <summary>The integer of an item: ITEM_VERSION, ITEM_KEY_USAGE (-1 when
        /// absent; first octet of the bits &lt;&lt; 8 | second octet),
        /// ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE, ITEM_VENDOR_NUMBER;
        /// also the algorithm index of ITEM_SIGNATURE_ALGORITHM and the key length
        /// of ITEM_PUBLIC_KEY, and 0 for items that have none.</summary>
        public int Integer(int item)
        {
            CheckItem(item, "Integer");
            CertificateList list;
            int i = Answer((uint)item, out list);
            if (list.Entries[i].result != Api.CERTPICK_OK)
                throw new CertpickException("GetCertInfoList(" + item + ")", list.Entries[i].result);
            return list.Entries[i].integer;
        }

        /// <summary>The octets of an item as the selector asks for them, without the
        /// zero octet that ends a text; empty when the item is absent. The list gives
        /// each value whole, so neither the "too small" retry nor the exact-fill rule
        /// of a single GetCertInfo call applies.</summary>
        public byte[] Octets(uint selector)
        {
            byte[] value;
            CertInfoEntry entry = Entry(selector, out value);
            if (entry.result != Api.CERTPICK_OK)
                throw new CertpickException("GetCertInfoList(0x" + selector.ToString("X") + ")", entry.result);
            return value;
        }

        /// <summary>A text item as a string, "" when absent: asked for with
        /// SELECTOR_UTF8, so that UTF8String and BMPString values come as UTF-8
        /// (T61String octets as stored). An integer item is refused: ask Integer.</summary>
        public string Text(int item)
        {
            CheckItem(item, "Text");
            if (IsIntegerItem(item))
                throw new CertpickInputException(ItemName(item) + " is an integer item, it has no text: ask Integer(" +
                                                 item + ")" + (item == Api.ITEM_KEY_USAGE ? " or KeyUsage" : ""));
            return Encoding.UTF8.GetString(Octets((uint)(item | Api.SELECTOR_UTF8)));
        }

        // The text of an item, null when absent.
        internal string Optional(int item)
        {
            string text = Text(item);
            return text.Length == 0 ? null : text;
        }

        /// <summary>The serial number in upper-case hexadecimal.</summary>
        public string SerialHex()
        {
            return Encoding.ASCII.GetString(Octets((uint)Api.ITEM_SERIAL_NUMBER |
                                                   ((uint)Api.SERIAL_FORM_HEX_UPPER << Api.SELECTOR_SERIAL_FORM_SHIFT)));
        }

        /// <summary>The serial number as text: upper-case hexadecimal, two digits per
        /// octet, as stored (a leading 00 octet stays).</summary>
        public string SerialNumber { get { return SerialHex(); } }

        /// <summary>The serial number as an integer, its octets read as an unsigned
        /// big-endian number (as the hexadecimal text reads).</summary>
        public BigInteger SerialNumberValue
        {
            get { return BigInteger.Parse("0" + SerialHex(), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture); }
        }

        /// <summary>The version: 1, 2 or 3.</summary>
        public int Version { get { return Integer(Api.ITEM_VERSION); } }

        /// <summary>The signature algorithm's name ("COID__sha1WithRSAEncryption",
        /// "RSAEncryption", ...), null for one the library does not name.</summary>
        public string SignatureAlgorithm { get { return Optional(Api.ITEM_SIGNATURE_ALGORITHM); } }

        /// <summary>The start of the validity period, in UTC.</summary>
        public DateTimeOffset NotBefore { get { return Date(Api.ITEM_NOT_BEFORE); } }

        /// <summary>The end of the validity period, in UTC.</summary>
        public DateTimeOffset NotAfter { get { return Date(Api.ITEM_NOT_AFTER); } }

        // Items 21 and 22 hold YYYYMMDDHHMMSS (a UTCTime with its century, or a
        // GeneralizedTime), always in UTC.
        DateTimeOffset Date(int item)
        {
            string text = Text(item);
            bool digits = text.Length == 14;
            foreach (char c in text) digits &= c >= '0' && c <= '9';
            if (digits) {
                DateTimeOffset moment;
                if (DateTimeOffset.TryParseExact(text, "yyyyMMddHHmmss", CultureInfo.InvariantCulture,
                                                 DateTimeStyles.AssumeUniversal | DateTimeStyles.AdjustToUniversal,
                                                 out moment))
                    return moment;
            }
            throw new CertpickValueException(item, Encoding.UTF8.GetBytes(text), ItemName(item) + " is \"" + text +
                                             "\", not a time as YYYYMMDDHHMMSS; Text(" + item + ") gives it as it stands");
        }

        /// <summary>The key usage bits; null when the certificate has no key usage.</summary>
        public KeyUsage? KeyUsage
        {
            get {
                int bits = Integer(Api.ITEM_KEY_USAGE);
                return bits < 0 ? (KeyUsage?)null : (KeyUsage)bits;
            }
        }

        /// <summary>Whether basic constraints say the subject is a CA.</summary>
        public bool IsCertificateAuthority { get { return Integer(Api.ITEM_BASIC_CONSTRAINTS_CA) != 0; } }

        /// <summary>The subject's name attributes.</summary>
        public DistinguishedName Subject { get { return new DistinguishedName(this, true); } }

        /// <summary>The issuer's name attributes.</summary>
        public DistinguishedName Issuer { get { return new DistinguishedName(this, false); } }

        /// <summary>The subject alternative name's DNS names, in order.</summary>
        public List<string> DnsNames { get { return Split(Text(Api.ITEM_SAN_DNS_NAMES), ";"); } }

        /// <summary>The subject alternative name's e-mail address (the certificate keeps
        /// the last one), or the subject's emailAddress attribute when it has none.</summary>
        public List<string> EmailAddresses { get { return Split(Text(Api.ITEM_SAN_EMAIL), null); } }

        /// <summary>The subject alternative name's URI (the last one).</summary>
        public List<string> Uris { get { return Split(Text(Api.ITEM_SAN_URI), null); } }

        /// <summary>The subject alternative name's IP address (the last one). Item 59
        /// holds instead the value of extension 1.3.6.1.4.1.5315.100.5.5 when that one
        /// comes last; a value of neither 4 nor 16 octets raises
        /// CertpickValueException.</summary>
        public List<IPAddress> IPAddresses { get { return Addresses(Api.ITEM_SAN_IP_ADDRESS, Octets(Api.ITEM_SAN_IP_ADDRESS)); } }

        /// <summary>The subject public key (the BIT STRING's content).</summary>
        public byte[] PublicKey { get { return Octets(Api.ITEM_PUBLIC_KEY); } }

        public byte[] SubjectKeyId { get { return Octets(Api.ITEM_SUBJECT_KEY_ID); } }
        public byte[] AuthorityKeyId { get { return Octets(Api.ITEM_AUTHORITY_KEY_ID); } }

        // A joined text as its values; one value, or none when empty.
        internal static List<string> Split(string text, string separator)
        {
            List<string> values = new List<string>();
            if (text.Length == 0) return values;
            if (separator == null) values.Add(text);
            else values.AddRange(text.Split(new[] { separator }, StringSplitOptions.None));
            return values;
        }

        // An address of 4 or 16 octets; none when empty.
        internal static List<IPAddress> Addresses(int item, byte[] octets)
        {
            List<IPAddress> addresses = new List<IPAddress>();
            if (octets.Length == 0) return addresses;
            if (octets.Length != 4 && octets.Length != 16)
                throw new CertpickValueException(item, octets, ItemName(item) + " holds " + octets.Length +
                                                 " octets, not an IPv4 (4) or IPv6 (16) address; Octets(" + item +
                                                 ") gives them as they stand");
            addresses.Add(new IPAddress(octets));
            return addresses;
        }

        /// <summary>The modulus of the RSA public key (GetUsrPubKey). GetUsrPubKey
        /// takes no length and reads the certificate at the size its header
        /// states, so an input that does not hold that much throws
        /// CertpickInputException.</summary>
        public byte[] Modulus()
        {
            CertpickInputException.CheckWholeElement(der);
            byte[] buffer = new byte[Api.CERTPICK_MODULUS_SIZE];
            int length;
            int r = Api.GetUsrPubKey(der, buffer, out length);
            if (r != Api.CERTPICK_OK) throw new CertpickException("GetUsrPubKey", r);
            return Slice(buffer, length);
        }

        /// <summary>Whether the moment lies within the validity period
        /// (GetPreCertVerified); the moment is taken in UTC and must lie in 1950 to
        /// 2049, the years a UTCTime holds.</summary>
        public bool IsValidAt(DateTimeOffset moment)
        {
            DateTimeOffset utc = moment.ToUniversalTime();
            if (utc.Year < 1950 || utc.Year > 2049)
                throw new CertpickInputException("the moment is compared as a UTCTime, which holds the years 1950 to 2049: " +
                                                 utc.ToString("u", CultureInfo.InvariantCulture) + " lies outside them");
            return IsValidAt(utc.ToString("yyMMddHHmmss", CultureInfo.InvariantCulture));
        }

        /// <summary>Whether the moment (YYMMDDHHMMSS, UTC digits as in a UTCTime)
        /// lies within the validity period (GetPreCertVerified).</summary>
        public bool IsValidAt(string moment)
        {
            if (moment == null || moment.Length != 12) throw new ArgumentException("moment is YYMMDDHHMMSS");
            byte[] time = new byte[15];
            time[0] = 0x17;
            time[1] = 13;
            Encoding.ASCII.GetBytes(moment, 0, 12, time, 2);
            time[14] = (byte)'Z';
            int bodyLength, algorithmLength, signatureLength;
            byte[] body = new byte[der.Length], algorithm = new byte[Api.CERTPICK_ALGORITHM_SIZE],
                   signature = new byte[der.Length];
            int r = Api.GetPreCertVerified(der.Length, der, time, out bodyLength, body, out algorithmLength,
                                           algorithm, out signatureLength, signature);
            if (r == Api.CERTPICK_ERR_NOT_IN_PERIOD) return false;
            if (r != Api.CERTPICK_OK) throw new CertpickException("GetPreCertVerified", r);
            return true;
        }

        // The list and the index of the selector's entry in it.
        int Answer(uint selector, out CertificateList list)
        {
            int index;
            if (OfferedIndex.TryGetValue(selector, out index)) {
                if (offered == null) offered = CertificateList.Read(der, OfferedSelectors);
                list = offered;
                return index;
            }
            if (!others.TryGetValue(selector, out list)) {
                list = CertificateList.Read(der, new uint[] { selector });
                others[selector] = list;
            }
            return 0;
        }

        static Dictionary<int, string> MakeItemNames()
        {
            Dictionary<int, string> names = new Dictionary<int, string>();
            foreach (FieldInfo field in typeof(Api).GetFields(BindingFlags.Public | BindingFlags.Static))
                if (field.IsLiteral && field.Name.StartsWith("ITEM_") && field.Name != "ITEM_TABLE_SLOTS")
                    names[(int)field.GetRawConstantValue()] = field.Name;
            return names;
        }

        static uint[] MakeOfferedSelectors()
        {
            SortedSet<uint> items = new SortedSet<uint>();
            foreach (int item in MakeItemNames().Keys) items.Add((uint)item);
            for (int k = 0; k < 10; ++k) items.Add((uint)(Api.ITEM_SUBJECT_ORG_UNIT_LIST + k));
            List<uint> selectors = new List<uint>(items);
            foreach (uint item in items) selectors.Add(item | Api.SELECTOR_UTF8);
            foreach (int form in new[] { Api.SERIAL_FORM_RAW, Api.SERIAL_FORM_HEX_UPPER, Api.SERIAL_FORM_HEX_LOWER })
                selectors.Add((uint)Api.ITEM_SERIAL_NUMBER | ((uint)form << Api.SELECTOR_SERIAL_FORM_SHIFT));
            return selectors.ToArray();
        }

        static Dictionary<uint, int> MakeOfferedIndex()
        {
            Dictionary<uint, int> index = new Dictionary<uint, int>();
            for (int i = 0; i < OfferedSelectors.Length; ++i) index[OfferedSelectors[i]] = i;
            return index;
        }

        internal static byte[] Slice(byte[] buffer, int length)
        {
            if (length < 0 || length > buffer.Length) throw new InvalidOperationException("length " + length);
            byte[] result = new byte[length];
            Array.Copy(buffer, result, length);
            return result;
        }
    }

    /// <summary>The attributes of a certificate's subject or issuer name, each null
    /// when the name lacks it, from the certificate's one list call.</summary>
    public sealed class DistinguishedName
    {
        readonly Certificate cert;
        readonly bool subject;

        internal DistinguishedName(Certificate cert, bool subject)
        {
            this.cert = cert;
            this.subject = subject;
        }

        string Pick(int subjectItem, int issuerItem) { return cert.Optional(subject ? subjectItem : issuerItem); }

        public string Country { get { return Pick(Api.ITEM_SUBJECT_COUNTRY, Api.ITEM_ISSUER_COUNTRY); } }
        public string Organization { get { return Pick(Api.ITEM_SUBJECT_ORGANIZATION, Api.ITEM_ISSUER_ORGANIZATION); } }
        public string State { get { return Pick(Api.ITEM_SUBJECT_STATE, Api.ITEM_ISSUER_STATE); } }
        public string CommonName { get { return Pick(Api.ITEM_SUBJECT_COMMON_NAME, Api.ITEM_ISSUER_COMMON_NAME); } }
        public string Locality { get { return Pick(Api.ITEM_SUBJECT_LOCALITY, Api.ITEM_ISSUER_LOCALITY); } }
        public string Title { get { return Pick(Api.ITEM_SUBJECT_TITLE, Api.ITEM_ISSUER_TITLE); } }
        public string Surname { get { return Pick(Api.ITEM_SUBJECT_SURNAME, Api.ITEM_ISSUER_SURNAME); } }
        public string GivenName { get { return Pick(Api.ITEM_SUBJECT_GIVEN_NAME, Api.ITEM_ISSUER_GIVEN_NAME); } }
        /// <summary>The emailAddress attribute; for the subject, the subject alternative
        /// name's e-mail address when the name has none.</summary>
        public string Email { get { return Pick(Api.ITEM_SUBJECT_EMAIL, Api.ITEM_ISSUER_EMAIL); } }
        public string PostalCode { get { return Pick(Api.ITEM_SUBJECT_POSTAL_CODE, Api.ITEM_ISSUER_POSTAL_CODE); } }

        /// <summary>The organizational units in the order the name holds them: the
        /// issuer's from its joined item, the subject's from slots 220 on (to the
        /// first empty one; slots 230 and 231 hold extension 1.2.156.10260.4.1.1's
        /// values instead when the certificate has it).</summary>
        public List<string> OrganizationalUnits
        {
            get {
                if (!subject) return Certificate.Split(cert.Text(Api.ITEM_ISSUER_ORG_UNITS), "||");
                List<string> units = new List<string>();
                for (int item = Api.ITEM_SUBJECT_ORG_UNIT_LIST; item < Api.ITEM_TABLE_SLOTS; ++item) {
                    string unit = cert.Text(item);
                    if (unit.Length == 0) break;
                    units.Add(unit);
                }
                return units;
            }
        }
    }

    /// <summary>A PKCS#10 request from PEM or DER, decoded with one
    /// RC_decodep10pemtxtA call into its values (item, octets), and the two
    /// decodings of PEM text as the exports give them (Decode, Entries). Text
    /// values come in the ANSI code page (UTF-8 on Linux).</summary>
    public sealed class Request
    {
        readonly List<Tuple<int, byte[]>> values;

        /// <summary>A request from its DER octets (they begin with 0x30), armoured here
        /// for the library, or from text holding a "-----BEGIN CERTIFICATE REQUEST-----"
        /// or "-----BEGIN NEW CERTIFICATE REQUEST-----" block. Other octets are refused
        /// with CertpickInputException.</summary>
        public Request(byte[] data)
        {
            Layout.Check();
            values = new List<Tuple<int, byte[]>>(Entries(RequestText(data), -1));
        }

        /// <summary>A request from PEM text.</summary>
        public Request(string pem) : this(Pem.TextOctets(pem, "request")) { }

        /// <summary>The request of a file, DER or PEM.</summary>
        public static Request FromFile(string path)
        {
            return new Request(File.ReadAllBytes(path));
        }

        /// <summary>The PEM text the library reads for a request given as DER or PEM.</summary>
        public static string RequestText(byte[] data)
        {
            if (data == null || data.Length == 0)
                throw new CertpickInputException("no request: pass its DER octets or its PEM text");
            if (data[0] == 0x30) return Pem.Armour(data, "CERTIFICATE REQUEST");
            if (Pem.Holds(data, "CERTIFICATE REQUEST") || Pem.Holds(data, "NEW CERTIFICATE REQUEST"))
                return Encoding.ASCII.GetString(data);
            if (Pem.Holds(data, "CERTIFICATE"))
                throw new CertpickInputException("this is a certificate, not a certificate request: read it with Certificate");
            throw new CertpickInputException("not a certificate request: DER begins with 0x30 (this begins with 0x" +
                                             data[0].ToString("X2") + ") and PEM holds a " +
                                             "-----BEGIN CERTIFICATE REQUEST----- line");
        }

        /// <summary>Every value the request carries as (item number, octets), in the
        /// library's order: the public key (39), the other-name value (116), then the
        /// subject's attributes and the alternative names.</summary>
        public IList<Tuple<int, byte[]>> Values { get { return values.AsReadOnly(); } }

        /// <summary>The octets of an item, null when the request does not carry it.</summary>
        public byte[] Value(int item)
        {
            foreach (Tuple<int, byte[]> value in values)
                if (value.Item1 == item) return value.Item2;
            return null;
        }

        string TextOf(int item)
        {
            byte[] value = Value(item);
            return value == null ? null : Encoding.Default.GetString(value);
        }

        public string CommonName { get { return TextOf(Api.ITEM_SUBJECT_COMMON_NAME); } }
        public string Country { get { return TextOf(Api.ITEM_SUBJECT_COUNTRY); } }
        public string Organization { get { return TextOf(Api.ITEM_SUBJECT_ORGANIZATION); } }
        public string State { get { return TextOf(Api.ITEM_SUBJECT_STATE); } }
        public string Locality { get { return TextOf(Api.ITEM_SUBJECT_LOCALITY); } }
        /// <summary>The subject's emailAddress attribute (no alternative name stands in).</summary>
        public string Email { get { return TextOf(Api.ITEM_SUBJECT_EMAIL); } }
        public byte[] PublicKey { get { return Value(Api.ITEM_PUBLIC_KEY); } }
        public byte[] OtherNameValue { get { return Value(Api.ITEM_OTHER_NAME_VALUE); } }

        /// <summary>The subject's first ten organizational units, in order.</summary>
        public List<string> OrganizationalUnits
        {
            get {
                List<string> units = new List<string>();
                for (int k = 0; k < Api.REQUEST_ORG_UNIT_SLOTS; ++k) {
                    string unit = TextOf(Api.ITEM_SUBJECT_ORG_UNIT_LIST + k);
                    if (unit != null) units.Add(unit);
                }
                return units;
            }
        }

        /// <summary>The subject alternative name's DNS names, in order.</summary>
        public List<string> DnsNames { get { return Certificate.Split(TextOf(Api.ITEM_SAN_DNS_NAMES) ?? "", ";"); } }

        /// <summary>The subject alternative name's URI (the last one).</summary>
        public List<string> Uris { get { return Certificate.Split(TextOf(Api.ITEM_SAN_URI) ?? "", null); } }

        /// <summary>The subject alternative name's IP address (the last one).</summary>
        public List<IPAddress> IPAddresses
        {
            get { return Certificate.Addresses(Api.ITEM_SAN_IP_ADDRESS, Value(Api.ITEM_SAN_IP_ADDRESS) ?? new byte[0]); }
        }

        /// <summary>The fixed record of a PEM-armoured request.</summary>
        public static RequestRecord Decode(string pem)
        {
            Layout.Check();
            byte[] text = Encoding.ASCII.GetBytes(pem + "\0");
            RequestRecord record = new RequestRecord();
            int r = Api.RC_decodep10pemtxt(text, text.Length - 1, ref record);
            if (r != Api.CERTPICK_OK) throw new CertpickException("RC_decodep10pemtxt", r);
            return record;
        }

        /// <summary>The fixed record of a request given as DER or PEM.</summary>
        public static RequestRecord Decode(byte[] data)
        {
            return Decode(RequestText(data));
        }

        /// <summary>The request as (item, octets) pairs over a pool of poolCapacity
        /// octets; -1: a pool that holds every value (twice the text's length, which
        /// a value converted from a BMPString or T61String does not outgrow).</summary>
        public static Tuple<int, byte[]>[] Entries(string pem, int poolCapacity)
        {
            Layout.Check();
            byte[] text = Encoding.ASCII.GetBytes(pem + "\0");
            if (poolCapacity < 0) poolCapacity = 2 * text.Length + 64;
            RequestEntry[] list = new RequestEntry[Api.REQUEST_LIST_MIN_ENTRIES];
            byte[] pool = new byte[poolCapacity];
            int capacity = poolCapacity;
            int r = Api.RC_decodep10pemtxtA(text, text.Length - 1, list, pool, ref capacity);
            if (r != Api.CERTPICK_OK) throw new CertpickException("RC_decodep10pemtxtA", r);
            int n = 0;
            while (n < list.Length && list[n].item != 0) ++n;
            Tuple<int, byte[]>[] entries = new Tuple<int, byte[]>[n];
            for (int i = 0; i < n; ++i) {
                if (list[i].offset < 0 || list[i].length < 0 || list[i].offset > pool.Length - list[i].length)
                    throw new InvalidOperationException("entry " + i + " lies outside the pool");
                byte[] value = new byte[list[i].length];
                Array.Copy(pool, list[i].offset, value, 0, list[i].length);
                entries[i] = Tuple.Create(list[i].item, value);
            }
            return entries;
        }

        /// <summary>The text of a record field: its octets up to the zero octet.</summary>
        public static string FieldText(byte[] field)
        {
            return FieldText(field, 0, field.Length);
        }

        public static string FieldText(byte[] field, int start, int size)
        {
            int end = start;
            while (end < start + size && field[end] != 0) ++end;
            // The fields are in the ANSI code page: Encoding.Default is that page
            // on .NET Framework for Windows, and UTF-8 on Mono and .NET Core.
            return Encoding.Default.GetString(field, start, end - start);
        }
    }
}
