//! webpki's parse of one end-entity certificate, for the benchmarks: the
//! certificate is parsed (envelope, body, names and extensions located,
//! the extensions it knows read) and dropped. Returns 0 when it parses,
//! 1 otherwise.
use std::convert::TryFrom;

#[no_mangle]
pub extern "C" fn webpki_shim_parse(der: *const u8, length: usize) -> i32 {
    if der.is_null() {
        return 1;
    }
    let input = unsafe { std::slice::from_raw_parts(der, length) };
    match webpki::EndEntityCert::try_from(input) {
        Ok(_) => 0,
        Err(_) => 1,
    }
}
