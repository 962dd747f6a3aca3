#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace capture {

// Checks of a file's bytes before libbiosig sees them; each gives the reason a file is
// refused (to follow "Record 'PATH' ", e.g. "is shorter than its own length field: 300 of
// 7696 bytes"), or nothing when the file passes. A file of another format passes.

// Whether the file starts with a sound format's magic number (RIFF, RIFX, RF64, fLaC,
// OggS, FORM, ".snd", "dns.", ...): one libsndfile refused is damaged, not a record.
bool looksLikeSoundFile(const std::string& path);
bool hasSoundMagic(std::string_view start);

// SCP-ECG: the record's CRC-CCITT (its first 2 bytes, over the rest), its length field
// (bytes 2-5) against the size, and each section named in section 0: within the file, its
// own length field and CRC.
std::optional<std::string> checkScpEcg(std::string_view bytes);

// GDF: the header's length (256 bytes for the fixed part and each signal) and the data
// records (their count times their size, from each signal's samples and type) within the
// file. A count of -1 ("unknown") is allowed when one record fits in the file.
std::optional<std::string> checkGdf(std::string_view bytes);

// Whether the bytes are an SCP-ECG record (by its section 0's identification) or a GDF file.
bool looksLikeScpEcg(std::string_view bytes);
bool looksLikeGdf(std::string_view bytes);

// CRC-CCITT as SCP-ECG takes it: polynomial 0x1021, from 0xffff.
unsigned crcCcitt(std::string_view bytes);

} // namespace capture
