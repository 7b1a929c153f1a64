// The lexer (see sqlexer.h): one switch on the look-ahead character per token. Operators are
// read greedily, the longest token first ("<=>" before "<=" before "<"); blanks, line feeds and
// comments are skipped inside Lex, so every call returns one token.
#include "squirrel/sqlexer.h"

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace {
// Keyword text to token, built once from the token table so the two cannot disagree.
struct KeywordTable {
    // Keys view the text Tok2Str returns, string literals that live for the whole program, so the
    // views never dangle.
    std::unordered_map<std::string_view, SQInteger> words;
    KeywordTable() {
        // Only these tokens become keywords: a word whose text is in SQ_TOKENS but not here, such
        // as "IDENTIFIER", still reads as an identifier.
        static const SQInteger keywordTokens[] = {
            TK_WHILE, TK_DO, TK_IF, TK_ELSE, TK_BREAK, TK_CONTINUE, TK_RETURN, TK_NULL, TK_FUNCTION, TK_LOCAL,
            TK_FOR, TK_FOREACH, TK_IN, TK_TYPEOF, TK_BASE, TK_DELETE, TK_TRY, TK_CATCH, TK_THROW, TK_CLONE,
            TK_YIELD, TK_RESUME, TK_SWITCH, TK_CASE, TK_DEFAULT, TK_THIS, TK_CLASS, TK_EXTENDS,
            TK_CONSTRUCTOR, TK_INSTANCEOF, TK_TRUE, TK_FALSE, TK_STATIC, TK_ENUM, TK_CONST, TK___LINE__,
            TK___FILE__};
        // A default lexer, used only to reach Tok2Str, which reads no member; nothing is read from
        // a source.
        SQLexer lx;
        for (SQInteger tok : keywordTokens) words[lx.Tok2Str(tok)] = tok;
    }
};
// Built on the first keyword lookup; the local static is initialised once, even when several
// threads lex at the same time.
const KeywordTable &Keywords() {
    static const KeywordTable table;
    return table;
}
}  // namespace

// The error and read functions must be stored before the Next call at the end, which reads the
// first character through _readf and may report an error through _errfunc.
void SQLexer::Init(SQSharedState *ss, SQLEXREADFUNC rg, SQUserPointer up, ErrorFunc efunc, void *ed) {
    _errfunc = efunc;
    _errtarget = ed;
    _sharedstate = ss;
    _readf = rg;
    _up = up;
    _lasttokenline = _currentline = 1;
    // As in 3.0.7, the first line counts its columns from 0 (Next counts the first character),
    // the lines after a line feed from 1; a comment or verbatim string over several lines keeps
    // counting from where it began.
    _currentcolumn = -1;
    _prevtoken = -1;
    _reached_eof = false;
    // Loads the look-ahead character, so Lex finds the first character already in _currdata; the
    // column goes from -1 to 0.
    Next();
}

// Does not return: the error function unwinds the compiler.
void SQLexer::Error(const SQChar *err) { _errfunc(_errtarget, err); }

// The text of a multi-character token, for error messages; null for the others.
const SQChar *SQLexer::Tok2Str(SQInteger tok) {
    // One case per SQ_TOKENS entry, returning its text literal; one-character tokens and any other
    // value give null. TK_UMINUS and TK_MODULO share the texts of '-' and '%'.
    switch (tok) {
#define SQ_TOKEN_TEXT(t, text) \
    case t: return text;
        SQ_TOKENS(SQ_TOKEN_TEXT)
#undef SQ_TOKEN_TEXT
    default: return nullptr;
    }
}

void SQLexer::LexBlockComment() {
    bool done = false;
    while (!done) {
        switch (_currdata) {
        case '*':
            Next();
            if (_currdata == '/') {
                done = true;
                Next();
            }
            continue;
        case '\n':
            // Counted here because Lex never sees the line feeds inside a comment.
            _currentline++;
            Next();
            continue;
        case SQUIRREL_EOB: Error("missing \"*/\" in comment"); break;
        default: Next();
        }
    }
}

// Entered on the comment's first character ('#' or the second '/'), which the first Next skips; it
// stops on the line feed or the end of the source without consuming it.
void SQLexer::LexLineComment() {
    do {
        Next();
    } while (_currdata != '\n' && _currdata != SQUIRREL_EOB);
}

SQInteger SQLexer::Lex() {
    // A line feed is no token, but it becomes _prevtoken so the compiler sees the line end.
    _lasttokenline = _currentline;
    while (_currdata != SQUIRREL_EOB) {
        switch (_currdata) {
        case '\t':
        case '\r':
        case ' ': Next(); continue;
        // _curtoken becomes '\n', so the next ReturnToken moves it into _prevtoken; several line
        // feeds in a row still leave '\n' there.
        case '\n':
            _currentline++;
            _prevtoken = _curtoken;
            _curtoken = '\n';
            Next();
            // Set after Next has counted the character that follows the line feed, which makes
            // that character column 1.
            _currentcolumn = 1;
            continue;
        case '#': LexLineComment(); continue;
        // The next character decides between '/' alone, "/=", "/>" and the start of a comment.
        case '/':
            Next();
            switch (_currdata) {
            case '*':
                Next();
                LexBlockComment();
                continue;
            // LexLineComment's first Next skips this second '/'.
            case '/': LexLineComment(); continue;
            case '=': Next(); return ReturnToken(TK_DIVEQ);
            case '>': Next(); return ReturnToken(TK_ATTR_CLOSE);
            default: return ReturnToken('/');
            }
        case '=':
            Next();
            if (_currdata != '=') return ReturnToken('=');
            Next();
            return ReturnToken(TK_EQ);
        // Longest first: "<=>" is tried inside the "<=" case. "<<=" is no token: it lexes as
        // TK_SHIFTL, then '='.
        case '<':
            Next();
            switch (_currdata) {
            case '=':
                Next();
                if (_currdata == '>') {
                    Next();
                    return ReturnToken(TK_3WAYSCMP);
                }
                return ReturnToken(TK_LE);
            case '-': Next(); return ReturnToken(TK_NEWSLOT);
            case '<': Next(); return ReturnToken(TK_SHIFTL);
            case '/': Next(); return ReturnToken(TK_ATTR_OPEN);
            }
            return ReturnToken('<');
        // ">>>" before ">>" before ">"; as with '<', an '=' after a shift is a separate '=' token.
        case '>':
            Next();
            if (_currdata == '=') {
                Next();
                return ReturnToken(TK_GE);
            } else if (_currdata == '>') {
                Next();
                if (_currdata == '>') {
                    Next();
                    return ReturnToken(TK_USHIFTR);
                }
                return ReturnToken(TK_SHIFTR);
            }
            return ReturnToken('>');
        case '!':
            Next();
            if (_currdata != '=') return ReturnToken('!');
            Next();
            return ReturnToken(TK_NE);
        // ReadString's first Next skips the '"' left in _currdata.
        case '@': {
            Next();
            if (_currdata != '"') return ReturnToken('@');  // a lambda: @(params) expression
            SQInteger stype = ReadString('"', true);
            return ReturnToken(stype);
        }
        case '"':
        case '\'': {
            // Only the delimiter itself ends the string: a '"' inside '...' or a '\'' inside "..."
            // is plain text.
            SQInteger stype = ReadString(_currdata, false);
            return ReturnToken(stype);
        }
        // These never start a longer token, so each is returned as its character code.
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case ';':
        case ',':
        case '?':
        case '^':
        case '~': {
            SQInteger ret = _currdata;
            Next();
            return ReturnToken(ret);
        }
        // A '.' before a digit is still returned alone: ".5" lexes as '.', then the integer 5.
        case '.':
            Next();
            if (_currdata != '.') return ReturnToken('.');
            Next();
            // Exactly two dots are an error; three give TK_VARPARAMS, and a fourth starts a new
            // token.
            if (_currdata != '.') Error("invalid token '..'");
            Next();
            return ReturnToken(TK_VARPARAMS);
        case '&':
            Next();
            if (_currdata != '&') return ReturnToken('&');
            Next();
            return ReturnToken(TK_AND);
        case '|':
            Next();
            if (_currdata != '|') return ReturnToken('|');
            Next();
            return ReturnToken(TK_OR);
        case ':':
            Next();
            if (_currdata != ':') return ReturnToken(':');
            Next();
            return ReturnToken(TK_DOUBLE_COLON);
        case '*':
            Next();
            if (_currdata == '=') {
                Next();
                return ReturnToken(TK_MULEQ);
            }
            return ReturnToken('*');
        case '%':
            Next();
            if (_currdata == '=') {
                Next();
                return ReturnToken(TK_MODEQ);
            }
            return ReturnToken('%');
        case '-':
            Next();
            if (_currdata == '=') {
                Next();
                return ReturnToken(TK_MINUSEQ);
            } else if (_currdata == '-') {
                Next();
                return ReturnToken(TK_MINUSMINUS);
            }
            return ReturnToken('-');
        case '+':
            Next();
            if (_currdata == '=') {
                Next();
                return ReturnToken(TK_PLUSEQ);
            } else if (_currdata == '+') {
                Next();
                return ReturnToken(TK_PLUSPLUS);
            }
            return ReturnToken('+');
        // Anything else is a number, a word, or any other printable or high byte (such as '$')
        // returned as a one-character token; control characters not skipped above are errors.
        default: {
            if (isdigit((int)_currdata)) {
                SQInteger ret = ReadNumber();
                return ReturnToken(ret);
            } else if (isalpha((int)_currdata) || _currdata == '_') {
                SQInteger t = ReadID();
                return ReturnToken(t);
            } else {
                SQInteger c = _currdata;
                if (iscntrl((int)c)) Error("unexpected character(control)");
                Next();
                return ReturnToken(c);
            }
        }
        }
    }
    // _currdata stays SQUIRREL_EOB, so every later call returns it again.
    return ReturnToken(SQUIRREL_EOB);
}

// Exact, case-sensitive match: "While" is an identifier.
SQInteger SQLexer::GetIDType(std::string_view s) {
    auto &words = Keywords().words;
    auto it = words.find(s);
    return it == words.end() ? TK_IDENTIFIER : it->second;
}

// Called with the opening delimiter in _currdata, which the first Next skips. The text collects in
// _longstr, cleared here, so the previous token's _svalue no longer holds.
SQInteger SQLexer::ReadString(SQInteger ndelim, bool verbatim) {
    _longstr.clear();
    Next();
    for (;;) {
        while (_currdata != ndelim) {
            switch (_currdata) {
            case SQUIRREL_EOB: Error("unfinished string"); return -1;
            case '\n':
                // In a verbatim string the line feed is kept and counted; in any other string
                // Error does not return.
                if (!verbatim) Error("newline in a constant");
                _longstr.push_back((char)_currdata);
                Next();
                _currentline++;
                break;
            case '\\':
                // In a verbatim string the backslash is kept and escapes nothing: @"a\" ends at
                // that quote, with the text a\.
                if (verbatim) {
                    _longstr.push_back('\\');
                    Next();
                } else {
                    Next();
                    switch (_currdata) {
                    case 'x': {
                        Next();
                        if (!isxdigit((int)_currdata)) Error("hexadecimal number expected");
                        // At most four digits are taken, and the value is cast to one byte:
                        // "\x1234" keeps 0x34, and in "\x12345" the fifth digit '5' stays as a
                        // plain character.
                        const SQInteger maxdigits = 4;
                        char temp[maxdigits + 1];
                        SQInteger n = 0;
                        while (isxdigit((int)_currdata) && n < maxdigits) {
                            temp[n] = (char)_currdata;
                            n++;
                            Next();
                        }
                        // At least one digit is present here, since a non-hex character was
                        // reported above.
                        temp[n] = 0;
                        char *sTemp;
                        _longstr.push_back((char)strtoul(temp, &sTemp, 16));
                    } break;
                    case 't': _longstr.push_back('\t'); Next(); break;
                    case 'a': _longstr.push_back('\a'); Next(); break;
                    case 'b': _longstr.push_back('\b'); Next(); break;
                    case 'n': _longstr.push_back('\n'); Next(); break;
                    case 'r': _longstr.push_back('\r'); Next(); break;
                    case 'v': _longstr.push_back('\v'); Next(); break;
                    case 'f': _longstr.push_back('\f'); Next(); break;
                    case '0': _longstr.push_back('\0'); Next(); break;
                    case '\\': _longstr.push_back('\\'); Next(); break;
                    case '"': _longstr.push_back('"'); Next(); break;
                    case '\'': _longstr.push_back('\''); Next(); break;
                    default: Error("unrecognised escaper char"); break;
                    }
                }
                break;
            default:
                _longstr.push_back((char)_currdata);
                Next();
            }
        }
        // Skips the closing delimiter. In a verbatim string, a second '"' right after it is a
        // doubled quote, kept once, and the outer loop reads on: @"a""b" is a"b.
        Next();
        if (verbatim && _currdata == '"') {  // "" inside a verbatim string is one quote
            _longstr.push_back((char)_currdata);
            Next();
        } else {
            break;
        }
    }
    // A character constant is exactly one byte after escapes, returned as an integer token holding
    // its code, so '\n' gives 10.
    if (ndelim == '\'') {
        if (_longstr.empty()) Error("empty constant");
        if (_longstr.size() > 1) Error("constant too long");
        _nvalue = (SQInteger)_longstr[0];
        return TK_INTEGER;
    }
    // Points into _longstr, which the next token that reads text overwrites.
    _svalue = _longstr.c_str();
    _svaluelen = (SQInteger)_longstr.size();
    return TK_STRING_LITERAL;
}

// Called with the first digit in _currdata. Octal "017" is 15; "08" fails the octal test and reads
// as decimal 8; "019" starts as octal, and its '9' is an error.
SQInteger SQLexer::ReadNumber() {
    enum { TINT, TFLOAT, THEX, TSCIENTIFIC, TOCTAL };
    SQInteger type = TINT, firstchar = _currdata;
    _longstr.clear();
    Next();
    // A 0 followed by an octal digit starts an octal literal; 08 and 09 are decimal.
    auto isOctalDigit = [](SQInteger c) { return c >= '0' && c <= '7'; };
    if (firstchar == '0' && (toupper((int)_currdata) == 'X' || isOctalDigit(_currdata))) {
        if (isOctalDigit(_currdata)) {
            type = TOCTAL;
            while (isOctalDigit(_currdata)) {
                _longstr.push_back((char)_currdata);
                Next();
            }
            if (isdigit((int)_currdata)) Error("invalid octal number");
        } else {
            Next();
            type = THEX;
            while (isxdigit((int)_currdata)) {
                _longstr.push_back((char)_currdata);
                Next();
            }
            // Hex digits are limited to two per byte of SQInteger, so with 8-byte integers a "0x"
            // literal has at most 16 digits.
            if (_longstr.size() > sizeof(SQInteger) * 2) Error("too many digits for an Hex number");
        }
    } else {
        _longstr.push_back((char)firstchar);
        // A '.', 'e' or 'E' makes the number a float. For "1e+5", the 'e' and '+' are pushed
        // inside the if, the digit check passes, and the push after the if stores the '5'.
        while (_currdata == '.' || isdigit((int)_currdata) || toupper((int)_currdata) == 'E') {
            if (_currdata == '.' || toupper((int)_currdata) == 'E') type = TFLOAT;
            if (toupper((int)_currdata) == 'E') {
                type = TSCIENTIFIC;
                _longstr.push_back((char)_currdata);
                Next();
                if (_currdata == '+' || _currdata == '-') {
                    _longstr.push_back((char)_currdata);
                    Next();
                }
                if (!isdigit((int)_currdata)) Error("exponent expected");
            }
            _longstr.push_back((char)_currdata);
            Next();
        }
    }
    switch (type) {
    case TSCIENTIFIC:
    case TFLOAT: {
        char *end;
        _fvalue = (SQFloat)strtod(_longstr.c_str(), &end);
        return TK_FLOAT;
    }
    case TINT: {
        SQUnsignedInteger v = 0;
        // Unsigned arithmetic, so a literal too large for SQUnsignedInteger wraps around instead
        // of raising an error.
        for (char c : _longstr) v = v * 10 + (SQUnsignedInteger)(c - '0');
        _nvalue = (SQInteger)v;
        return TK_INTEGER;
    }
    case THEX: {
        SQUnsignedInteger v = 0;
        for (char c : _longstr) {
            // A digit counts its own value and a letter A to F or a to f counts ten and up: "0xff"
            // gives 255.
            SQUnsignedInteger d = isdigit((unsigned char)c) ? (SQUnsignedInteger)(c - '0')
                                                             : (SQUnsignedInteger)(toupper(c) - 'A' + 10);
            v = v * 16 + d;
        }
        _nvalue = (SQInteger)v;
        return TK_INTEGER;
    }
    case TOCTAL: {
        SQUnsignedInteger v = 0;
        for (char c : _longstr) v = v * 8 + (SQUnsignedInteger)(c - '0');
        _nvalue = (SQInteger)v;
        return TK_INTEGER;
    }
    }
    return 0;
}

// Called with a letter or '_' in _currdata, so the do loop always takes at least one character.
SQInteger SQLexer::ReadID() {
    _longstr.clear();
    do {
        _longstr.push_back((char)_currdata);
        Next();
    } while (isalnum((int)_currdata) || _currdata == '_');
    SQInteger res = GetIDType(std::string_view(_longstr.data(), _longstr.size()));
    // Only identifiers and the constructor keyword keep their text in _svalue; for other keywords
    // _svalue is left as it was.
    if (res == TK_IDENTIFIER || res == TK_CONSTRUCTOR) {
        _svalue = _longstr.c_str();
        _svaluelen = (SQInteger)_longstr.size();
    }
    return res;
}
