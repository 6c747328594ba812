Attribute VB_Name = "certpick"
' certpick for VB6 and VBA: Declare statements of the thirteen exports, the
' constants of certpick.h and the two request records. The exports use the
' stdcall convention that Declare expects (64-bit Office has one convention;
' PtrSafe declarations serve it). certpick.dll must lie beside the program
' or the document, or on the DLL search path; 32-bit Office needs the x86
' DLL, 64-bit Office the x64 one.
'
' Buffers are passed as the first element of a Byte array (buf(0)); a
' LongPtr argument takes VarPtr(buf(0)) or 0 for the null pointer the
' header allows there. Text inputs are ByVal String (VB passes them as ANSI
' text with a zero octet).
'
' Buffer rules (README.md): a text item needs one octet more than its
' length for its zero octet; an octet item that exactly fills the buffer
' reports length 0; there is no size query, so on 2, 130 or 146 ask again
' with a larger buffer. CertItem below follows them.
Option Explicit

' The library's version.
Public Const CERTPICK_VERSION_MAJOR As Long = 0
Public Const CERTPICK_VERSION_MINOR As Long = 1
Public Const CERTPICK_VERSION_PATCH As Long = 0

' Result codes.
Public Const CERTPICK_OK As Long = 0
Public Const CERTPICK_ERR_NO_RECORD As Long = -1 ' a working record cannot be allocated
Public Const CERTPICK_ERR_BUFFER_TOO_SMALL As Long = 2 ' an output buffer is too small
Public Const CERTPICK_ERR_ARGUMENT As Long = 5 ' argument out of range; no request header
Public Const CERTPICK_ERR_TOO_LONG As Long = 6 ' serial number or request attribute too long
Public Const CERTPICK_ERR_NO_MEMORY As Long = 10 ' working memory cannot be obtained
Public Const CERTPICK_ERR_MALFORMED As Long = 11 ' certificate, name or extension DER malformed
Public Const CERTPICK_ERR_BASE64 As Long = 12 ' a character outside the Base64 alphabet
Public Const CERTPICK_ERR_NOT_IN_PERIOD As Long = 13 ' the moment lies outside the validity period
Public Const CERTPICK_ERR_REQUEST_MALFORMED As Long = 14 ' request DER malformed

' Offsets added by a stage to the code of the stage it called.
Public Const CERTPICK_STAGE_EXTENSIONS As Long = 16
Public Const CERTPICK_STAGE_NAME As Long = 32
Public Const CERTPICK_STAGE_ENVELOPE As Long = 64
Public Const CERTPICK_STAGE_REQUEST As Long = 112
Public Const CERTPICK_STAGE_UTF8_TO_ANSI As Long = 128
Public Const CERTPICK_STAGE_BMP_TO_UTF8 As Long = 144

' Selector of GetCertInfo.
Public Const SELECTOR_ITEM_MASK As Long = &H3FF ' bits 0 to 9: the item number
Public Const SELECTOR_UTF8 As Long = &H400 ' bit 10: BMPString as UTF-8, other values as stored
Public Const SELECTOR_SERIAL_FORM_SHIFT As Long = 24 ' bits 24 to 31: the serial number form
Public Const SERIAL_FORM_RAW As Long = 1
Public Const SERIAL_FORM_HEX_UPPER As Long = 2
Public Const SERIAL_FORM_HEX_LOWER As Long = 3 ' also every other value, 0 included

' Item numbers.
Public Const ITEM_TABLE_SLOTS As Long = 512

' Computed items.
Public Const ITEM_VERSION As Long = 0
Public Const ITEM_SERIAL_NUMBER As Long = 1
Public Const ITEM_SIGNATURE_ALGORITHM As Long = 2
Public Const ITEM_SIGNATURE_ALGORITHM_NAME As Long = 3
Public Const ITEM_NOT_BEFORE As Long = 21
Public Const ITEM_NOT_AFTER As Long = 22
Public Const ITEM_PUBLIC_KEY As Long = 39
Public Const ITEM_USER_PUBLIC_KEY As Long = 40
Public Const ITEM_ISSUER_UNIQUE_ID As Long = 41
Public Const ITEM_SUBJECT_UNIQUE_ID As Long = 42
Public Const ITEM_KEY_USAGE As Long = 44
Public Const ITEM_VENDOR_NUMBER As Long = 73
Public Const ITEM_AUTHORITY_KEY_ID As Long = 75
Public Const ITEM_SUBJECT_KEY_ID As Long = 76
Public Const ITEM_BASIC_CONSTRAINTS_CA As Long = 80
Public Const ITEM_NETSCAPE_CERT_TYPE As Long = 86
Public Const ITEM_OTHER_NAME_VALUE As Long = 116

' Issuer name attributes.
Public Const ITEM_ISSUER_COUNTRY As Long = 5
Public Const ITEM_ISSUER_ORGANIZATION As Long = 6
Public Const ITEM_ISSUER_ORG_UNITS As Long = 7 ' all values joined by "||"
Public Const ITEM_ISSUER_STATE As Long = 8
Public Const ITEM_ISSUER_COMMON_NAME As Long = 9
Public Const ITEM_ISSUER_LOCALITY As Long = 10
Public Const ITEM_ISSUER_TITLE As Long = 11
Public Const ITEM_ISSUER_SURNAME As Long = 12
Public Const ITEM_ISSUER_GIVEN_NAME As Long = 13
Public Const ITEM_ISSUER_EMAIL As Long = 15
Public Const ITEM_ISSUER_POSTAL_ADDRESS As Long = 16
Public Const ITEM_ISSUER_POST_OFFICE_BOX As Long = 17
Public Const ITEM_ISSUER_POSTAL_CODE As Long = 18
Public Const ITEM_ISSUER_TELEPHONE As Long = 19
Public Const ITEM_ISSUER_TELEX As Long = 20
Public Const ITEM_ISSUER_GENERATION_QUALIFIER As Long = 119

' Subject name attributes.
Public Const ITEM_SUBJECT_COUNTRY As Long = 23
Public Const ITEM_SUBJECT_ORGANIZATION As Long = 24
Public Const ITEM_SUBJECT_ORG_UNIT As Long = 25 ' the first value
Public Const ITEM_SUBJECT_STATE As Long = 26
Public Const ITEM_SUBJECT_COMMON_NAME As Long = 27
Public Const ITEM_SUBJECT_LOCALITY As Long = 28
Public Const ITEM_SUBJECT_TITLE As Long = 29
Public Const ITEM_SUBJECT_SURNAME As Long = 30
Public Const ITEM_SUBJECT_GIVEN_NAME As Long = 31
Public Const ITEM_SUBJECT_EMAIL As Long = 33
Public Const ITEM_SUBJECT_POSTAL_ADDRESS As Long = 34
Public Const ITEM_SUBJECT_POST_OFFICE_BOX As Long = 35
Public Const ITEM_SUBJECT_POSTAL_CODE As Long = 36
Public Const ITEM_SUBJECT_TELEPHONE As Long = 37
Public Const ITEM_SUBJECT_TELEX As Long = 38
Public Const ITEM_SUBJECT_SERIAL_NUMBER As Long = 88
Public Const ITEM_SUBJECT_DESCRIPTION As Long = 89
Public Const ITEM_SUBJECT_GENERATION_QUALIFIER As Long = 118
Public Const ITEM_SUBJECT_ORG_UNIT_LIST As Long = 220 ' the k-th value is item 220 + k

' Extension values.
Public Const ITEM_SAN_EMAIL As Long = 43
Public Const ITEM_CRL_DISTRIBUTION_POINT As Long = 45
Public Const ITEM_EXT_5315_5_1 As Long = 52
Public Const ITEM_EXT_5315_5_2 As Long = 53
Public Const ITEM_EXT_5315_5_3 As Long = 54
Public Const ITEM_EXT_5315_2_3 As Long = 55
Public Const ITEM_EXT_5315_2_4 As Long = 57
Public Const ITEM_SAN_DNS_NAMES As Long = 58 ' joined by ";"
Public Const ITEM_SAN_IP_ADDRESS As Long = 59
Public Const ITEM_EXT_5315_5_6 As Long = 60
Public Const ITEM_EXT_5315_5_8 As Long = 69
Public Const ITEM_EXT_5315_5_9 As Long = 70
Public Const ITEM_EXT_5315_5_11 As Long = 71
Public Const ITEM_EXT_5315_5_12 As Long = 72
Public Const ITEM_EXT_5315_2_1 As Long = 74
Public Const ITEM_OCSP_URL As Long = 77
Public Const ITEM_OCSP_URL_LAST As Long = 78
Public Const ITEM_CRL_DISTRIBUTION_POINT_LAST As Long = 79
Public Const ITEM_EXT_86_11_7_1 As Long = 81
Public Const ITEM_EXT_86_11_7_2 As Long = 82
Public Const ITEM_EXT_86_11_7_3 As Long = 83
Public Const ITEM_EXT_86_11_7_4 As Long = 84
Public Const ITEM_EXT_86_11_7_5 As Long = 85
Public Const ITEM_EXT_113731_9 As Long = 100
Public Const ITEM_EXT_113731_10 As Long = 101
Public Const ITEM_EXT_113731_11 As Long = 102
Public Const ITEM_EXT_113731_14 As Long = 103
Public Const ITEM_EXT_113731_15 As Long = 104
Public Const ITEM_EXT_113731_16 As Long = 105
Public Const ITEM_EXT_113731_17 As Long = 106
Public Const ITEM_EXT_113731_22 As Long = 107
Public Const ITEM_EXT_113731_23 As Long = 108
Public Const ITEM_EXT_113731_24 As Long = 109
Public Const ITEM_EXT_113731_25 As Long = 110
Public Const ITEM_EXT_113731_29 As Long = 111
Public Const ITEM_SAN_URI As Long = 112
Public Const ITEM_ISSUER_ALT_EMAIL As Long = 113
Public Const ITEM_ISSUER_ALT_URI As Long = 114
Public Const ITEM_EXT_86_11_7_9 As Long = 131
Public Const ITEM_EXT_86_11_7_11 As Long = 132
Public Const ITEM_EXT_10260_1 As Long = 141
Public Const ITEM_EXT_10260_2 As Long = 142
Public Const ITEM_EXT_10260_4 As Long = 143
Public Const ITEM_EXT_10260_3 As Long = 144
Public Const ITEM_EXT_10260_5 As Long = 145
Public Const ITEM_EXT_10260_1_DIGIT As Long = 230
Public Const ITEM_EXT_10260_1_VALUE As Long = 231

' Request result layouts.
Public Const REQUEST_TEXT_FIELD_SIZE As Long = 256
Public Const REQUEST_DNS_NAMES_SIZE As Long = 4096
Public Const REQUEST_PUBLIC_KEY_SIZE As Long = 1024
Public Const REQUEST_ORG_UNIT_SLOTS As Long = 10

' Sizes of the two request layouts, in octets.
Public Const REQUEST_ENTRY_SIZE As Long = 12
Public Const REQUEST_RECORD_SIZE As Long = 10248
Public Const REQUEST_LIST_MIN_ENTRIES As Long = 23
Public Const CERTPICK_ALGORITHM_SIZE As Long = 255
Public Const CERTPICK_MODULUS_SIZE As Long = 1024

' Exports.

' Returns the total size (header plus content) of the DER element at element.

' Encodes one element from a tag (low octet) and value octets.

' Base64 encoding and decoding of bare text (no armour, no line breaks).

' The modulus of the certificate's RSA public key, without its leading zero.

' Decodes a PEM-armoured PKCS#10 request into the fixed record.

' ---- Records ----------------------------------------------------------------

' One value of a decoded request (12 octets): item (0 ends the list), offset
' in the pool, length (no zero octet counted).
Public Type RequestEntry
    item As Long
    offset As Long
    length As Long
End Type

' The fixed record of RC_decodep10pemtxt (10,248 octets). Text fields end
' with a zero octet. organizationalUnits holds ten 256-octet slots.
Public Type RequestRecord
    publicKey(0 To 1023) As Byte
    publicKeyLength As Long
    country(0 To 255) As Byte
    organization(0 To 255) As Byte
    organizationalUnit(0 To 255) As Byte
    stateOrProvince(0 To 255) As Byte
    commonName(0 To 255) As Byte
    locality(0 To 255) As Byte
    emailAddress(0 To 255) As Byte
    otherNameValue(0 To 255) As Byte
    otherNameValueLength As Long
    dnsNames(0 To 4095) As Byte
    ipAddress(0 To 255) As Byte
    uri(0 To 255) As Byte
    organizationalUnits(0 To 2559) As Byte
End Type

' ---- The thirteen exports ---------------------------------------------------

#If VBA7 Then
Public Declare PtrSafe Function GetCertInfo Lib "certpick.dll" (ByVal certLength As Long, ByRef cert As Byte, ByVal selector As Long, ByRef outInteger As Long, ByRef inOutLength As Long, ByVal outBuffer As LongPtr) As Long
Public Declare PtrSafe Function CerExpand Lib "certpick.dll" (ByRef cert As Byte, ByRef body As Byte, ByRef bodyLength As Long, ByRef algorithm As Byte, ByRef algorithmLength As Long, ByRef signature As Byte, ByRef signatureLength As Long) As Long
Public Declare PtrSafe Function getcertlen Lib "certpick.dll" (ByRef element As Byte) As Long
Public Declare PtrSafe Function getTVL Lib "certpick.dll" (ByRef element As Byte, ByVal value As LongPtr, ByRef valueLength As Long, ByRef elementSize As Long) As Long
Public Declare PtrSafe Function encodeTVL Lib "certpick.dll" (ByVal tag As Long, ByRef value As Byte, ByVal valueLength As Long, ByRef output As Byte, ByRef inOutLength As Long) As Long
Public Declare PtrSafe Function DerToPem Lib "certpick.dll" (ByRef inputOctets As Byte, ByVal inputLength As Long, ByRef output As Byte, ByRef inOutLength As Long) As Long
Public Declare PtrSafe Function PemToDer Lib "certpick.dll" (ByVal inputText As String, ByVal inputLength As Long, ByRef output As Byte, ByRef inOutLength As Long) As Long
Public Declare PtrSafe Function EncodePEMBlock Lib "certpick.dll" (ByRef output As Byte, ByRef inOutLength As Long, ByRef inputOctets As Byte, ByVal inputLength As Long) As Long
Public Declare PtrSafe Function DecodePEMBlock Lib "certpick.dll" (ByRef output As Byte, ByRef inOutLength As Long, ByVal inputText As String, ByVal inputLength As Long) As Long
Public Declare PtrSafe Function GetUsrPubKey Lib "certpick.dll" (ByRef cert As Byte, ByRef outModulus As Byte, ByRef outModulusLength As Long) As Long
Public Declare PtrSafe Function GetPreCertVerified Lib "certpick.dll" (ByVal certLength As Long, ByRef cert As Byte, ByVal checkTime As LongPtr, ByRef outBodyLength As Long, ByRef outBody As Byte, ByRef outAlgorithmLength As Long, ByRef outAlgorithm As Byte, ByRef outSignatureLength As Long, ByRef outSignature As Byte) As Long
Public Declare PtrSafe Function RC_decodep10pemtxt Lib "certpick.dll" (ByVal text As String, ByVal textLength As Long, ByRef record As RequestRecord) As Long
Public Declare PtrSafe Function RC_decodep10pemtxtA Lib "certpick.dll" (ByVal text As String, ByVal textLength As Long, ByRef list As RequestEntry, ByRef pool As Byte, ByRef poolCapacity As Long) As Long
#Else
Public Declare Function GetCertInfo Lib "certpick.dll" (ByVal certLength As Long, ByRef cert As Byte, ByVal selector As Long, ByRef outInteger As Long, ByRef inOutLength As Long, ByVal outBuffer As Long) As Long
Public Declare Function CerExpand Lib "certpick.dll" (ByRef cert As Byte, ByRef body As Byte, ByRef bodyLength As Long, ByRef algorithm As Byte, ByRef algorithmLength As Long, ByRef signature As Byte, ByRef signatureLength As Long) As Long
Public Declare Function getcertlen Lib "certpick.dll" (ByRef element As Byte) As Long
Public Declare Function getTVL Lib "certpick.dll" (ByRef element As Byte, ByVal value As Long, ByRef valueLength As Long, ByRef elementSize As Long) As Long
Public Declare Function encodeTVL Lib "certpick.dll" (ByVal tag As Long, ByRef value As Byte, ByVal valueLength As Long, ByRef output As Byte, ByRef inOutLength As Long) As Long
Public Declare Function DerToPem Lib "certpick.dll" (ByRef inputOctets As Byte, ByVal inputLength As Long, ByRef output As Byte, ByRef inOutLength As Long) As Long
Public Declare Function PemToDer Lib "certpick.dll" (ByVal inputText As String, ByVal inputLength As Long, ByRef output As Byte, ByRef inOutLength As Long) As Long
Public Declare Function EncodePEMBlock Lib "certpick.dll" (ByRef output As Byte, ByRef inOutLength As Long, ByRef inputOctets As Byte, ByVal inputLength As Long) As Long
Public Declare Function DecodePEMBlock Lib "certpick.dll" (ByRef output As Byte, ByRef inOutLength As Long, ByVal inputText As String, ByVal inputLength As Long) As Long
Public Declare Function GetUsrPubKey Lib "certpick.dll" (ByRef cert As Byte, ByRef outModulus As Byte, ByRef outModulusLength As Long) As Long
Public Declare Function GetPreCertVerified Lib "certpick.dll" (ByVal certLength As Long, ByRef cert As Byte, ByVal checkTime As Long, ByRef outBodyLength As Long, ByRef outBody As Byte, ByRef outAlgorithmLength As Long, ByRef outAlgorithm As Byte, ByRef outSignatureLength As Long, ByRef outSignature As Byte) As Long
Public Declare Function RC_decodep10pemtxt Lib "certpick.dll" (ByVal text As String, ByVal textLength As Long, ByRef record As RequestRecord) As Long
Public Declare Function RC_decodep10pemtxtA Lib "certpick.dll" (ByVal text As String, ByVal textLength As Long, ByRef list As RequestEntry, ByRef pool As Byte, ByRef poolCapacity As Long) As Long
#End If

' ---- A safe query -------------------------------------------------------------

' CertItem passes GetCertInfo the array's own length, so the library reads
' nothing outside the array. GetUsrPubKey and CerExpand take no input
' length: call them only with an array that holds the whole element its
' first header states (getcertlen, read from a copy with six zero octets
' after the input; a four-octet length of 2^31 or more wraps it), and never
' on the indefinite form (second octet &H80).
'
' The octets of one certificate item (no zero octet), or an error raised
' with the result code as its number. The buffer grows on "too small"; a
' length of 0 is confirmed with one octet more, since a value that exactly
' fills the buffer reports 0.
Public Function CertItem(cert() As Byte, ByVal selector As Long) As Byte()
    Dim capacity As Long, limit As Long, length As Long, answer As Long, r As Long
    Dim buffer() As Byte, confirming As Boolean
    limit = 4 * (UBound(cert) - LBound(cert) + 1) + 64
    capacity = 256
    Do
        ReDim buffer(0 To capacity - 1)
        length = capacity
        r = GetCertInfo(UBound(cert) - LBound(cert) + 1, cert(LBound(cert)), selector, answer, _
                        length, VarPtr(buffer(0)))
        If r = CERTPICK_OK Then
            If length <> 0 Or confirming Then
                If length = 0 Then
                    CertItem = vbNullString
                Else
                    ReDim Preserve buffer(0 To length - 1)
                    CertItem = buffer
                End If
                Exit Function
            End If
            confirming = True
            capacity = capacity + 1
        ElseIf (r = 2 Or r = 130 Or r = 146) And capacity < limit Then
            capacity = capacity * 2
            If capacity > limit Then capacity = limit
        Else
            Err.Raise vbObjectError + r, "certpick", "GetCertInfo failed with " & r & " (" & CertpickStage(r) & ")"
        End If
    Loop
End Function

' The stage a result code names.
Public Function CertpickStage(ByVal code As Long) As String
    If code >= CERTPICK_STAGE_BMP_TO_UTF8 Then
        CertpickStage = "BMPString to UTF-8 conversion"
    ElseIf code >= CERTPICK_STAGE_UTF8_TO_ANSI Then
        CertpickStage = "UTF-8 to ANSI conversion"
    ElseIf code >= CERTPICK_STAGE_REQUEST Then
        CertpickStage = "request envelope"
    ElseIf code >= CERTPICK_STAGE_ENVELOPE Then
        CertpickStage = "certificate envelope"
    ElseIf code >= CERTPICK_STAGE_NAME Then
        CertpickStage = "distinguished name"
    ElseIf code >= CERTPICK_STAGE_EXTENSIONS Then
        CertpickStage = "extensions"
    Else
        CertpickStage = "call"
    End If
End Function

' Example: the subject's common name of a DER certificate file, in the ANSI
' code page.
Public Function SubjectCommonName(ByVal path As String) As String
    Dim cert() As Byte, f As Integer
    f = FreeFile
    Open path For Binary Access Read As #f
    ReDim cert(0 To LOF(f) - 1)
    Get #f, , cert
    Close #f
    SubjectCommonName = StrConv(CertItem(cert, ITEM_SUBJECT_COMMON_NAME), vbUnicode)
End Function
