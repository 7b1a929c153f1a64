/*
 * Collects appended pieces into a pending line and writes each finished line to standard output,
 * filtered by a level mask. Every piece goes through AppendPiece under the log's mutex. Numbers
 * and booleans only extend the pending text; a text piece holding a line feed sends the whole text
 * to the virtual OutputLine and empties the buffers. Two fixed buffers take turns: each append
 * writes the old text plus the piece into the other buffer, then the two swap. GetLog returns the
 * installed log, or the static log when none is set.
 */
#include "core/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/zstring.h"

namespace {

// Created on first use and never destroyed, so logging during static
// destruction stays safe; still reachable through this pointer.
zLog& StaticLog() {
    static zLog* log = new zLog;
    return *log;
}

// Null means no log is installed, so GetLog falls back to the static log.
std::atomic<zLog*> g_currentLog{nullptr};

}  // namespace

zLog::zLog() : m_current(m_bufferA), m_other(m_bufferB), m_levelMask(0xFF) {
    m_bufferA[0] = '\0';
    m_bufferB[0] = '\0';
}

zLog::~zLog() = default;

u8 zLog::GetLevelBit(const char* text) {
    // Null text or text shorter than three characters counts as standard output; for example, "ok"
    // gives 0x01.
    if (!text || text[0] == '\0' || text[1] == '\0' || text[2] == '\0') return 0x01;
    if (text[0] != '[' || text[2] != ']') return 0x01;
    switch (text[1]) {
        case '!': return 0x08;
        case '*': return 0x04;
        case 'H': return 0x02;
        case 'S': return 0x10;
        // A bracketed tag with any other middle character gives 0, so "[?] hi" is shown whatever
        // the mask.
        default: return 0;
    }
}

void zLog::OutputLine(const char* text) {
    if (!text) return;
    u8 bit = GetLevelBit(text);
    // A bit of 0 skips the mask test. With mask 0xF7, "[!]" lines (0x08) are dropped.
    if (bit != 0 && (m_levelMask & bit) == 0) return;
    std::fwrite(text, 1, std::strlen(text), stdout);
    std::fflush(stdout);
}

void zLog::AppendPiece(const char* piece, bool canEndLine) {
    if (!piece) return;
    zScopedLock lock(m_mutex);
    if (!m_current) return;
    // The two buffers never overlap. wanted is the full joined length, so any value of BufferSize
    // or more means the text was cut.
    int wanted = std::snprintf(m_other, BufferSize, "%s%s", m_current, piece);
    // Only text pieces can end a line. A line feed anywhere in the piece sends all of it out as
    // one line, including any characters after that line feed.
    bool endsLine = canEndLine && std::strchr(piece, '\n') != nullptr;
    // A cut line keeps its line feed, so the next line starts on its own.
    if (endsLine && wanted >= BufferSize) {
        // For example, wanted 5000 leaves 4095 characters, the last of them the line feed at index
        // 4094.
        m_other[BufferSize - 2] = '\n';
        m_other[BufferSize - 1] = '\0';
    }
    // After the swap the joined text is current, and the old current buffer becomes scratch space
    // for the next append.
    char* swap = m_current;
    m_current = m_other;
    m_other = swap;
    if (endsLine) {
        OutputLine(m_current);
        m_current[0] = '\0';
        m_other[0] = '\0';
    }
}

zLog& zLog::AppendNumber(const char* format, ...) {
    // Formatted numbers longer than 511 characters are cut.
    char number[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(number, sizeof(number), format, args);
    va_end(args);
    AppendPiece(number, false);
    return *this;
}

zLog& zLog::WriteString(const char* text) {
    AppendPiece(text, true);
    return *this;
}

zLog& zLog::WriteInt(int value) { return AppendNumber("%d", value); }

zLog& zLog::operator<<(const char* text) { return WriteString(text); }
zLog& zLog::operator<<(const zString& text) { return WriteString(text.CStr()); }
zLog& zLog::operator<<(i8 value) { return AppendNumber("%d", static_cast<int>(value)); }
zLog& zLog::operator<<(u8 value) { return AppendNumber("%d", static_cast<int>(value)); }
zLog& zLog::operator<<(i16 value) { return AppendNumber("%d", static_cast<int>(value)); }
zLog& zLog::operator<<(u16 value) { return AppendNumber("%d", static_cast<int>(value)); }
zLog& zLog::operator<<(i32 value) { return AppendNumber("%d", static_cast<int>(value)); }
// Formatting with %u keeps values above the int range from printing as negative.
zLog& zLog::operator<<(u32 value) { return AppendNumber("%u", static_cast<unsigned>(value)); }
zLog& zLog::operator<<(i64 value) { return AppendNumber("%lld", static_cast<long long>(value)); }
zLog& zLog::operator<<(u64 value) { return AppendNumber("%llu", static_cast<unsigned long long>(value)); }
zLog& zLog::operator<<(long long value) { return AppendNumber("%lld", value); }
zLog& zLog::operator<<(unsigned long long value) { return AppendNumber("%llu", value); }
// Three decimals are kept, so 1.23456 prints as 1.235.
zLog& zLog::operator<<(float value) { return AppendNumber("%.3f", static_cast<double>(value)); }
zLog& zLog::operator<<(double value) { return AppendNumber("%.3f", value); }
zLog& zLog::operator<<(bool value) {
    AppendPiece(value ? "True" : "False", false);
    return *this;
}

void zLog::SetLevelMask(u8 mask) {
    // OutputLine reads the mask while the same mutex is held, so a change never lands in the
    // middle of a line.
    zScopedLock lock(m_mutex);
    m_levelMask = mask;
}

u8 zLog::GetLevelMask() const {
    zScopedLock lock(m_mutex);
    return m_levelMask;
}

void zLog::Clear() {
    zScopedLock lock(m_mutex);
    m_bufferA[0] = '\0';
    m_bufferB[0] = '\0';
}

zLog& GetLog() {
    // This acquire pairs with the release in SetLog, so a log filled in before SetLog is seen
    // complete.
    zLog* current = g_currentLog.load(std::memory_order_acquire);
    return current ? *current : StaticLog();
}

// Only the pointer is stored; the caller keeps the log alive until it is replaced or set back to
// null.
void SetLog(zLog* log) { g_currentLog.store(log, std::memory_order_release); }

void AppendToLogFile(const char* text) {
    if (!text) return;
    // The file is opened and closed on every call, so each text reaches it before the call
    // returns.
    std::FILE* file = std::fopen("c:/log.txt", "a+");
    if (!file) return;
    std::fprintf(file, "%s", text);
    std::fclose(file);
}
