// The regular-expression engine. A pattern is parsed into nodes chained in sequences, and the
// matcher walks them with the standard library's rules, which backtrack only between the branches
// of an alternation:
// - a repetition takes turns of its node and, after each turn within its counts, stops when its
//   stop node matches there: the node after it in its sequence, else the node after the group it
//   ends. A stop node is tested alone (with at most the node after it as its own stop node), and
//   not at all when it is a repetition that may match nothing. Counts are 16-bit: 65535 as the
//   upper count means no limit, and no repetition takes more than 65536 turns;
// - an alternation matches a branch's nodes one after the other with no stop node after the
//   branch, and tries the next branch only when one of them fails; nothing after it is considered;
// - groups are numbered in pattern order, and a group records its text only when its number is the
//   next one due: a counter restarted at every attempt moves past a group when it records, and a
//   group that matches puts the counter back to where it was after its own turn. So a repeated
//   group keeps its first turn, and a group after another that holds groups records nothing.
//   A group that fails forgets its text; others keep theirs, also from an earlier attempt or an
//   earlier call on the same text (never from another text);
// - `^` (at the start of a branch; elsewhere a literal) matches where the text or the search
//   starts, `$` at its end; `\b` matches at the start before a non-space, at the end after a
//   non-space, and where the character there and the one after it (the end counting as a
//   non-space) are not both spaces or both non-spaces; `\B` everywhere else;
// - a search tries each start before the end of the text, so an empty text never matches.
// Syntax: printable ASCII characters as themselves (any other byte wants an escape: "letter
// expected"); `\` before any byte quotes it, except \t \n \r \f \v, \b \B and the classes
// \a \w \s \d \x \c \p \l \u (upper case negates, but \L and \U are literals; bytes past 127 are
// in none); `.`; `( )` and `(?: )`; `[ ]` and `[^ ]` with ranges; `|`; `* + ? {n} {n,} {n,m}`.
// The first item of a branch is taken as a literal whatever it is (so `()`, `a()b` and `(a|)`
// lack a closing paren), a quantifier after a quantifier is a new item (`a+?` repeats `a` then
// wants `?`), but `*` or `+` there ends the branch. In a class, `-` after a member starts a range
// whatever follows (`[a-]` wants `a` to `]`); a range from a class escape is invalid, and ranges
// compare bytes as signed chars.
// Nothing is read past the end of the text: a character wanted there, or `\b` needing the one
// after the end, does not match. Matching recursion and the number of steps of a match are
// bounded; past them the match fails with a match error.
#include "squirrel/stdlib/rex.h"

#include <bitset>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

const int kMaxGroupNesting = 3000;
const int kMaxMatchDepth = 8000;
// Bounds the time a pathological pattern can take: a fixed allowance plus a share per text byte.
const long kBaseStepsPerSearch = 50000000;
const long kStepsPerTextByte = 100;
// The 16-bit counts of a repetition; the upper count 0xFFFF means no limit.
const unsigned kCountMask = 0xFFFF;
const unsigned kNoLimit = 0xFFFF;
const int kNone = -1;
const char kTooComplex[] = "regular expression too complex for the text";

using CharSet = std::bitset<256>;

enum class NodeType {
    literal,
    any,
    set,
    bol,
    eol,
    wordBoundary,
    notWordBoundary,
    group,
    alternation,
    repeat
};

struct Node {
    NodeType type = NodeType::literal;
    int value = 0;     // literal: the byte; set: index in the set table; group: capture index or -1
    unsigned low = 0;  // repeat: the lower count
    unsigned high = 0; // repeat: the upper count, kNoLimit for none
    int body = kNone;  // group: the first node of its content; repeat: the repeated node;
                       // alternation: the first node of its first branch
    int rest = kNone;  // alternation: the first node of the other branches (an alternation itself
                       // when there are more than two)
    int next = kNone;  // the node that follows in the same sequence
};

struct SyntaxError {
    const char* message;
};

// The predefined class of an escape letter, or false when the letter names none.
bool PredefinedClass(char letter, CharSet* set) {
    int (*test)(int) = nullptr;
    bool word = false;
    switch (letter) {
    case 'a':
    case 'A':
        test = isalpha;
        break;
    case 'w':
    case 'W':
        word = true;
        break;
    case 's':
    case 'S':
        test = isspace;
        break;
    case 'd':
    case 'D':
        test = isdigit;
        break;
    case 'x':
    case 'X':
        test = isxdigit;
        break;
    case 'c':
    case 'C':
        test = iscntrl;
        break;
    case 'p':
    case 'P':
        test = ispunct;
        break;
    case 'l':
        test = islower;
        break;
    case 'u':
        test = isupper;
        break;
    default:
        return false;
    }
    bool negate = isupper((unsigned char)letter) != 0;
    set->reset();
    // Bytes past 127 belong to no class, whatever the locale.
    for (int c = 0; c < 256; ++c) {
        bool in = c < 128 && (word ? (isalnum(c) || c == '_') : test(c) != 0);
        if (in != negate) set->set((size_t)c);
    }
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int EscapedByte(char letter) {
    switch (letter) {
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 'f':
        return '\f';
    case 'v':
        return '\v';
    default:
        return (unsigned char)letter;
    }
}

class Parser {
  public:
    explicit Parser(const char* pattern) : m_p(pattern) {}

    // The whole pattern as capture 0.
    int Parse() {
        int root = AddSimple(NodeType::group, groupCount++);
        int content = ParseList();
        if (*m_p != '\0') throw SyntaxError{"unexpected character"};
        nodes[(size_t)root].body = content;
        return root;
    }

    std::vector<Node> nodes;
    std::vector<CharSet> sets;
    int groupCount = 0;

  private:
    int Add(Node node) {
        nodes.push_back(std::move(node));
        return (int)nodes.size() - 1;
    }

    int AddSimple(NodeType type, int value = 0) {
        Node node;
        node.type = type;
        node.value = value;
        return Add(std::move(node));
    }

    // Branches separated by `|`, each with an optional leading `^`; more than one become a chain
    // of alternations, each holding one branch and the rest.
    int ParseList() {
        std::vector<int> branches;
        for (;;) {
            int head = kNone;
            if (*m_p == '^') {
                ++m_p;
                head = AddSimple(NodeType::bol);
            }
            int sequence = ParseSequence();
            if (head != kNone)
                nodes[(size_t)head].next = sequence;
            else
                head = sequence;
            branches.push_back(head);
            if (*m_p != '|') break;
            ++m_p;
        }
        int rest = branches.back();
        for (size_t i = branches.size() - 1; i-- > 0;) {
            Node alternation;
            alternation.type = NodeType::alternation;
            alternation.body = branches[i];
            alternation.rest = rest;
            rest = Add(std::move(alternation));
        }
        return rest;
    }

    // One item at least, whatever its first character; then items up to `|`, `)`, the end, or a
    // `*` or `+` left over after a quantifier.
    int ParseSequence() {
        int head = kNone, tail = kNone;
        for (;;) {
            int item = ParseQuantified();
            if (head == kNone)
                head = item;
            else
                nodes[(size_t)tail].next = item;
            tail = item;
            char c = *m_p;
            if (c == '\0' || c == '|' || c == ')' || c == '*' || c == '+') break;
        }
        return head;
    }

    // Digits as a count; a tenth digit is an overflow.
    unsigned ParseNumber() {
        if (!isdigit((unsigned char)*m_p)) throw SyntaxError{"number expected"};
        unsigned value = 0;
        int digits = 0;
        while (isdigit((unsigned char)*m_p)) {
            if (++digits > 9) throw SyntaxError{"overflow in numeric constant"};
            value = value * 10 + (unsigned)(*m_p++ - '0');
        }
        return value;
    }

    int ParseQuantified() {
        int atom = ParseAtom();
        unsigned low, high;
        switch (*m_p) {
        case '*':
            low = 0;
            high = kNoLimit;
            ++m_p;
            break;
        case '+':
            low = 1;
            high = kNoLimit;
            ++m_p;
            break;
        case '?':
            low = 0;
            high = 1;
            ++m_p;
            break;
        case '{':
            ++m_p;
            low = ParseNumber();
            if (*m_p == '}') {
                high = low;
                ++m_p;
            } else if (*m_p == ',') {
                ++m_p;
                high = isdigit((unsigned char)*m_p) ? ParseNumber() : kNoLimit;
                if (*m_p != '}') throw SyntaxError{"expected paren"};
                ++m_p;
            } else {
                throw SyntaxError{", or } expected"};
            }
            break;
        default:
            return atom;
        }
        Node repeat;
        repeat.type = NodeType::repeat;
        repeat.low = low & kCountMask;
        repeat.high = high & kCountMask;
        repeat.body = atom;
        return Add(std::move(repeat));
    }

    int AddSet(const CharSet& set, bool negate) {
        sets.push_back(negate ? ~set : set);
        return AddSimple(NodeType::set, (int)sets.size() - 1);
    }

    int ParseAtom() {
        char c = *m_p;
        if (c == '\0') throw SyntaxError{"letter expected"};
        ++m_p;
        switch (c) {
        case '(': {
            int capture = -1;
            if (*m_p == '?') {
                ++m_p;
                if (*m_p != ':') throw SyntaxError{"expected paren"};
                ++m_p;
            } else {
                capture = groupCount++;
            }
            if (++m_depth > kMaxGroupNesting) throw SyntaxError{"expression too deeply nested"};
            int content = ParseList();
            --m_depth;
            if (*m_p != ')') throw SyntaxError{"expected paren"};
            ++m_p;
            int group = AddSimple(NodeType::group, capture);
            nodes[(size_t)group].body = content;
            return group;
        }
        case '[':
            return ParseClass();
        case '.':
            return AddSimple(NodeType::any);
        case '$':
            return AddSimple(NodeType::eol);
        case '\\': {
            char letter = *m_p;
            if (letter == '\0') throw SyntaxError{"letter expected"};
            ++m_p;
            if (letter == 'b') return AddSimple(NodeType::wordBoundary);
            if (letter == 'B') return AddSimple(NodeType::notWordBoundary);
            CharSet set;
            if (PredefinedClass(letter, &set)) return AddSet(set, false);
            return AddSimple(NodeType::literal, EscapedByte(letter));
        }
        default:
            --m_p;
            return AddSimple(NodeType::literal, PrintableByte());
        }
    }

    // A character taken as itself must be printable (an escape may give any byte).
    int PrintableByte() {
        unsigned char c = (unsigned char)*m_p;
        if (c < 0x20 || c > 0x7E) throw SyntaxError{"letter expected"};
        ++m_p;
        return c;
    }

    // One member of a bracket class: a byte, or a predefined class in *set (returns -1).
    int ParseClassMember(CharSet* set) {
        if (*m_p != '\\') return PrintableByte();
        char letter = *++m_p;
        if (letter == '\0') throw SyntaxError{"letter expected"};
        ++m_p;
        if (PredefinedClass(letter, set)) return -1;
        return EscapedByte(letter);
    }

    // Ranges compare bytes as signed chars, so a range cannot reach past 127 from below it.
    static void AddRange(CharSet* members, int first, int last) {
        for (int b = 0; b < 256; ++b) {
            int value = (signed char)b;
            if (value >= (signed char)first && value <= (signed char)last) members->set((size_t)b);
        }
    }

    int ParseClass() {
        bool negate = false;
        if (*m_p == '^') {
            negate = true;
            ++m_p;
        }
        if (*m_p == ']') throw SyntaxError{"empty class"};
        CharSet members;
        // The member read last, kept until it is known whether a range starts at it.
        bool pending = false;
        int pendingByte = 0; // -1 for a predefined class, in pendingSet
        CharSet pendingSet;
        auto addPending = [&]() {
            if (!pending) return;
            if (pendingByte < 0)
                members |= pendingSet;
            else
                members.set((size_t)pendingByte);
            pending = false;
        };
        while (*m_p != ']' && *m_p != '\0') {
            if (*m_p == '-' && pending) {
                ++m_p;
                // The order is checked against the raw character, even a `\\` or a `]`; an
                // escape then gives the end its letter (or control character), never a class.
                if (pendingByte < 0 || (signed char)pendingByte > (signed char)*m_p)
                    throw SyntaxError{"invalid range"};
                int last;
                if (*m_p == '\\') {
                    char letter = *++m_p;
                    if (letter == '\0') throw SyntaxError{"letter expected"};
                    ++m_p;
                    last = EscapedByte(letter);
                } else {
                    last = PrintableByte();
                }
                AddRange(&members, pendingByte, last);
                pending = false;
                continue;
            }
            addPending();
            pendingByte = ParseClassMember(&pendingSet);
            pending = true;
        }
        if (*m_p == '\0') throw SyntaxError{"letter expected"};
        ++m_p;
        addPending();
        return AddSet(members, negate);
    }

    const char* m_p;
    int m_depth = 0;
};

struct Capture {
    const SQChar* begin = nullptr;
    const SQChar* end = nullptr;
};

bool operator==(const Capture& a, const Capture& b) {
    return a.begin == b.begin && a.end == b.end;
}

} // namespace

struct SQRex {
    std::vector<Node> nodes;
    std::vector<CharSet> sets;
    int root = 0;
    int subexpCount = 1;
    // What each group recorded last; kept across attempts and across calls on the same text.
    std::vector<Capture> captures;
    const SQChar* lastTextEnd = nullptr; // the end of the text of the last call
    int nextCapture = 0;                 // the number of the group due to record next
    const SQChar* matchError = nullptr;
    long endReads = 0; // see RexEndReads
    long steps = 0; // nodes tried since the current match or search began
    long maxSteps = 0;
};

namespace {

class Matcher {
  public:
    Matcher(SQRex* exp, const SQChar* begin, const SQChar* end) : m_exp(exp), m_begin(begin), m_end(end) {}

    // The end of the match of `index` at `s`, or null; `stop` is the node a repetition at the
    // end of this node's content stops at (kNone for none).
    const SQChar* Match(int index, const SQChar* s, int stop) {
        if (++m_exp->steps > m_exp->maxSteps || m_depth >= kMaxMatchDepth) {
            m_exp->matchError = kTooComplex;
            return nullptr;
        }
        const Node& node = m_exp->nodes[(size_t)index];
        switch (node.type) {
        case NodeType::literal:
            return s < m_end && (unsigned char)*s == node.value ? s + 1 : nullptr;
        case NodeType::any:
            if (s < m_end) return s + 1;
            ++m_exp->endReads;
            return nullptr;
        case NodeType::set:
            if (s < m_end) return m_exp->sets[(size_t)node.value].test((unsigned char)*s) ? s + 1 : nullptr;
            if (m_exp->sets[(size_t)node.value].test(0)) ++m_exp->endReads;
            return nullptr;
        case NodeType::bol:
            return s == m_begin ? s : nullptr;
        case NodeType::eol:
            return s == m_end ? s : nullptr;
        case NodeType::wordBoundary:
        case NodeType::notWordBoundary: {
            int boundary = AtBoundary(s);
            if (boundary < 0) {
                ++m_exp->endReads;
                return nullptr;
            }
            return (boundary == 1) == (node.type == NodeType::wordBoundary) ? s : nullptr;
        }
        case NodeType::group:
        case NodeType::alternation:
        case NodeType::repeat:
            break;
        }
        ++m_depth;
        const SQChar* result;
        if (node.type == NodeType::group)
            result = Group(node, s, stop);
        else if (node.type == NodeType::alternation)
            result = Alternation(node, s);
        else
            result = Repeat(node, s, stop);
        --m_depth;
        return result;
    }

  private:
    const SQChar* Group(const Node& node, const SQChar* s, int stop) {
        Capture* capture = nullptr;
        if (node.value >= 0 && node.value == m_exp->nextCapture) {
            capture = &m_exp->captures[(size_t)node.value];
            capture->begin = s;
            capture->end = nullptr;
            ++m_exp->nextCapture;
        }
        int afterTurn = m_exp->nextCapture;
        for (int index = node.body; index != kNone; index = m_exp->nodes[(size_t)index].next) {
            int next = m_exp->nodes[(size_t)index].next;
            s = Match(index, s, next != kNone ? next : stop);
            if (s == nullptr) {
                if (capture != nullptr) *capture = Capture();
                return nullptr;
            }
        }
        m_exp->nextCapture = afterTurn;
        if (capture != nullptr) capture->end = s;
        return s;
    }

    // Each branch's nodes in turn, with no stop node after the branch.
    const SQChar* Alternation(const Node& first, const SQChar* s) {
        const Node* node = &first;
        for (;;) {
            const SQChar* end = Branch(node->body, s);
            if (end != nullptr || m_exp->matchError != nullptr) return end;
            const Node& rest = m_exp->nodes[(size_t)node->rest];
            if (rest.type != NodeType::alternation) return Branch(node->rest, s);
            node = &rest;
        }
    }

    const SQChar* Branch(int head, const SQChar* s) {
        for (int index = head; index != kNone && s != nullptr; index = m_exp->nodes[(size_t)index].next)
            s = Match(index, s, kNone);
        return s;
    }

    static bool WithinCounts(const Node& node, unsigned count) {
        return count >= node.low && (node.high == kNoLimit || count <= node.high);
    }

    const SQChar* Repeat(const Node& node, const SQChar* s, int follower) {
        int stop = node.next != kNone ? node.next : follower;
        int afterStop = kNone;
        const Node* stopNode = nullptr;
        if (stop != kNone) {
            stopNode = &m_exp->nodes[(size_t)stop];
            // A repetition that may match nothing would stop every turn: it is not tested.
            if (stopNode->type == NodeType::repeat && stopNode->low == 0) stopNode = nullptr;
            if (stopNode != nullptr) {
                if (stopNode->next != kNone)
                    afterStop = stopNode->next;
                else if (follower != kNone)
                    afterStop = m_exp->nodes[(size_t)follower].next;
            }
        }
        unsigned count = 0;
        const SQChar* good = s;
        bool lastTurnEmpty = false;
        std::vector<Capture> capturesBefore;
        while (count < node.high || count == kNoLimit) {
            int dueBefore = m_exp->nextCapture;
            if (lastTurnEmpty) capturesBefore = m_exp->captures;
            const SQChar* turn = Match(node.body, s, stop);
            if (turn == nullptr) break;
            ++count;
            good = turn;
            bool stopped = false;
            if (stopNode != nullptr) {
                stopped = Match(stop, turn, afterStop) != nullptr;
                if (m_exp->matchError != nullptr) return nullptr;
                if (stopped && WithinCounts(node, count)) break;
            }
            if (turn >= m_end) break;
            if (turn == s) {
                if (lastTurnEmpty && m_exp->nextCapture == dueBefore && m_exp->captures == capturesBefore) {
                    // A turn that matched nothing and changed nothing: every further turn repeats it.
                    count = FinalCount(node, count, stopped);
                    break;
                }
                lastTurnEmpty = true;
            } else {
                lastTurnEmpty = false;
            }
            s = turn;
        }
        if (m_exp->matchError != nullptr) return nullptr;
        return WithinCounts(node, count) ? good : nullptr;
    }

    // The count a loop of identical turns ends with: at the lower count when the stop node
    // matches, else where the turns run out.
    static unsigned FinalCount(const Node& node, unsigned count, bool stopMatches) {
        unsigned last = node.high == kNoLimit ? kNoLimit + 1 : node.high;
        if (stopMatches && node.low > count && node.low <= last) return node.low;
        if (stopMatches && node.low <= count) return count;
        return last > count ? last : count;
    }

    // 1 at a word boundary, 0 elsewhere, -1 where telling would need the byte after the end.
    // The test looks at the byte at s and the one after it, the start and the end of the text.
    int AtBoundary(const SQChar* s) const {
        auto space = [this](const SQChar* at) { return at < m_end && IsSpace(*at); };
        if (s == m_begin && !space(s)) return 1;
        if (s == m_end && !space(s - 1)) return 1;
        if (s >= m_end) return -1;
        bool here = space(s);
        return here != space(s + 1) ? 1 : 0;
    }

    SQRex* m_exp;
    const SQChar* m_begin;
    const SQChar* m_end;
    int m_depth = 0;
};

// Starts a match or a search over a text ending at `end`: what groups recorded for another text
// is forgotten.
void BeginCall(SQRex* exp, const SQChar* end, size_t textLength) {
    exp->matchError = nullptr;
    exp->endReads = 0;
    exp->steps = 0;
    exp->maxSteps = kBaseStepsPerSearch + kStepsPerTextByte * (long)textLength;
    if (end != exp->lastTextEnd) {
        for (Capture& capture : exp->captures)
            capture = Capture();
    }
    exp->lastTextEnd = end;
}

} // namespace

namespace sqstd {

const SQChar* RexMatchError(SQRex* exp) {
    return exp->matchError;
}

long RexEndReads(SQRex* exp) {
    return exp->endReads;
}

} // namespace sqstd

extern "C" {

// Running out of memory fails a compile with the error text "out of memory", and a match or search
// as no match with that match error.
SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error) try {
    Parser parser(pattern);
    int root;
    try {
        root = parser.Parse();
    } catch (const SyntaxError& syntax) {
        if (error != nullptr) *error = syntax.message;
        return nullptr;
    }
    std::unique_ptr<SQRex> exp(new SQRex);
    exp->nodes = std::move(parser.nodes);
    exp->sets = std::move(parser.sets);
    exp->root = root;
    exp->subexpCount = parser.groupCount;
    exp->captures.assign((size_t)exp->subexpCount, Capture());
    return exp.release();
} catch (const std::bad_alloc&) {
    if (error != nullptr) *error = "out of memory";
    return nullptr;
}

void sqstd_rex_free(SQRex* exp) {
    delete exp;
}

SQBool sqstd_rex_match(SQRex* exp, const SQChar* text) try {
    size_t length = strlen(text);
    BeginCall(exp, text + length, length);
    Matcher matcher(exp, text, text + length);
    exp->nextCapture = 0;
    const SQChar* end = matcher.Match(exp->root, text, kNone);
    return end != nullptr && end == text + length ? SQTrue : SQFalse;
} catch (const std::bad_alloc&) {
    exp->matchError = "out of memory";
    return SQFalse;
}

// Tries each start from text_begin up to, not including, text_end: an empty text never matches.
SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                             const SQChar** out_begin, const SQChar** out_end) try {
    BeginCall(exp, text_end, text_begin < text_end ? (size_t)(text_end - text_begin) : 0);
    Matcher matcher(exp, text_begin, text_end);
    for (const SQChar* start = text_begin; start < text_end; ++start) {
        exp->nextCapture = 0;
        const SQChar* end = matcher.Match(exp->root, start, kNone);
        if (end != nullptr) {
            if (out_begin != nullptr) *out_begin = start;
            if (out_end != nullptr) *out_end = end;
            return SQTrue;
        }
        if (exp->matchError != nullptr) break;
    }
    return SQFalse;
} catch (const std::bad_alloc&) {
    exp->matchError = "out of memory";
    return SQFalse;
}

SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin, const SQChar** out_end) {
    return sqstd_rex_searchrange(exp, text, text + strlen(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex* exp) {
    return exp->subexpCount;
}

SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp) {
    if (n < 0 || n >= exp->subexpCount) return SQFalse;
    const Capture& capture = exp->captures[(size_t)n];
    if (capture.begin == nullptr || capture.end == nullptr) {
        subexp->begin = capture.begin;
        subexp->len = 0;
    } else {
        subexp->begin = capture.begin;
        subexp->len = (SQInteger)(capture.end - capture.begin);
    }
    return SQTrue;
}

} // extern "C"
