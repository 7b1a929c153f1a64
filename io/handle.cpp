/*
 * Implements zIOHandle as a thin front over one file system record. Open or OpenOn asks a file
 * system for a record under the file-system mutex. Adopt keeps the record with its file system and
 * marks the handle as its owner, and each read, write, seek or tell is then forwarded with that
 * record. Close and Abandon give the record back under the mutex, and Forget lets the file system
 * drop it from its own side. Typed values pass through a four-byte buffer whose bytes are swapped
 * when the handle's byte order differs from the host's.
 */
#include "io/handle.h"

#include <cstring>

#include "core/log.h"
#include "core/zstring.h"
#include "io/file_road.h"
#include "io/filesystem.h"

zIOHandle::zIOHandle(u32 byteOrder)
    : m_byteOrder(byteOrder), m_isOpen(false), m_failed(false), m_fs(nullptr), m_record(nullptr) {}

zIOHandle::~zIOHandle() {
    Abandon();
}

// Any earlier record is closed first, so reopening never keeps the old file, and the failure flag
// starts clear for the new one.
bool zIOHandle::Open(const char* path, bool read, bool write, bool append) {
    Close();
    m_failed = false;
    zScopedLock lock(GetFileSystemMutex());
    zIOBaseFS* fs = nullptr;
    zIORecord* record = FileSystemOpen(path, &fs, read, write, append);
    return Adopt(fs, record);
}

bool zIOHandle::OpenOn(zIOBaseFS* fs, const char* path, bool read, bool write, bool append) {
    Close();
    m_failed = false;
    if (!fs) return false;
    zScopedLock lock(GetFileSystemMutex());
    return Adopt(fs, fs->Open(path, read, write, append));
}

// A null record leaves the handle closed with no file system; otherwise the record's owner is set
// to this handle, so its file system can reach it through Forget.
bool zIOHandle::Adopt(zIOBaseFS* fs, zIORecord* record) {
    m_record = record;
    m_fs = record ? fs : nullptr;
    m_isOpen = record != nullptr;
    if (record) record->owner = this;
    return m_isOpen;
}

// Only the record this handle holds is dropped; a call for any other record is ignored.
void zIOHandle::Forget(const zIORecord* record) {
    if (record != m_record) return;
    m_record = nullptr;
    m_fs = nullptr;
    m_isOpen = false;
}

bool zIOHandle::Close() {
    zScopedLock lock(GetFileSystemMutex());
    if (!m_record) {
        m_isOpen = false;
        return true;
    }
    zIORecord* record = m_record;
    record->owner = nullptr;
    bool closed = m_fs->Close(record);
    if (!closed) GetLog() << "[!] File system failed to close handle.\n";
    // The record is dropped even when the file system reports a failure, so the handle ends closed
    // either way.
    m_record = nullptr;
    m_isOpen = false;
    return closed;
}

void zIOHandle::Abandon() {
    zScopedLock lock(GetFileSystemMutex());
    if (m_record) m_fs->Abandon(m_record);
    m_record = nullptr;
    m_isOpen = false;
}

u32 zIOHandle::Read(void* buffer, u32 count) {
    if (!m_record || !buffer) return 0;
    return m_fs->Read(m_record, buffer, count);
}

u32 zIOHandle::Write(const void* buffer, u32 count) {
    if (!m_record || !buffer) return 0;
    return m_fs->Write(m_record, buffer, count);
}

u32 zIOHandle::GetSize() {
    return m_record ? m_fs->GetSize(m_record) : 0;
}

u32 zIOHandle::Tell() {
    return m_record ? m_fs->Tell(m_record) : 0;
}

u32 zIOHandle::Rewind() {
    return m_record ? m_fs->Rewind(m_record) : 0;
}

bool zIOHandle::Seek(i32 offset, u32 origin) {
    return m_record && m_fs->Seek(m_record, offset, origin);
}

// Every caller passes a size of 1, 2 or 4, which fits the buffer. On a short read the destination
// is zeroed, so the value forms return 0, not stack contents: ReadU16 with one byte left yields 0
// and sets HasFailed.
bool zIOHandle::ReadValue(void* value, u32 size) {
    u8 bytes[4] = {0, 0, 0, 0};
    if (Read(bytes, size) != size) {
        std::memset(value, 0, size);
        m_failed = true;
        return false;
    }
    // Single bytes need no swap; wider values are reversed only when the data's order and the
    // host's differ.
    if (size > 1 && m_byteOrder != GetHostEndianness()) SwapEndian(size, bytes);
    std::memcpy(value, bytes, size);
    return true;
}

bool zIOHandle::WriteValue(const void* value, u32 size) {
    u8 bytes[4];
    std::memcpy(bytes, value, size);
    if (size > 1 && m_byteOrder != GetHostEndianness()) SwapEndian(size, bytes);
    return Write(bytes, size) == size;
}

bool zIOHandle::ReadU8(u8& value) {
    return ReadValue(&value, 1);
}
bool zIOHandle::ReadU16(u16& value) {
    return ReadValue(&value, 2);
}
bool zIOHandle::ReadU32(u32& value) {
    return ReadValue(&value, 4);
}
bool zIOHandle::ReadFloat(f32& value) {
    return ReadValue(&value, 4);
}

u8 zIOHandle::ReadU8() {
    u8 value;
    ReadU8(value);
    return value;
}

u16 zIOHandle::ReadU16() {
    u16 value;
    ReadU16(value);
    return value;
}

u32 zIOHandle::ReadU32() {
    u32 value;
    ReadU32(value);
    return value;
}

f32 zIOHandle::ReadFloat() {
    f32 value;
    ReadFloat(value);
    return value;
}

bool zIOHandle::WriteU8(u8 value) {
    return WriteValue(&value, 1);
}
bool zIOHandle::WriteU16(u16 value) {
    return WriteValue(&value, 2);
}
bool zIOHandle::WriteU32(u32 value) {
    return WriteValue(&value, 4);
}
bool zIOHandle::WriteFloat(f32 value) {
    return WriteValue(&value, 4);
}

// Reads one byte at a time: "abc" followed by a 0 byte gives out "abc" and returns 4, the 0
// counted. A longer run stops at 1023 bytes and leaves the rest, with its 0 byte, for the next
// read.
u32 zIOHandle::ReadString(zString& out) {
    constexpr u32 BufferSize = 1024;
    char buffer[BufferSize];
    u32 consumed = 0;
    u32 length = 0;
    while (length < BufferSize - 1) {
        char c = 0;
        if (Read(&c, 1) != 1) break;
        ++consumed;
        if (c == 0) break;
        buffer[length++] = c;
    }
    if (length == BufferSize - 1) GetLog() << "[*] String truncated.\n";
    buffer[length] = 0;
    out.Set(buffer);
    return consumed;
}
