/*
 * Reads and writes a single-file archive of named entries. Each archive starts with a magic word,
 * and the aligned kind adds an alignment word and a second word. The entry table follows, where
 * each entry is a name length, the name, a flags byte, the length, for zlib entries the compressed
 * length, and then the data, with each field padded to the alignment. A name length above
 * ArchiveMaxNameLength ends the table. For reading, OpenForReading checks the header and then
 * fills the entry list either from the installed index format (LoadIndex) or by walking the table
 * (ScanEntries); ReadRaw and Inflate then fetch data. For writing, OpenForWriting writes the
 * header, AddFile appends entries, and Close writes the end marker.
 */
#include "io/archive.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/log.h"
#include "io/file_road.h"

namespace {

// One index format shared by every archive; it is only read or replaced under the file system
// mutex and is not deleted here.
zArchiveIndexFormat* g_indexFormat = nullptr;

// zlib's deflate expands by at most 1032:1; anything beyond cannot inflate to L.
constexpr u64 MaxInflateRatio = 1032;
// Added to the ratio bound so that very short compressed streams, such as an empty file's, still
// pass CheckEntry.
constexpr u64 InflateSlack = 64;

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

// The format is stored as given; whoever installs it keeps it alive while archives may load or
// save indexes.
void SetArchiveIndexFormat(zArchiveIndexFormat* format) {
    zScopedLock lock(GetFileSystemMutex());
    g_indexFormat = format;
}

zArchiveIndexFormat* GetArchiveIndexFormat() {
    zScopedLock lock(GetFileSystemMutex());
    return g_indexFormat;
}

zArchive::zArchive()
    : m_verbose(false), m_namesComplete(true), m_ownHandle(ByteOrderLittleEndian), m_stream(&m_ownHandle), m_alignedHeader(false),
      m_alignment(0), m_secondHeaderWord(0), m_writing(false), m_archiveSize(0) {}

zArchive::~zArchive() {
    Close();
}

void zArchive::ClearEntries() {
    m_entries.Clear();
    m_names.Clear();
    m_namesComplete = true;
}

// The name table only speeds up lookups. When it cannot grow, it stays incomplete until
// ClearEntries or RebuildNames, and FindEntry then falls back to walking the list.
zList<zArchiveEntry>::Node* zArchive::AppendEntry(zArchiveEntry&& entry) {
    zList<zArchiveEntry>::Node* node = m_entries.Add(std::move(entry));
    if (node && m_namesComplete && !m_names.Add(&node->value)) {
        GetLog() << "[*] No memory for the name table of archive '" << OrEmpty(m_path)
                 << "', entries are looked up one by one.\n";
        m_namesComplete = false;
    }
    return node;
}

// Stops adding at the first failure, which leaves m_namesComplete false so that lookups go through
// the list.
void zArchive::RebuildNames() {
    m_names.Clear();
    m_namesComplete = true;
    for (zList<zArchiveEntry>::Node* node = m_entries.GetHead(); node && m_namesComplete; node = node->next) {
        m_namesComplete = m_names.Add(&node->value);
    }
}

// Uses the name table when every entry is in it, otherwise a linear scan with the same matching
// rule, so both paths return the same entry.
zArchiveEntry* zArchive::FindEntry(const char* name, zArchiveNameMatch match) const {
    if (!name) return nullptr;
    // A name of length 0 is read back as a string without buffer, which both
    // paths take as "".
    if (m_namesComplete) return m_names.Find(name, match);
    for (zList<zArchiveEntry>::Node* node = m_entries.GetHead(); node; node = node->next) {
        if (zArchiveNameTable::Matches(node->value, name, match)) return &node->value;
    }
    return nullptr;
}

// ---- reading ----

u64 zArchive::Pad(u64 position) const {
    // Rounds up to the next multiple of the alignment; with alignment 8, position 13 becomes 16
    // and 16 stays 16. An alignment of 0 means no padding.
    if (m_alignment == 0 || position % m_alignment == 0) return position;
    return position + (m_alignment - position % m_alignment);
}

bool zArchive::ReadAt(u64 position, void* buffer, u32 count) {
    // The stream seeks with an i32, so positions past 0x7FFFFFFF are refused, as is any read that
    // would end past the archive size.
    if (position + count > m_archiveSize || position > 0x7FFFFFFF) return false;
    if (m_stream->Tell() != position && !m_stream->Seek(i32(position), SeekFromStart)) return false;
    return m_stream->Read(buffer, count) == count;
}

// Little-endian; position advances only when all four bytes were read.
bool zArchive::ReadU32At(u64& position, u32& value) {
    u8 bytes[4];
    if (!ReadAt(position, bytes, 4)) return false;
    value = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    position += 4;
    return true;
}

// Close runs first, so a reused archive drops its old entries and handle. A user stream is rewound
// and used in place of the own handle, and is not closed by Close.
bool zArchive::OpenForReading(const char* path, const char* indexPath, zIOHandle* userStream) {
    zScopedLock lock(GetFileSystemMutex());
    Close();
    if (userStream) {
        if (!userStream->IsOpen()) {
            GetLog() << "[!] Cannot open archive for reading, user stream is not open.\n";
            return false;
        }
        userStream->Rewind();
        m_stream = userStream;
    } else {
        if (!path) {
            GetLog() << "[!] No archive to open.\n";
            return false;
        }
        if (!m_ownHandle.Open(path, true, false, false)) {
            GetLog() << "[!] Failed to open archive '" << path << "'.\n";
            return false;
        }
        m_stream = &m_ownHandle;
    }
    // The archive size is taken once here and bounds every later read and entry check.
    m_path.Set(path);
    m_archiveSize = m_stream->GetSize();
    if (!ReadHeader()) {
        Close();
        return false;
    }

    // A failing index only falls through to a scan; the log names the fallback.
    if (indexPath) {
        if (LoadIndex(indexPath)) {
            if (m_verbose) {
                for (zList<zArchiveEntry>::Node* node = m_entries.GetHead(); node; node = node->next) {
                    LogEntry(node->value);
                }
            }
            return true;
        }
        GetLog() << "[*] Archive index '" << indexPath << "' cannot be used, scanning '" << OrEmpty(path)
                 << "' instead.\n";
    }
    if (m_verbose) GetLog() << "No index provided, please wait while scanning archive...\n";
    ScanEntries();
    if (m_verbose) GetLog() << "Done, index table built.\n\n";
    return true;
}

// The resets matter because Pad reads m_alignment: a plain archive must not keep the alignment of
// a previously read aligned one.
bool zArchive::ReadHeader() {
    // Fresh state: the alignment field stands at offset 4 whatever came before.
    m_alignment = 0;
    m_secondHeaderWord = 0;
    m_alignedHeader = false;
    u64 position = 0;
    u32 magic = 0;
    if (!ReadU32At(position, magic) || (magic != ArchiveMagicZARC && magic != ArchiveMagicZARD)) {
        GetLog() << "[!] Invalid archive type '" << OrEmpty(m_path) << "'.\n";
        return false;
    }
    // Aligned layout, for example with alignment 16: the magic at 0, the alignment at 4, padding
    // to 16, and the second word at 16; the table then starts at 20 and is padded again before
    // each field.
    if (magic == ArchiveMagicZARD) {
        u32 alignment = 0;
        u32 secondWord = 0;
        bool read = ReadU32At(position, alignment);
        if (read) {
            m_alignment = alignment;
            position = Pad(position);
            read = ReadU32At(position, secondWord);
        }
        if (!read) {
            GetLog() << "[!] Truncated archive header in '" << OrEmpty(m_path) << "'.\n";
            // Cleared again so that a truncated header leaves no partial alignment behind.
            m_alignment = 0;
            return false;
        }
        m_secondHeaderWord = secondWord;
        m_alignedHeader = true;
    }
    // The entries start right after the header.
    m_stream->Seek(i32(position), SeekFromStart);
    return true;
}

void zArchive::LogEntry(const zArchiveEntry& entry) const {
    GetLog() << "New entry: '" << entry.name << "'\n";
    GetLog() << "[method = " << u32(entry.method) << ", len = " << entry.length
             << ", clen = " << entry.storedLength << ", offset = " << entry.offset << "].\n";
}

// Shared by ScanEntries, LoadIndex and Inflate. It rejects unknown methods, data reaching past the
// archive end, and zlib lengths above the expansion bound; for example, 10 stored bytes allow at
// most 1032 * 10 + 64 = 10384 bytes.
bool zArchive::CheckEntry(const zArchiveEntry& entry) const {
    if (entry.method != ArchiveMethodRaw && entry.method != ArchiveMethodZlib) {
        GetLog() << "[!] Archive entry '" << entry.name << "' has an unknown method " << u32(entry.method)
                 << ".\n";
        return false;
    }
    if (u64(entry.offset) + entry.GetStoredSize() > m_archiveSize) {
        GetLog() << "[!] Archive entry '" << entry.name << "' lies outside archive '" << OrEmpty(m_path)
                 << "'.\n";
        return false;
    }
    if (entry.method == ArchiveMethodZlib &&
        u64(entry.length) > MaxInflateRatio * entry.storedLength + InflateSlack) {
        GetLog() << "[!] Archive entry '" << entry.name << "' claims " << entry.length << " bytes from "
                 << entry.storedLength << " compressed bytes.\n";
        return false;
    }
    return true;
}

// Starts where ReadHeader left the stream and mirrors AddFile's layout: pad, name length, pad,
// name, pad, flags, pad, length, and for zlib a padded compressed length, then padded data.
void zArchive::ScanEntries() {
    u64 position = m_stream->Tell();
    while (position < m_archiveSize) {
        position = Pad(position);
        if (position >= m_archiveSize) break; // trailing padding
        u32 nameLength = 0;
        if (!ReadU32At(position, nameLength)) {
            GetLog() << "[!] Truncated entry table in archive '" << OrEmpty(m_path) << "'.\n";
            return;
        }
        // Any length above the name limit is taken as the end marker, which is how Close's marker
        // is recognised.
        if (nameLength > ArchiveMaxNameLength) return; // the end marker

        char name[ArchiveMaxNameLength + 1];
        u8 flags = 0;
        u32 length = 0;
        u32 storedLength = 0;
        position = Pad(position); // the writer pads before the name too
        bool read = ReadAt(position, name, nameLength);
        position += nameLength;
        // On a failed name read the buffer is terminated at 0, and the truncation check below then
        // ends the scan.
        name[read ? nameLength : 0] = 0;
        if (read) {
            position = Pad(position);
            read = ReadAt(position, &flags, 1);
            position += 1;
        }
        if (read) {
            position = Pad(position);
            read = ReadU32At(position, length);
        }
        // Raw entries have no stored-length field, so their stored length is the plain length.
        if (read && (flags & 1)) {
            position = Pad(position);
            read = ReadU32At(position, storedLength);
        } else {
            storedLength = length;
        }
        if (!read) {
            GetLog() << "[!] Truncated entry table in archive '" << OrEmpty(m_path) << "'.\n";
            return;
        }
        position = Pad(position);

        zArchiveEntry candidate;
        candidate.name.SetRange(name, name + nameLength);
        candidate.method = (flags & 1) ? ArchiveMethodZlib : ArchiveMethodRaw;
        candidate.length = length;
        candidate.storedLength = storedLength;
        // Offsets are kept as u32, hence the check against 0xFFFFFFFF below before the entry is
        // trusted.
        candidate.offset = u32(position);
        if (position > 0xFFFFFFFFu || u64(position) + candidate.GetStoredSize() > m_archiveSize) {
            GetLog() << "[!] Archive entry '" << candidate.name << "' lies outside archive '"
                     << OrEmpty(m_path) << "'.\n";
            // Without a valid data size the next entry's position cannot be computed, so the scan
            // stops rather than reading garbage as headers.
            return; // where the next entry starts is unknown
        }
        position += candidate.GetStoredSize();
        // The position has already moved past the data, so a rejected entry is skipped and
        // scanning goes on with the next one.
        if (!CheckEntry(candidate)) continue;

        zList<zArchiveEntry>::Node* node = AppendEntry(std::move(candidate));
        if (!node) {
            GetLog() << "[!] Could not allocate new index entry.\n";
            continue;
        }
        if (m_verbose) LogEntry(node->value);
    }
}

// The list is cleared first, so a failed load leaves no entries behind for the scan that
// OpenForReading runs next.
bool zArchive::LoadIndex(const char* indexPath) {
    zScopedLock lock(GetFileSystemMutex());
    ClearEntries();
    GetLog() << "[|] Loading archive index '" << OrEmpty(indexPath) << "'...\n";
    if (!g_indexFormat) {
        GetLog() << "[!] No archive index format installed.\n";
        return false;
    }
    zList<zArchiveEntry> loaded;
    bool ok = g_indexFormat->Load(indexPath, loaded);
    // Nothing is appended when Load failed. Entries are checked only when an archive is open for
    // reading; with no archive, or while writing, they are taken as loaded.
    for (zList<zArchiveEntry>::Node* node = loaded.GetHead(); ok && node; node = node->next) {
        // Entries are checked against the archive they will be read from.
        if (!IsOpen() || m_writing || CheckEntry(node->value)) AppendEntry(std::move(node->value));
    }
    if (!ok) return false;
    GetLog() << "[|] Done, found " << m_entries.GetCount() << " entries.\n";
    return true;
}

bool zArchive::SaveIndex(const char* indexPath) {
    zScopedLock lock(GetFileSystemMutex());
    if (!g_indexFormat) {
        GetLog() << "[!] No archive index format installed.\n";
        return false;
    }
    return g_indexFormat->Save(indexPath, m_entries);
}

// Reads from the raw bytes of an entry and clamps the count to what remains; for length 100,
// position 90 and count 20 it reads 10. Returns 0 past the end, while writing, or on a failed
// seek.
u32 zArchive::ReadRaw(const zArchiveEntry& entry, u32 position, void* buffer, u32 count) {
    zScopedLock lock(GetFileSystemMutex());
    if (!buffer || m_writing || !IsOpen() || position >= entry.length) return 0;
    if (u64(entry.offset) + entry.length > m_archiveSize) return 0;
    u32 available = entry.length - position;
    u32 wanted = count < available ? count : available;
    u64 start = u64(entry.offset) + position;
    if (start > 0x7FFFFFFF || !m_stream->Seek(i32(start), SeekFromStart)) return 0;
    return m_stream->Read(buffer, wanted);
}

// Returns a malloc'd buffer of exactly entry.length bytes (at least one byte for an empty entry)
// that the caller frees with std::free, or null on any failure.
u8* zArchive::Inflate(const zArchiveEntry& entry) {
    zScopedLock lock(GetFileSystemMutex());
    if (!IsOpen() || !CheckEntry(entry)) return nullptr;
    u8* source = static_cast<u8*>(std::malloc(size_t(entry.storedLength) + 16));
    if (!source) {
        GetLog() << "[!] Failed to allocated compressed memory support.\n";
        return nullptr;
    }
    if (!ReadAt(entry.offset, source, entry.storedLength)) {
        GetLog() << "[!] Failed to load compressed source.\n";
        std::free(source);
        return nullptr;
    }
    u8* buffer = static_cast<u8*>(std::malloc(entry.length ? entry.length : 1));
    if (!buffer) {
        GetLog() << "[!] Failed to allocate stream buffer (size = " << entry.length << ").\n";
        std::free(source);
        return nullptr;
    }
    uLongf inflatedLength = entry.length;
    int result = uncompress(buffer, &inflatedLength, source, entry.storedLength);
    std::free(source);
    // A stream that inflates to a length other than the entry's recorded one is refused, even when
    // zlib reports success.
    if (result != Z_OK || inflatedLength != entry.length) {
        GetLog() << "[!] Failed to inflate '" << entry.name << "' from archive '" << OrEmpty(m_path)
                 << "'.\n";
        GetLog() << "[!] Failed to allocate stream buffer (size = " << entry.length << ").\n";
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

// ---- writing ----

bool zArchive::WriteBytes(const void* data, u32 count) {
    // A zero count writes nothing and succeeds, so empty names and files need no special case.
    return count == 0 || m_stream->Write(data, count) == count;
}

// Writes zeros up to the next alignment boundary in chunks of at most 256 bytes; with alignment 16
// and the stream at 21, it writes 11 zeros.
bool zArchive::WritePad() {
    if (m_alignment == 0) return true;
    u32 remainder = m_stream->Tell() % m_alignment;
    if (remainder == 0) return true;
    static const u8 zeros[256] = {};
    for (u32 left = m_alignment - remainder; left > 0;) {
        u32 chunk = left < sizeof(zeros) ? left : u32(sizeof(zeros));
        if (!WriteBytes(zeros, chunk)) return false;
        left -= chunk;
    }
    return true;
}

bool zArchive::WritePaddedU32(u32 value) {
    u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    return WritePad() && WriteBytes(bytes, 4);
}

bool zArchive::WritePaddedU8(u8 value) {
    return WritePad() && WriteBytes(&value, 1);
}

// The alignment written is whatever m_alignment holds at this point; Close does not reset it.
bool zArchive::OpenForWriting(const char* path, zIOHandle* userStream) {
    zScopedLock lock(GetFileSystemMutex());
    Close();
    if (userStream) {
        if (!userStream->IsOpen()) {
            GetLog() << "[!] Cannot open archive for writing, user stream is not open.\n";
            return false;
        }
        m_stream = userStream;
    } else {
        if (!path || !m_ownHandle.Open(path, false, true, false)) {
            GetLog() << "[!] Failed to open '" << OrEmpty(path) << "' as output archive.\n";
            return false;
        }
        m_stream = &m_ownHandle;
    }
    m_path.Set(path);
    // The alignment field stands right after the magic word.
    u8 header[8] = {u8(ArchiveMagicZARD),       u8(ArchiveMagicZARD >> 8), u8(ArchiveMagicZARD >> 16),
                    u8(ArchiveMagicZARD >> 24), u8(m_alignment),           u8(m_alignment >> 8),
                    u8(m_alignment >> 16),      u8(m_alignment >> 24)};
    // The eight header bytes are followed by the padded second word, which lands where ReadHeader
    // looks for it after Pad.
    if (!WriteBytes(header, 8) || !WritePaddedU32(m_secondHeaderWord)) {
        GetLog() << "[!] Failed to write the header of archive '" << OrEmpty(path) << "'.\n";
        // The own handle is abandoned even when a user stream failed, and m_stream is pointed back
        // at it so that Close does not touch the user stream's state.
        m_ownHandle.Abandon();
        m_stream = &m_ownHandle;
        return false;
    }
    m_alignedHeader = true;
    m_writing = true;
    return true;
}

bool zArchive::AddFile(const char* name, const void* data, u32 size, i32 level) {
    zScopedLock lock(GetFileSystemMutex());
    if (!m_writing) {
        GetLog() << "[!] Cannot write '" << OrEmpty(name) << "' (r/w mode error).\n";
        return false;
    }
    if (!name || (size && !data)) {
        GetLog() << "[!] Invalid argument.\n";
        return false;
    }
    // Duplicate names are refused, so FindEntry never has two candidates.
    if (FindEntry(name)) {
        GetLog() << "[!] An entry with alias '" << name << "' already exists.\n";
        return false;
    }
    u32 nameLength = u32(std::strlen(name));
    if (nameLength > ArchiveMaxNameLength) {
        GetLog() << "[!] Entry name '" << name << "' is longer than " << ArchiveMaxNameLength << " bytes.\n";
        return false;
    }
    zArchiveEntry added;
    added.name.Set(name);
    // The entry is listed before its bytes are written and is filled in as each layout is chosen;
    // a write failure takes it off the list again.
    zList<zArchiveEntry>::Node* node = AppendEntry(std::move(added));
    if (!node) {
        GetLog() << "[!] Failed to allocate new index entry.\n";
        return false;
    }
    zArchiveEntry* entry = &node->value;
    // Kept so that a failed write can seek back and let the next entry overwrite the partial one.
    u32 start = m_stream->Tell();
    bool written = WritePaddedU32(nameLength) && WritePad() && WriteBytes(name, nameLength);
    if (m_verbose) GetLog() << "[H] Adding '" << name << "' to archive...\n";

    bool compressed = false;
    // A negative level stores raw. Otherwise a failed allocation or compression falls back to raw
    // below, since compressed stays false.
    if (written && level >= 0) {
        // Capacity is at least zlib's compressBound, so compress2 does not fail for lack of room.
        uLong capacity = uLong(size) + size / 1000 + 13;
        if (capacity < compressBound(size)) capacity = compressBound(size);
        u8* packed = static_cast<u8*>(std::malloc(capacity));
        uLongf packedLength = capacity;
        if (packed &&
            compress2(packed, &packedLength, static_cast<const Bytef*>(data), size, level) == Z_OK) {
            compressed = true;
            entry->method = ArchiveMethodZlib;
            entry->length = size;
            entry->storedLength = u32(packedLength);
            written = WritePaddedU8(ArchiveMethodZlib) && WritePaddedU32(size) &&
                      WritePaddedU32(u32(packedLength)) && WritePad();
            // The offset is taken after the final pad, so it points at the first data byte, as
            // ScanEntries computes it.
            entry->offset = m_stream->Tell();
            written = written && WriteBytes(packed, u32(packedLength));
            if (written && m_verbose) {
                // An empty file has nothing to shrink.
                u64 percent = size ? u64(packedLength) * 100 / size : 100;
                GetLog() << "Was " << size / 1000 << " KB, is now " << u32(packedLength / 1000) << " KB ("
                         << percent << "%).\n";
            }
        } else if (m_verbose) {
            GetLog() << "No compression achieved for '" << name << "', adding uncompressed.\n";
        }
        std::free(packed);
    }
    if (written && !compressed) {
        entry->method = ArchiveMethodRaw;
        entry->length = size;
        entry->storedLength = 0;
        written = WritePaddedU8(ArchiveMethodRaw) && WritePaddedU32(size) && WritePad();
        entry->offset = m_stream->Tell();
        written = written && WriteBytes(data, size);
    }
    if (!written) {
        GetLog() << "[!] Failed to write '" << name << "' to archive '" << OrEmpty(m_path) << "'.\n";
        // Taking a node from the list leaves the name table holding a stale pointer, so the table
        // is rebuilt from the remaining entries.
        m_entries.Take(node);
        RebuildNames();
        // The next entry overwrites the partial one.
        m_stream->Seek(i32(start), SeekFromStart);
        return false;
    }
    return true;
}

bool zArchive::AddFileFromRoad(const char* source, const char* alias, i32 level) {
    zScopedLock lock(GetFileSystemMutex());
    void* buffer = nullptr;
    u32 size = 0;
    // The loaded buffer is freed here whether or not AddFile succeeds.
    if (!FileSystemLoadFile(source, buffer, size)) return false;
    bool added = AddFile(alias ? alias : source, buffer, size, level);
    std::free(buffer);
    return added;
}

// While writing, the end marker goes out padded, followed by 0xFF fill; if either fails, the own
// file is abandoned. Every mode then closes the own handle, drops the entries and returns to the
// own handle and read mode.
void zArchive::Close() {
    zScopedLock lock(GetFileSystemMutex());
    if (m_writing) {
        bool written = WritePaddedU32(ArchiveEndMarker);
        if (written && m_alignment) {
            // The fill is computed from the position after the marker; with alignment 16 and the
            // stream at 20, it writes 12 bytes of 0xFF.
            u32 count = m_alignment - m_stream->Tell() % m_alignment;
            u8 fill[256];
            std::memset(fill, 0xFF, sizeof(fill));
            for (u32 left = count; left > 0 && written;) {
                u32 chunk = left < sizeof(fill) ? left : u32(sizeof(fill));
                written = WriteBytes(fill, chunk);
                left -= chunk;
            }
        }
        if (!written) GetLog() << "[!] Failed to write the end of archive '" << OrEmpty(m_path) << "'.\n";
        // An archive file the end of which is missing never replaces the old one.
        if (!written) m_ownHandle.Abandon();
    }
    m_ownHandle.Close();
    ClearEntries();
    if (m_writing) GetLog() << "Archive complete, closing.\n";
    m_stream = &m_ownHandle;
    m_writing = false;
    m_archiveSize = 0;
}
