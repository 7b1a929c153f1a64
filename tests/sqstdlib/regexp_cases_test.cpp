// Regexp cases as data: data/regexp_cases.txt holds generated patterns, subjects and start
// offsets with the answers of the language's reference interpreter (tools/rex_differential.py
// writes it); each case runs through `q` of data/regexp_query.sq and must give the same line.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script_host.h"

namespace {

// One case per data line: the file line for failure messages, pattern and subject as raw bytes
// after Unescape, the start offset passed to `q`, and the expected answer, which is kept as
// written and compared as text.
struct RegexpCase {
    int line = 0;
    std::string pattern;
    std::string subject;
    SQInteger start = 0;
    std::string answer;
};

// `\\` and `\xHH` back to bytes.
std::string Unescape(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled backslash becomes one backslash byte, so a lone `\` followed by anything other
        // than `\` or `x` is copied through unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += (char)std::stoi(text.substr(i + 2, 2), nullptr, 16);
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::vector<RegexpCase> ReadCases(const std::string& path) {
    std::vector<RegexpCase> cases;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // `number` counts every physical line, including blank and `#` lines, so failure messages name
    // the real line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        // getline drops a trailing empty field, so a line ending in a tab with an empty answer
        // yields 3 fields and is reported, not read.
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() != 4) {
            ADD_FAILURE() << path << ":" << number << ": wants 4 fields separated by tabs";
            continue;
        }
        cases.push_back({number, Unescape(fields[0]), Unescape(fields[1]), std::stoi(fields[2]), fields[3]});
    }
    return cases;
}

// The answer line `q` gives for the case, or the error that stopped it.
std::string Answer(ScriptHost* host, const RegexpCase& c) {
    HSQUIRRELVM v = host->vm();
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "q", -1);
    sq_get(v, -2);
    sq_pushroottable(v);
    // Explicit lengths keep any zero bytes produced by `\x00` inside the pushed strings.
    sq_pushstring(v, c.pattern.data(), (SQInteger)c.pattern.size());
    sq_pushstring(v, c.subject.data(), (SQInteger)c.subject.size());
    sq_pushinteger(v, c.start);
    std::string answer = "call failed: " + host->errors;
    // Four parameters are the root table as `this` plus pattern, subject and start; the answer is
    // replaced only when `q` returns a string.
    if (SQ_SUCCEEDED(sq_call(v, 4, SQTrue, SQFalse))) {
        const SQChar* text = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(v, -1, &text))) answer = text;
    }
    // Restoring the saved top drops the root table, `q` and any return value whether or not the
    // call succeeded.
    sq_settop(v, top);
    return answer;
}

TEST(SqstdlibRegexpCases, AnswersOfTheReference) {
    ScriptHost host;
    std::ifstream query(ZE_TEST_DATA "/regexp_query.sq", std::ios::binary);
    std::stringstream code;
    code << query.rdbuf();
    ASSERT_TRUE(host.RunString(code.str(), "regexp_query.sq")) << host.errors;

    std::vector<RegexpCase> cases = ReadCases(ZE_TEST_DATA "/regexp_cases.txt");
    // Without this check, a missing or empty case file would pass with nothing tested.
    ASSERT_FALSE(cases.empty()) << "no cases in " ZE_TEST_DATA "/regexp_cases.txt";
    for (const RegexpCase& c : cases)
        EXPECT_EQ(Answer(&host, c), c.answer) << "regexp_cases.txt:" << c.line << ": pattern \"" << c.pattern
                                              << "\" subject \"" << c.subject << "\" from " << c.start;
}

} // namespace
