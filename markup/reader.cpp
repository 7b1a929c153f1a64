/*
 * Reads ZML text into a zMetafile by recursive descent: a header tag named ZML, then root tags to
 * the end of the text, each a name followed by nothing, child tags, a number, a quoted string,
 * True or False, a binary block or a directive. One Parser walks a pointer through the text
 * without passing its end, taking tags from its pool and keeping short names and strings in the
 * pool's text store. #include loads another file through LoadChained with a new Parser whose frame
 * links back to this one, so the chain refuses a file already being read and caps the depth;
 * #append joins string values found through per-list name indexes of the tags read so far. Syntax
 * errors are logged through the ErrorTexts table and fail the document, while memory failures
 * arrive as std::bad_alloc and are caught once in ParseDocument.
 */
#include "markup/reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/log.h"
#include "core/work_count.h"
#include "io/file_road.h"
#include "markup/binary_encoding.h"
#include "markup/block_allocator.h"
#include "markup/number_token.h"
#include "markup/tag_pool.h"

namespace {

// Syntax errors, logged as "[!] In file '<file>': " head [value middle] name tail.
enum class ParseError {
    MangledDefinition,
    IncoherentType,
    TrailingValue,
    MangledString,
    EofAfterString,
    TrailingString,
    UnexpectedCharacter,
    ExpectedEncodedSize,
    ExpectedSizeDelimiter,
    ExpectedBinarySize,
    ExpectedEol,
    EncodedPastEnd,
    BinaryTooLarge,
    BinaryAllocation,
    BinaryShort,
    ExpectedClosing,
    MangledDirective,
    MangledTagInDirective,
    ArgumentNotFound,
    AppendOnlyString,
    MangledShortcut,
    UnexpectedDirectiveCharacter,
    UnknownDirective,
    NestingTooDeep,
};

struct ErrorText {
    const char* head;
    const char* middle;  // null: the message carries the tag name only
    const char* tail;
};

// In the order of ParseError.
constexpr ErrorText ErrorTexts[] = {
    {"Mangled definition, metatag '", nullptr, "'."},
    {"Incoherent type in tag '", nullptr, "' declaration."},
    {"Unexpected trailing expression following value, metatag '", nullptr, "'."},
    {"Mangled string declaration, metatag '", nullptr, "'."},
    {"Unexpected EOF after string declaration, metatag '", nullptr, "'."},
    {"Unexpected trailing expression following string object, metatag '", nullptr, "'."},
    {"Unexpected '", "' in assignation, metatag '", "'."},
    {"Expected encoded size in binary tag '", nullptr, "' declaration."},
    {"Expected size delimiter in binary tag '", nullptr, "' declaration."},
    {"Expected binary size in binary tag '", nullptr, "' declaration."},
    {"Expected EOL following binary size in binary tag '", nullptr, "' declaration."},
    {"Encoded size reaches past the end of the text in binary tag '", nullptr, "' declaration."},
    {"Binary size larger than the encoded data can hold in binary tag '", nullptr, "' declaration."},
    {"Failed to allocate binary buffer in binary tag '", nullptr, "'."},
    {"Encoded data shorter than the binary size in binary tag '", nullptr, "'."},
    {"Expected closing tag in tag '", nullptr, "'."},
    {"Mangled preprocessor directive, metatag '", nullptr, "'."},
    {"Mangled tag declaration in preprocessor directive, metatag '", nullptr, "'."},
    {"Preprocessor argument tag '", "' not found, metatag '", "'."},
    {"Preprocessor directive #append only support string, metatag '", nullptr, "'."},
    {"Mangled shortcut declaration, metatag '", nullptr, "'."},
    {"Unexpected character in preprocessor directive, metatag '", nullptr, "'."},
    {"Unknown preprocessor directive, metatag '", nullptr, "'."},
    {"Tags nested too deep, metatag '", nullptr, "'."},
};
// Keeps ErrorTexts in step with ParseError, since Fail indexes the table by the enum's value:
// adding an error without its text stops the build.
static_assert(sizeof(ErrorTexts) / sizeof(ErrorTexts[0]) == static_cast<size_t>(ParseError::NestingTooDeep) + 1,
              "one text per error");

// The test against ' ' keeps the shift within the 64-bit word, so no byte above 32 counts as
// blank.
bool IsBlank(char c) {
    // ' ', '\t', '\r' and '\n' as bits of one word.
    return static_cast<u8>(c) <= ' ' && ((0x100002600ull >> static_cast<u8>(c)) & 1) != 0;
}

// IsWordDelimiter by table, for the reader's word scans.
struct DelimiterTable {
    bool delimiter[256];
    // Built at compile time, so each word scan pays one table lookup per byte.
    constexpr DelimiterTable() : delimiter() {
        for (int c = 0; c < 256; ++c) delimiter[c] = IsWordDelimiter(static_cast<char>(c));
    }
};
constexpr DelimiterTable Delimiters;

bool IsDelimiter(char c) {
    // The byte goes through u8 so that bytes above 127 index the table's upper half, not a
    // negative slot.
    return Delimiters.delimiter[static_cast<u8>(c)];
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One file on the chain of documents being read, innermost first.
struct IncludeFrame {
    const char* path;  // as handed to the file road; may be empty
    // IncludeFile walks these links to refuse a file already being read further out.
    const IncludeFrame* parent;
    u32 includeDepth;  // 0 for the outermost document
    // An included document starts from the depth of the tag that includes it, so MetafileMaxDepth
    // counts across files.
    u32 tagDepth;      // nesting of the tag that receives this document's roots
};

// Names compare after path normalisation and without letter case, as the
// disk file system finds them.
bool SameFile(const char* a, const char* b) {
    // A null or empty name never matches, so a text parsed from memory without a file name blocks
    // no include.
    if (!a || !b || !*a || !*b) return false;
    const zString left = zString(a).GetNormalizedPath().ToLowerCase();
    const zString right = zString(b).GetNormalizedPath().ToLowerCase();
    return left == right;
}

bool LoadChained(const char* path, zMetafile& doc, const IncludeFrame* parent, u32 tagDepth);

// Holds a cursor into text it does not own; the text and the frame must outlive the Parser.
class Parser {
public:
    Parser(const char* data, size_t size, zMetafile& doc, const IncludeFrame& frame)
        : m_pos(data), m_end(data + size), m_doc(doc), m_frame(frame) {}

    // Allocation failure while parsing is logged and fails the document.
    bool ParseDocument();

private:
    bool ParseHeaderAndRoots();
    // A tag of the pool; throws std::bad_alloc when memory runs out.
    zMetaTag* NewTag();
    // The tag's name and string value go to the pool's text
    // store when it has room, else to heap copies of their own.
    void SetName(zMetaTag* tag, const char* begin, const char* end);
    void SetStringValue(zMetaTag* tag, const char* begin, const char* end);
    inline void SkipBlanks();
    void SkipBlanksAndComments();
    // Advances over a word and returns its start.
    const char* ReadWord();
    // From the opening quote: advances past the closing one and gives the
    // text between them. False, position unchanged, when it is not closed.
    bool ReadQuoted(const char*& begin, const char*& end);

    bool ParseTag(zMetaTag* tag, u32 depth);
    bool ParseValue(zMetaTag* tag);
    bool CloseValue(zMetaTag* tag, ParseError trailing);
    bool CloseNumber(zMetaTag* tag);
    bool ParseNumber(zMetaTag* tag);
    bool ParseString(zMetaTag* tag);
    bool ParseBinary(zMetaTag* tag);
    bool ParseDirective(zMetaTag* tag, u32 depth);
    bool ParseInclude(zMetaTag* tag, u32 depth);
    bool ParseAppend(zMetaTag* tag);
    void IncludeFile(zMetaTag* tag, const std::string& name, u32 depth);

    // FindMetaTagByPath without logging over the document read so far, for
    // #append: each list is searched through an index of its first tag of
    // each name, so that many arguments cost no more than the tags they name.
    const zMetaTag* FindByPath(const char* path);
    zMetaTag* FindFirst(const zLinkedListId& list, std::string_view name);

    bool Fail(ParseError error, const zMetaTag* tag, const char* value = nullptr);
    const zString& FileName() const { return m_doc.GetFileName(); }

    const char* m_pos;
    // The text need not end in a 0 byte: every read checks against m_end first.
    const char* m_end;
    zMetafile& m_doc;
    const IncludeFrame& m_frame;
    zMetaTagPool m_pool;

    // Tags are only appended to the document while it is read: an index
    // takes the ones added since its last entry on each lookup.
    struct ListIndex {
        const zLinkedListEntry* last = nullptr;
        // emplace keeps the first tag of each name, so among duplicates the earliest is found.
        std::unordered_map<std::string_view, zMetaTag*> first;
    };
    // Keyed by list address; a list's index is made the first time that list is searched.
    std::unordered_map<const zLinkedListId*, ListIndex> m_listIndexes;
};

// Always returns false, so callers end with return Fail(...); a null tag prints an empty name.
bool Parser::Fail(ParseError error, const zMetaTag* tag, const char* value) {
    const ErrorText& text = ErrorTexts[static_cast<size_t>(error)];
    zLog& log = GetLog();
    log << "[!] In file '" << FileName() << "': " << text.head;
    if (text.middle) log << value << text.middle;
    log << (tag ? tag->GetName() : zString()) << text.tail << "\n";
    return false;
}

void Parser::SkipBlanks() {
    // Most calls find a few blanks at most, and no comment.
    while (m_pos < m_end && IsBlank(*m_pos)) ++m_pos;
    // Only a '/' after the blanks can start a comment, so the full loop runs only then.
    if (m_pos < m_end && *m_pos == '/') SkipBlanksAndComments();
}

void Parser::SkipBlanksAndComments() {
    while (m_pos < m_end) {
        while (IsBlank(*m_pos)) {
            if (++m_pos == m_end) return;
        }
        const char c = *m_pos;
        // A line comment stops before its line break, which the next round skips as a blank: "  //
        // a\n <X>" leaves the position on '<'. A '/' that starts no comment ends the skip right
        // there.
        if (c == '/' && m_end - m_pos >= 2 && m_pos[1] == '/') {
            m_pos += 2;
            while (m_pos < m_end && *m_pos != '\r' && *m_pos != '\n') ++m_pos;
        } else if (c == '/' && m_end - m_pos >= 2 && m_pos[1] == '*') {
            m_pos += 2;
            while (m_pos < m_end && !(*m_pos == '*' && m_end - m_pos >= 2 && m_pos[1] == '/')) ++m_pos;
            // An unclosed block comment runs to the end of the text.
            m_pos = m_pos < m_end ? m_pos + 2 : m_end;
        } else {
            return;
        }
    }
}

const char* Parser::ReadWord() {
    // The word is empty when the position is already on a delimiter, and the position then stays
    // put.
    const char* begin = m_pos;
    const char* c = begin;
    while (c < m_end && !IsDelimiter(*c)) ++c;
    m_pos = c;
    return begin;
}

bool Parser::ReadQuoted(const char*& begin, const char*& end) {
    // The position must be on the opening quote. Escapes are not removed: the text keeps each
    // backslash with the character after it.
    const char* cursor = m_pos + 1;
    // The first quote at or past the cursor; searched again only once the
    // cursor has passed it, so each byte is scanned once for each character.
    const char* quote = nullptr;
    for (;;) {
        if (!quote || quote < cursor) {
            quote = static_cast<const char*>(std::memchr(cursor, '"', static_cast<size_t>(m_end - cursor)));
            CountWork(WorkMarkupScan, static_cast<u64>((quote ? quote + 1 : m_end) - cursor));
            if (!quote) return false;
        }
        // Backslashes are looked for only before the quote found, since one after it cannot escape
        // it.
        const char* slash = static_cast<const char*>(std::memchr(cursor, '\\', static_cast<size_t>(quote - cursor)));
        CountWork(WorkMarkupScan, static_cast<u64>((slash ? slash + 1 : quote) - cursor));
        if (!slash) {
            begin = m_pos + 1;
            end = quote;
            m_pos = quote + 1;
            return true;
        }
        // A backslash skips the character after it, which may be the quote;
        // both stay in the text.
        if (m_end - slash <= 2) return false;
        // When the escaped character is the quote itself, quote now lies before cursor and the
        // next round searches again. For "a\"b", the first quote found is escaped and the second
        // closes, giving the text a\"b.
        cursor = slash + 2;
    }
}

zMetaTag* Parser::NewTag() {
    zMetaTag* tag = m_pool.NewTag();
    // Turning the pool's null into an exception lets deep recursion unwind to ParseDocument
    // without a check after each call.
    if (!tag) throw std::bad_alloc();
    return tag;
}

// A name within MaxStoredText goes to the pool's text store, which also yields the hash handed to
// Borrow. A longer name, or one the store has no room for, is copied with SetRange.
void Parser::SetName(zMetaTag* tag, const char* begin, const char* end) {
    const size_t length = static_cast<size_t>(end - begin);
    u32 hash = 0;
    // An empty name stays without text, as a heap copy would.
    const char* stored = length && length <= zMetaTagPool::MaxStoredText
                             ? m_pool.StoreName(begin, static_cast<u32>(length), m_end, hash)
                             : nullptr;
    if (stored) {
        tag->id.Borrow(stored, static_cast<u32>(length), hash);
    } else {
        tag->id.SetRange(begin, end);
    }
}

void Parser::SetStringValue(zMetaTag* tag, const char* begin, const char* end) {
    const size_t length = static_cast<size_t>(end - begin);
    // Unlike names, empty strings are offered to the store too.
    const char* stored =
        length <= zMetaTagPool::MaxStoredText ? m_pool.StoreValue(begin, static_cast<u32>(length)) : nullptr;
    if (stored) {
        tag->GetValue().SetBorrowedString(stored, static_cast<u32>(length), 0);
    } else {
        tag->GetValue().SetString(begin, end);
    }
}

bool Parser::ParseDocument() {
    // Tags and the texts of #include and #append throw std::bad_alloc as new does; nothing
    // above the reader sees it.
    try {
        return ParseHeaderAndRoots();
    } catch (const std::bad_alloc&) {
        GetLog() << "[!] In file '" << FileName() << "': Failed to allocate memory.\n";
        return false;
    }
}

bool Parser::ParseHeaderAndRoots() {
    // Roots from an earlier parse into the same document are removed first.
    m_doc.ClearRoots();
    // The header is parsed like any tag but is held by unique_ptr and never added to the document,
    // so it is freed on every return.
    const std::unique_ptr<zMetaTag> header(NewTag());
    if (!ParseTag(header.get(), m_frame.tagDepth + 1)) {
        GetLog() << "[!] Invalid metafile.\n";
        return false;
    }
    if (!(header->GetName() == "ZML")) {
        GetLog() << "[!] Unknown metafile variant.\n";
        return false;
    }
    const zVariant& version = header->GetValue();
    f32 floatVersion = 0.0f;
    i32 intVersion = 0;
    // Tried as a float first, then as an int: <ZML=1.0> logs nothing, <ZML=2> logs a newer version
    // and a string logs an unknown method. None of them stops the parse.
    if (version.GetFloat(floatVersion)) {
        if (floatVersion > 1.0f) GetLog() << "[*] Newer version ZML header found (" << floatVersion << ">1).\n";
    } else if (version.GetInt(intVersion)) {
        if (intVersion >= 2) GetLog() << "[*] Newer version ZML header found (" << intVersion << ">1).\n";
    } else {
        GetLog() << "[*] Unknown ZML header version identification method.\n";
    }

    for (;;) {
        SkipBlanks();
        // Blanks and comments up to the end complete the document; a text holding only the header
        // has no roots.
        if (m_pos >= m_end) return true;
        // The root is added before it is parsed, so a failure leaves the tags read so far in the
        // document.
        zMetaTag* root = m_doc.AddRoot(NewTag());
        if (!ParseTag(root, m_frame.tagDepth + 1)) return false;
    }
}

bool Parser::ParseTag(zMetaTag* tag, u32 depth) {
    if (!tag) {
        GetLog() << "[!] No tag to parse in file '" << FileName() << "'.\n";
        return false;
    }
    SkipBlanks();
    // Fails without a message of its own.
    if (m_pos >= m_end || *m_pos != '<') return false;
    ++m_pos;
    const char* nameBegin = ReadWord();
    SetName(tag, nameBegin, m_pos);

    SkipBlanks();
    if (m_pos >= m_end) return Fail(ParseError::MangledDefinition, tag);
    // A '>' right after the name closes a tag with no value and no children.
    if (*m_pos == '>') {
        ++m_pos;
        return true;
    }
    if (*m_pos != '=') return true;
    ++m_pos;

    for (;;) {
        SkipBlanks();
        if (m_pos >= m_end) return Fail(ParseError::MangledDefinition, tag);
        const char c = *m_pos;
        if (c == '>') {
            ++m_pos;
            return true;
        }
        if (c == '<') {
            // IsNode decides whether the tag can still take children; if it cannot, the child
            // fails as an incoherent type.
            if (!tag->IsNode()) return Fail(ParseError::IncoherentType, tag);
            // Checked before the child is allocated, with depth counted from the frame's tagDepth.
            if (depth >= MetafileMaxDepth) return Fail(ParseError::NestingTooDeep, tag);
            zMetaTag* child = NewTag();
            // The child is linked before it is parsed, so a failure inside it leaves it in the
            // tree with the rest.
            tag->GetChildren().AppendUnlinked(child);
            if (!ParseTag(child, depth + 1)) return false;
        } else if (c == '#') {
            // The loop goes on after a directive. #include adds children and more may follow,
            // while #append stops on its closing '>', which the next round consumes.
            if (!ParseDirective(tag, depth)) return false;
        } else {
            if (!tag->IsNode()) return Fail(ParseError::IncoherentType, tag);
            if (!ParseValue(tag)) return false;
            // A value read leaves the tag's closing '>' next.
            ++m_pos;
            return true;
        }
    }
}

// After a value only '>' may follow.
bool Parser::CloseValue(zMetaTag* tag, ParseError trailing) {
    // The '>' is checked but not consumed; ParseTag steps over it.
    if (m_pos < m_end && *m_pos == '>') return true;
    return Fail(trailing, tag);
}

// A number's token ends at the first delimiter: a child right after it is a
// second value for the tag.
bool Parser::CloseNumber(zMetaTag* tag) {
    // For "<A=5<B>>" the number stops at '<', which fails as an incoherent type, not as a trailing
    // value.
    if (m_pos < m_end && *m_pos == '<') return Fail(ParseError::IncoherentType, tag);
    return CloseValue(tag, ParseError::TrailingValue);
}

bool Parser::ParseValue(zMetaTag* tag) {
    const char c = *m_pos;
    // ParseTag consumed the first '=', so "==" opens a binary block.
    if (c == '=') return ParseBinary(tag);
    if (IsDigit(c) || c == '.' || c == '-') return ParseNumber(tag);
    if (c == '"') return ParseString(tag);
    const size_t left = static_cast<size_t>(m_end - m_pos);
    // True and False match exactly, in this case only; "Truex" reads as true and then fails on the
    // trailing 'x'.
    const bool isTrue = left >= 4 && std::memcmp(m_pos, "True", 4) == 0;
    const bool isFalse = !isTrue && left >= 5 && std::memcmp(m_pos, "False", 5) == 0;
    if (isTrue || isFalse) {
        m_pos += isTrue ? 4 : 5;
        tag->GetValue().SetBool(isTrue);
        SkipBlanks();
        return CloseValue(tag, ParseError::TrailingValue);
    }
    char code[8];
    // The byte's code, 0 to 255, whatever the signedness of char.
    std::snprintf(code, sizeof(code), "%d", static_cast<int>(static_cast<u8>(c)));
    return Fail(ParseError::UnexpectedCharacter, tag, code);
}

// The fast path turns "-12" into digits 12, count 2 and no '.', stored as the int -12. "3.25"
// gives digits 325, count 3 and decimals 2, handed to PlainDecimalToFloat.
bool Parser::ParseNumber(zMetaTag* tag) {
    const bool negative = *m_pos == '-';
    if (negative) ++m_pos;
    const char* begin = m_pos;
    // Digits with at most one '.' among them, the common case, read in one
    // pass; any other token is read again below.
    const char* c = begin;
    const char* const limit = m_end;
    u64 digits = 0;
    for (; c < limit && IsDigit(*c); ++c) digits = digits * 10 + static_cast<u64>(*c - '0');
    int count = static_cast<int>(c - begin);
    int decimals = -1;
    if (c < limit && *c == '.') {
        const char* fraction = ++c;
        for (; c < limit && IsDigit(*c); ++c) digits = digits * 10 + static_cast<u64>(*c - '0');
        decimals = static_cast<int>(c - fraction);
        count += decimals;
    }
    // The fast path holds only when the token ends at a delimiter or at the end of the text;
    // "2.5f" goes to the slow path.
    if (c == limit || IsDelimiter(*c)) {
        m_pos = c;
        f32 value = 0.0f;
        if (decimals < 0 && count > 0 && count <= 9) {
            // Below 10^9: no range to check.
            const u32 bits = static_cast<u32>(digits);
            // 0u - bits wraps to the two's complement of bits, so the cast gives -bits: 12 becomes
            // -12.
            tag->GetValue().SetInt(static_cast<i32>(negative ? 0u - bits : bits));
            return CloseNumber(tag);
        }
        // A false from PlainDecimalToFloat falls through to the slow path below.
        if (decimals >= 0 && PlainDecimalToFloat(digits, count, decimals, value)) {
            tag->GetValue().SetFloat(negative ? -value : value);
            return CloseNumber(tag);
        }
    }
    // The word, noting on the way whether it is a float.
    m_pos = begin;
    bool isFloat = false;
    for (; m_pos < m_end && !IsDelimiter(*m_pos); ++m_pos) {
        // Only '.' or 'f' makes the token a float; any other token goes to ParseIntToken.
        if (*m_pos == '.' || *m_pos == 'f') isFloat = true;
    }
    const char* end = m_pos;
    if (isFloat) {
        tag->GetValue().SetFloat(ParseFloatToken(begin, end, negative));
    } else {
        bool outOfRange = false;
        tag->GetValue().SetInt(ParseIntToken(begin, end, negative, outOfRange));
        // Out of range is a warning, not a failure: the clamped value is kept and the parse goes
        // on.
        if (outOfRange) {
            GetLog() << "[*] In file '" << FileName() << "': Integer out of range, clamped, metatag '"
                     << tag->GetName() << "'.\n";
        }
    }
    return CloseNumber(tag);
}

bool Parser::ParseString(zMetaTag* tag) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!ReadQuoted(begin, end)) return Fail(ParseError::MangledString, tag);
    SetStringValue(tag, begin, end);
    SkipBlanks();
    // The end of the text right after a string has its own message, apart from a trailing
    // expression.
    if (m_pos >= m_end) return Fail(ParseError::EofAfterString, tag);
    return CloseValue(tag, ParseError::TrailingString);
}

// Reads decimal digits; false when there are none. Saturates far above any
// size a text can hold.
bool ReadSize(const char*& pos, const char* end, u64& value) {
    const char* begin = pos;
    value = 0;
    for (; pos < end && IsDigit(*pos); ++pos) {
        if (value < (1ull << 40)) value = value * 10 + static_cast<u64>(*pos - '0');
    }
    return pos != begin;
}

// The block is "==", the encoded size, ':', the raw size, an optional '@' for yEnc, a line feed,
// exactly that many encoded bytes and '>'; "==8:6" announces 8 encoded bytes holding 6 raw ones.
bool Parser::ParseBinary(zMetaTag* tag) {
    ++m_pos;  // the second '='
    u64 encodedSize = 0;
    u64 rawSize = 0;
    if (!ReadSize(m_pos, m_end, encodedSize)) return Fail(ParseError::ExpectedEncodedSize, tag);
    if (m_pos >= m_end || *m_pos != ':') return Fail(ParseError::ExpectedSizeDelimiter, tag);
    ++m_pos;
    if (!ReadSize(m_pos, m_end, rawSize)) return Fail(ParseError::ExpectedBinarySize, tag);
    bool yEnc = false;
    if (m_pos < m_end && *m_pos == '@') {
        yEnc = true;
        ++m_pos;
    }
    if (m_pos >= m_end || *m_pos != '\n') return Fail(ParseError::ExpectedEol, tag);
    ++m_pos;

    // Checked before any decoding, and the closing '>' before any allocation, so a false size
    // costs nothing.
    if (encodedSize > static_cast<u64>(m_end - m_pos)) return Fail(ParseError::EncodedPastEnd, tag);
    const char* encoded = m_pos;
    const size_t encodedLength = static_cast<size_t>(encodedSize);
    m_pos += encodedLength;
    if (m_pos >= m_end || *m_pos != '>') return Fail(ParseError::ExpectedClosing, tag);

    const size_t bound = yEnc ? YEncDecodedBound(encodedLength) : AsciiDecodedBound(encodedLength);
    // The raw size may not exceed what the encoded length can decode to, nor 32 bits, so the
    // allocation below is bounded by the text.
    if (rawSize > bound || rawSize > 0xFFFFFFFFull) return Fail(ParseError::BinaryTooLarge, tag);
    const size_t rawLength = static_cast<size_t>(rawSize);
    // An empty block needs no allocation.
    if (rawLength == 0) {
        tag->GetValue().AdoptBinary(nullptr, 0);
        return true;
    }
    void* raw = AllocateBlock(rawLength);
    if (!raw) return Fail(ParseError::BinaryAllocation, tag);
    const size_t decoded = yEnc ? YEncDecode(encoded, encodedLength, raw, rawLength)
                                : AsciiDecode(encoded, encodedLength, raw, rawLength);
    // The decoder must fill the buffer exactly; on a shortfall the buffer is freed here, since no
    // value holds it yet.
    if (decoded != rawLength) {
        std::free(raw);
        return Fail(ParseError::BinaryShort, tag);
    }
    // The value takes the buffer; the closing '>' is left for ParseTag.
    tag->GetValue().AdoptBinary(raw, static_cast<u32>(rawLength));
    return true;
}

bool Parser::ParseDirective(zMetaTag* tag, u32 depth) {
    ++m_pos;  // '#'
    const char* begin = ReadWord();
    const size_t length = static_cast<size_t>(m_pos - begin);
    // Compared exactly and with case: "#Include" is an unknown directive.
    if (length == 7 && std::memcmp(begin, "include", 7) == 0) return ParseInclude(tag, depth);
    if (length == 6 && std::memcmp(begin, "append", 6) == 0) return ParseAppend(tag);
    return Fail(ParseError::UnknownDirective, tag);
}

// #include("a.zml" "b.zml") includes only b.zml, and empty parentheses include nothing. A file
// that cannot be included is logged and the parse goes on, while bad syntax fails it.
bool Parser::ParseInclude(zMetaTag* tag, u32 depth) {
    if (!tag->IsNode()) return Fail(ParseError::IncoherentType, tag);
    SkipBlanks();
    if (m_pos >= m_end || *m_pos != '(') {
        GetLog() << "[!] Mangled #include directive in file '" << FileName() << "'.\n";
        return false;
    }
    ++m_pos;
    std::string name;
    bool named = false;
    for (;;) {
        SkipBlanks();
        const char* begin = nullptr;
        const char* end = nullptr;
        if (m_pos < m_end && *m_pos == ')') {
            ++m_pos;
            break;
        }
        // ReadQuoted runs only when the position is on a quote, as it requires.
        if (m_pos >= m_end || *m_pos != '"' || !ReadQuoted(begin, end)) {
            GetLog() << "[!] Unexpected character in #include directive.\n";
            return false;
        }
        // Only the last name counts.
        name.assign(begin, end);
        named = true;
    }
    if (named) IncludeFile(tag, name, depth);
    return true;
}

void Parser::IncludeFile(zMetaTag* tag, const std::string& name, u32 depth) {
    // The new document would sit one level below this one, so with a limit of N a document at
    // depth N includes nothing.
    if (m_frame.includeDepth + 1 > MetafileMaxIncludeDepth) {
        GetLog() << "[!] Too many nested #include levels for '" << name.c_str() << "' in file '" << FileName()
                 << "'.\n";
        return;
    }
    // The chain includes the current document, and names compare as SameFile normalises them, so a
    // name differing only in letter case still matches.
    for (const IncludeFrame* frame = &m_frame; frame; frame = frame->parent) {
        if (SameFile(frame->path, name.c_str())) {
            GetLog() << "[!] Recursive #include of '" << name.c_str() << "' refused in file '" << FileName()
                     << "'.\n";
            return;
        }
    }
    zMetafile included;
    // The included file gets its own zMetafile and Parser; depth, the depth of the receiving tag,
    // carries the nesting limit into it.
    if (!LoadChained(name.c_str(), included, &m_frame, depth)) {
        GetLog() << "[!] Failed to include external ZML file '" << name.c_str() << "' from file '" << FileName()
                 << "'.\n";
        return;
    }
    zLinkedListIterator iterator;
    while (zMetaTag* root = included.GetNextRoot(iterator)) {
        // Roots move one by one to the tag's children, in the included file's order; one that
        // cannot be detached is logged and skipped.
        if (!included.DetachRoot(root)) {
            GetLog() << "[!] Could not relink root tag from included metafile in file '" << FileName() << "'.\n";
            continue;
        }
        tag->GetChildren().Add(root, true, true);
    }
}

// Joins quoted literals and the string values of tags read earlier, with commas optional: with
// Root:Dir holding "data", #append(<Root:Dir> "/x.nut") gives "data/x.nut".
bool Parser::ParseAppend(zMetaTag* tag) {
    if (!tag->IsNode()) return Fail(ParseError::IncoherentType, tag);
    SkipBlanks();
    if (m_pos >= m_end || *m_pos != '(') return Fail(ParseError::MangledDirective, tag);
    ++m_pos;
    std::string result;
    for (;;) {
        SkipBlanks();
        while (m_pos < m_end && *m_pos == ',') {
            ++m_pos;
            SkipBlanks();
        }
        if (m_pos >= m_end) return Fail(ParseError::MangledDirective, tag);
        const char c = *m_pos;
        if (c == ')') {
            ++m_pos;
            break;
        }
        if (c == '<') {
            const char* begin = ++m_pos;
            int parentheses = 0;
            // A '>' inside parentheses does not end the path, so "<A(x>y)>" names A(x>y).
            while (m_pos < m_end && !(*m_pos == '>' && parentheses == 0)) {
                if (*m_pos == '(') ++parentheses;
                if (*m_pos == ')' && parentheses > 0) --parentheses;
                ++m_pos;
            }
            if (m_pos >= m_end) return Fail(ParseError::MangledTagInDirective, tag);
            const std::string path(begin, m_pos);
            ++m_pos;
            const zMetaTag* source = FindByPath(path.c_str());
            if (!source) return Fail(ParseError::ArgumentNotFound, tag, path.c_str());
            const char* text = nullptr;
            if (!source->GetValue().GetString(text)) return Fail(ParseError::AppendOnlyString, tag);
            // The value's text is appended up to its first 0 byte.
            result += text;
        } else if (c == '"') {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (!ReadQuoted(begin, end)) return Fail(ParseError::MangledShortcut, tag);
            // Literals keep their backslashes, as ReadQuoted gives them.
            result.append(begin, end);
        } else {
            return Fail(ParseError::UnexpectedDirectiveCharacter, tag);
        }
    }
    // The result goes to the value with SetString, not into the pool's store.
    tag->GetValue().SetString(result.c_str());
    SkipBlanks();
    return CloseValue(tag, ParseError::TrailingString);
}

zMetaTag* Parser::FindFirst(const zLinkedListId& list, std::string_view name) {
    // Each entry is indexed once over the whole parse, on the first lookup that reaches it, so a
    // lookup costs the tags added since plus one hash search.
    ListIndex& index = m_listIndexes[&list];
    zLinkedListEntry* entry = index.last ? index.last->GetNext() : list.GetHead();
    for (; entry; entry = entry->GetNext()) {
        CountWork(WorkMarkupScan, 1);
        zMetaTag* tag = static_cast<zMetaTag*>(entry);
        const zString& id = tag->GetName();
        // Names compare as zString does: the empty ones alike, others by their bytes.
        const std::string_view key = id.CStr() ? std::string_view(id.CStr(), id.GetLength()) : std::string_view();
        index.first.emplace(key, tag);
        index.last = entry;
    }
    const auto found = index.first.find(name);
    return found == index.first.end() ? nullptr : found->second;
}

const zMetaTag* Parser::FindByPath(const char* path) {
    // Names are separated by ':' and a ';' ends the path. "Scene:Items:Item" finds root Scene, its
    // first child Items and that one's first child Item, while "Scene;rest" gives Scene; repeated
    // ':' are skipped.
    if (!path || *path == '\0') return nullptr;
    const zLinkedListId* list = &m_doc.GetRoots();
    zMetaTag* found = nullptr;
    const char* cursor = path;
    for (;;) {
        while (*cursor == ':') ++cursor;
        if (*cursor == ';') return found;
        const char* nameBegin = cursor;
        while (*cursor != '\0' && *cursor != ':' && *cursor != ';') ++cursor;
        // A name after a tag that is not a node finds nothing.
        if (!list) return nullptr;
        found = FindFirst(*list, std::string_view(nameBegin, static_cast<size_t>(cursor - nameBegin)));
        if (!found) return nullptr;
        list = found->IsNode() ? &found->GetChildren() : nullptr;
        if (*cursor == '\0') return found;
    }
}

// The whole file is read through the file road into one buffer, parsed, and the buffer freed.
bool LoadChained(const char* path, zMetafile& doc, const IncludeFrame* parent, u32 tagDepth) {
    if (!path) {
        GetLog() << "[!] No filename specified.\n";
        return false;
    }
    void* buffer = nullptr;
    u32 size = 0;
    // An empty file gives no data, as a missing one.
    if (!FileSystemLoadFile(path, buffer, size) || size == 0) {
        std::free(buffer);
        GetLog() << "[*] Could not access file '" << path << "'.\n";
        return false;
    }
    // Set before parsing so that messages name this file.
    doc.SetFileName(path);
    // The frame's path is the caller's string, alive through the parse; its depth is one more than
    // the parent's, or 0 without one.
    const IncludeFrame frame{path, parent, parent ? parent->includeDepth + 1 : 0, tagDepth};
    Parser parser(static_cast<const char*>(buffer), size, doc, frame);
    const bool parsed = parser.ParseDocument();
    std::free(buffer);
    if (!parsed) GetLog() << "[*] Failed to load metafile '" << path << "'.\n";
    return parsed;
}

}  // namespace

bool ParseMetafile(const char* data, size_t size, zMetafile& doc) {
    // The document's own file name heads the chain, so an include of that name is refused.
    const IncludeFrame frame{doc.GetFileName().CStr(), nullptr, 0, 0};
    // Null data parses as an empty text, which has no header and fails.
    Parser parser(data ? data : "", data ? size : 0, doc, frame);
    return parser.ParseDocument();
}

bool LoadMetafileFromFile(const char* path, zMetafile& doc) {
    return LoadChained(path, doc, nullptr, 0);
}

zMetafile* NewMetafileFromFile(const char* path) {
    // The caller owns the result; a document that fails to load is deleted and null returned.
    zMetafile* doc = new (std::nothrow) zMetafile();
    if (!doc) {
        GetLog() << "[!] Failed to allocate file.\n";
        return nullptr;
    }
    if (!LoadMetafileFromFile(path, *doc)) {
        delete doc;
        return nullptr;
    }
    return doc;
}
