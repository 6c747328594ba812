// certpick for C#: P/Invoke declarations of the thirteen exports, the
// header's constants, the two request records, and a small safe layer
// (Certificate, Request) that sizes buffers, handles the zero octet after
// texts and the "length equal to capacity reads as 0" rule, and turns a
// result code into a CertpickException that names the stage. Before an
// export that takes no input length it checks that the input holds the
// whole element its first header states (CertpickInputException otherwise).
//
// The exports use stdcall on 32-bit Windows and the platform convention
// elsewhere; CallingConvention.StdCall is right for both (x64 and Linux
// ignore it), so the same source serves x86, x64 and Mono on Linux.
// "certpick" is certpick.dll on Windows and libcertpick.so elsewhere.
//
// Compile: mcs -target:library Certpick.cs   (or add the file to a project)
using System;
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

        // Exports.

        // Returns the total size (header plus content) of the DER element at element.

        // Encodes one element from a tag (low octet) and value octets.

        // Base64 encoding and decoding of bare text (no armour, no line breaks).

        // The modulus of the certificate's RSA public key, without its leading zero.

        // Decodes a PEM-armoured PKCS#10 request into the fixed record.

        // ---- The thirteen exports ---------------------------------------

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
            Expect("sizeof(RequestEntry)", Marshal.SizeOf(typeof(RequestEntry)), Api.REQUEST_ENTRY_SIZE);
            Expect("RequestEntry.offset", (int)Marshal.OffsetOf(typeof(RequestEntry), "offset"), 4);
            Expect("RequestEntry.length", (int)Marshal.OffsetOf(typeof(RequestEntry), "length"), 8);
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

    /// <summary>An input refused before a call that takes no input length
    /// (CerExpand, GetUsrPubKey, getTVL, getcertlen): it does not hold the whole
    /// element its first header states, or the header states no size (the
    /// indefinite form; Claimed is then -1).</summary>
    public class CertpickInputException : ArgumentException
    {
        /// <summary>The octets the first header claims; -1 for the indefinite form.</summary>
        public long Claimed { get; private set; }
        /// <summary>The octets the input holds.</summary>
        public long Held { get; private set; }

        public CertpickInputException(string message, long claimed, long held) : base(message)
        {
            Claimed = claimed;
            Held = held;
        }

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

    /// <summary>One DER certificate and the items GetCertInfo reads from it.</summary>
    public sealed class Certificate
    {
        readonly byte[] der;

        public Certificate(byte[] der)
        {
            Layout.Check();
            if (der == null || der.Length == 0) throw new ArgumentException("no certificate");
            this.der = der;
        }

        public byte[] Der { get { return der; } }

        /// <summary>An item whose answer is an integer: ITEM_VERSION, ITEM_KEY_USAGE
        /// (-1 when absent; first octet of the bits << 8 | second octet),
        /// ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE, ITEM_VENDOR_NUMBER.</summary>
        public int Integer(int item)
        {
            int integer, length = 0;
            int r = Api.GetCertInfo(der.Length, der, (uint)item, out integer, ref length, null);
            if (r != Api.CERTPICK_OK) throw new CertpickException("GetCertInfo(" + item + ")", r);
            return integer;
        }

        /// <summary>The octets of an item as the selector asks for them, without the
        /// zero octet that ends a text; empty when the item is absent.</summary>
        public byte[] Octets(uint selector)
        {
            int integer;
            return Query(selector, out integer);
        }

        /// <summary>A text item as a string: asked for with SELECTOR_UTF8, so that
        /// UTF8String and BMPString values come as UTF-8 (T61String octets as stored).</summary>
        public string Text(int item)
        {
            return Encoding.UTF8.GetString(Octets((uint)(item | Api.SELECTOR_UTF8)));
        }

        /// <summary>The serial number in upper-case hexadecimal.</summary>
        public string SerialHex()
        {
            return Encoding.ASCII.GetString(Octets((uint)Api.ITEM_SERIAL_NUMBER |
                                                   ((uint)Api.SERIAL_FORM_HEX_UPPER << Api.SELECTOR_SERIAL_FORM_SHIFT)));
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

        // No size query exists: ask with a buffer, and on "too small" (2, 130,
        // 146) ask again with a larger one. A value that exactly fills the
        // buffer reports length 0, so a 0 is confirmed with one octet more.
        byte[] Query(uint selector, out int integer)
        {
            int limit = 4 * der.Length + 64;
            int capacity = Math.Min(256, limit);
            bool confirming = false;
            while (true) {
                byte[] buffer = new byte[capacity];
                int length = capacity;
                int r = Api.GetCertInfo(der.Length, der, selector, out integer, ref length, buffer);
                if (r == Api.CERTPICK_OK) {
                    if (length != 0 || confirming) return Slice(buffer, length);
                    confirming = true;
                    capacity += 1;
                    continue;
                }
                bool tooSmall = r == Api.CERTPICK_ERR_BUFFER_TOO_SMALL ||
                                r == Api.CERTPICK_ERR_BUFFER_TOO_SMALL + Api.CERTPICK_STAGE_UTF8_TO_ANSI ||
                                r == Api.CERTPICK_ERR_BUFFER_TOO_SMALL + Api.CERTPICK_STAGE_BMP_TO_UTF8;
                if (!tooSmall || capacity >= limit)
                    throw new CertpickException("GetCertInfo(0x" + selector.ToString("X") + ")", r);
                capacity = Math.Min(limit, capacity * 2);
            }
        }

        internal static byte[] Slice(byte[] buffer, int length)
        {
            if (length < 0 || length > buffer.Length) throw new InvalidOperationException("length " + length);
            byte[] result = new byte[length];
            Array.Copy(buffer, result, length);
            return result;
        }
    }

    /// <summary>PKCS#10 request decoding.</summary>
    public static class Request
    {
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

        /// <summary>The request as (item, octets) pairs over a pool of poolCapacity octets.</summary>
        public static Tuple<int, byte[]>[] Entries(string pem, int poolCapacity)
        {
            Layout.Check();
            byte[] text = Encoding.ASCII.GetBytes(pem + "\0");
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
