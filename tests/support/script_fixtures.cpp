/*
 * Reads the comment directives of a script into a ScriptExpectation, runs the script through the
 * runner in its own scratch folder by way of the shell, and compares what came out, line by line.
 * ParseScriptExpectation finds on each source line the first "// " followed by a name from
 * kDirectives, which decides the stream the text belongs to, whether it is unescaped and whether a
 * line feed follows it. RunScript builds one sh command that reads standard output through a pipe
 * and sends standard error to a file beside the scratch folder. CheckScript chains these steps:
 * parse, stop on a malformed comment, run, then join the CompareLines reports for both streams and
 * the exit-code check into one message.
 */
#include "tests/support/script_fixtures.h"

#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/files.h"

namespace {

// Which part of the expectation a directive fills: output and errorOutput append an ExpectedLine,
// while exitCode and environment set a value.
enum class Target { output, errorOutput, exitCode, environment };

// One comment form: escaped sends the text through Unescape, and newline false marks the line that
// must end its stream with no line feed.
struct Directive {
    const char* name;
    Target target;
    bool escaped;
    bool newline;
};

// Longer names first where one starts another.
const Directive kDirectives[] = {
    {"expect-no-newline:", Target::output, false, false},
    {"expect-escaped:", Target::output, true, true},
    {"expect:", Target::output, false, true},
    {"stderr-no-newline:", Target::errorOutput, false, false},
    {"stderr-escaped:", Target::errorOutput, true, true},
    {"stderr:", Target::errorOutput, false, true},
    {"exit:", Target::exitCode, false, true},
    {"env:", Target::environment, false, true},
};

// The value of one hex digit in either case, or -1 for any other byte, so a caller can test two
// digits with one comparison against zero.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fails on any other escape, on a backslash at the very end and on fewer than two hex digits. For
// example, x7F after a backslash gives high 7 and low 15, so the byte is 7 * 16 + 15 = 127.
bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        // Moves to the escape letter; a lone backslash at the end leaves nothing to read.
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\':
            out->push_back('\\');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 'x': {
            int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) return false;
            out->push_back(char(high * 16 + low));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// The directive a source line holds, if any, and the text after it.
const Directive* FindDirective(const std::string& line, std::string* rest) {
    // Tries each "// " on the line in turn, so a comment whose text is not a directive is passed
    // over and a later one can still match; the first match wins.
    for (size_t at = line.find("// "); at != std::string::npos; at = line.find("// ", at + 1)) {
        for (const Directive& d : kDirectives) {
            size_t length = std::char_traits<char>::length(d.name);
            if (line.compare(at + 3, length, d.name) != 0) continue;
            *rest = line.substr(at + 3 + length);
            // Only one space after the colon is dropped, so "expect:  x" expects " x", keeping its
            // leading space.
            if (!rest->empty() && rest->front() == ' ') rest->erase(0, 1);
            return &d;
        }
    }
    return nullptr;
}

// Renders text for messages. Backslash, tab, carriage return and every other control or non-ASCII
// byte are written in the forms Unescape reads, so a line feed shows as x0A after a backslash and
// trailing spaces stay visible inside the quotes.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else
            out.push_back(char(c));
    }
    return out + "\"";
}

// Wraps text in single quotes, inside which sh treats nothing as special. Each quote in the text
// becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

} // namespace

// Splits the source at line feeds and counts lines from 1; a final line feed adds no empty line,
// because the loop stops once start reaches the end.
ScriptExpectation ParseScriptExpectation(const std::string& source) {
    ScriptExpectation result;
    size_t start = 0;
    for (int lineNumber = 1; start < source.size(); ++lineNumber) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        start = end + 1;
        std::string rest;
        const Directive* directive = FindDirective(line, &rest);
        if (!directive) continue;
        // Keeps only the first problem, with its script line, but parsing goes on, so later
        // directives are still collected.
        auto fail = [&](const std::string& why) {
            if (result.problem.empty())
                result.problem = "script line " + std::to_string(lineNumber) + ": " + why;
        };
        switch (directive->target) {
        case Target::exitCode: {
            char* after = nullptr;
            // strtol accepts a sign and leading white space; any text left after the digits,
            // trailing spaces included, rejects the line.
            long code = std::strtol(rest.c_str(), &after, 10);
            if (rest.empty() || *after != '\0')
                fail("exit takes a whole number");
            else
                result.exitCode = int(code);
            break;
        }
        case Target::environment: {
            // Splits at the first '=', so "A=b=c" sets A to "b=c"; an empty name is rejected, but
            // an empty value is kept.
            size_t equals = rest.find('=');
            if (equals == std::string::npos || equals == 0)
                fail("env takes NAME=value");
            else
                result.environment.emplace_back(rest.substr(0, equals), rest.substr(equals + 1));
            break;
        }
        case Target::output:
        case Target::errorOutput: {
            auto& lines = directive->target == Target::output ? result.output : result.errorOutput;
            // A no-newline line must be the last in its stream; a line after it is reported and
            // still appended.
            if (!lines.empty() && !lines.back().newline) fail("nothing may follow a no-newline line");
            ExpectedLine expected;
            expected.scriptLine = lineNumber;
            expected.newline = directive->newline;
            if (!directive->escaped)
                expected.text = rest;
            else if (!Unescape(rest, &expected.text))
                fail("bad escape in " + Quoted(rest));
            lines.push_back(expected);
            break;
        }
        }
    }
    return result;
}

// Each line's text, followed by a line feed unless the line is marked no-newline: a, then b
// without a line feed, gives "a\nb".
std::string ExpectedText(const std::vector<ExpectedLine>& lines) {
    std::string text;
    for (const ExpectedLine& line : lines)
        text += line.text + (line.newline ? "\n" : "");
    return text;
}

std::string CompareLines(const std::vector<ExpectedLine>& expected, const std::string& actual,
                         const char* stream) {
    size_t position = 0;
    for (size_t index = 0; index < expected.size(); ++index) {
        const ExpectedLine& line = expected[index];
        std::string where = std::string(stream) + " line " + std::to_string(index + 1) +
                            " (expected at script line " + std::to_string(line.scriptLine) + ")";
        // An expected empty line is still matched by a lone line feed, because position stays
        // below the size until that line is read.
        if (position >= actual.size())
            return where + " is missing: expected " + Quoted(line.text) + ", the output ended";
        size_t end = actual.find('\n', position);
        bool newline = end != std::string::npos;
        if (!newline) end = actual.size();
        std::string got = actual.substr(position, end - position);
        if (got != line.text)
            return where + " differs:\n  expected " + Quoted(line.text) + "\n  actual   " + Quoted(got);
        if (newline != line.newline)
            return where +
                   (line.newline ? " lacks its line feed" : " has a line feed the script does not expect");
        // A line with no line feed leaves position at the end, so any later expectation is
        // reported missing.
        position = newline ? end + 1 : end;
    }
    // Text left after every expectation has matched is reported as the next line, cut at its line
    // feed.
    if (position < actual.size()) {
        size_t end = actual.find('\n', position);
        std::string got =
            actual.substr(position, end == std::string::npos ? std::string::npos : end - position);
        return std::string(stream) + " line " + std::to_string(expected.size() + 1) +
               " is not expected (the script states no more): " + Quoted(got);
    }
    return std::string();
}

std::vector<std::string> ScriptNames(const std::string& root) {
    return FilesUnder(root, ".nut");
}

// Each byte that is not a letter or digit becomes '_', so strings/a-b gives strings_a_b; RunScript
// uses the same name for the scratch folder.
std::string ScriptTestName(const std::string& script) {
    std::string name;
    for (char c : script)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

bool IsPendingScript(const std::string& script) {
    return script.compare(0, 8, "pending/") == 0;
}

ScriptRun RunScript(const std::string& runner, const std::string& root, const std::string& script,
                    const ScriptExpectation& expectation, const std::string& scratchRoot,
                    const std::string& options) {
    namespace fs = std::filesystem;
    ScriptRun run;
    // The folder is emptied first, so each run starts with only the copied script; this includes
    // the second run of a PlainRun pair, which shares the same scratch root.
    const fs::path scratch = fs::path(scratchRoot) / ScriptTestName(script);
    const fs::path source = fs::path(root) / (script + ".nut");
    const std::string file = source.filename().string();
    std::error_code error;
    fs::remove_all(scratch, error);
    fs::create_directories(scratch, error);
    // A failed copy returns with exited false, so CheckScript reports it as an abnormal exit and
    // shows this message as standard error.
    if (!fs::copy_file(source, scratch / file, error)) {
        run.errorOutput =
            "cannot copy " + source.string() + " to " + scratch.string() + ": " + error.message();
        return run;
    }
    // Standard error goes to a file beside the scratch folder, not inside it, and the redirection
    // replaces anything left from an earlier run.
    const std::string errorFile = scratch.string() + ".stderr";
    std::string command = "cd " + ShellQuoted(scratch.string()) + " && ";
    // Names are written unquoted and values quoted, as NAME='value' words before the runner, which
    // sh sets for that command only.
    for (const auto& variable : expectation.environment)
        command += variable.first + "=" + ShellQuoted(variable.second) + " ";
    command += ShellQuoted(runner) + " ";
    // Options are not quoted, so "-p" reaches the runner as one word and several options split at
    // spaces.
    if (!options.empty()) command += options + " ";
    command += ShellQuoted(file) + " 2>" + ShellQuoted(errorFile);
    FILE* pipe = popen(command.c_str(), "r");
    // If the shell cannot be started, the run keeps exited false and empty texts.
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), count);
    int status = pclose(pipe);
    // pclose gives the shell's wait status. A status that is not a normal exit sets exited false
    // and exitCode -1, while a failed cd or a runner sh cannot find still ends the shell normally
    // with a nonzero code.
    run.exited = status != -1 && WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.errorOutput = ReadWholeFile(errorFile);
    return run;
}

std::string CheckScript(const std::string& runner, const std::string& root, const std::string& script,
                        const std::string& scratchRoot) {
    bool found = false;
    ScriptExpectation expectation =
        ParseScriptExpectation(ReadWholeFile(root + "/" + script + ".nut", &found));
    if (!found) return "cannot read " + root + "/" + script + ".nut";
    // A malformed comment stops the check before the script runs.
    if (!expectation.problem.empty()) return expectation.problem;
    ScriptRun run = RunScript(runner, root, script, expectation, scratchRoot);
    if (!run.exited) return "the runner did not exit normally; standard error:\n" + run.errorOutput;
    std::string report;
    // Puts each non-empty part on its own line, so the report stays empty only when every check
    // came back empty.
    auto add = [&report](const std::string& part) {
        if (!part.empty()) report += (report.empty() ? "" : "\n") + part;
    };
    add(CompareLines(expectation.output, run.output, "output"));
    add(CompareLines(expectation.errorOutput, run.errorOutput, "standard error"));
    // Only the low eight bits of an exit status reach the wait status, so the expectation is
    // masked the same way: exit: -1 expects 255, and exit: 257 expects 1.
    if (run.exitCode != (expectation.exitCode & 0xFF))
        add("exit code " + std::to_string(run.exitCode) + ", expected " +
            std::to_string(expectation.exitCode));
    return report;
}
