// The player as a user runs it: a case starts the built program in a fresh
// temporary directory holding the case's files, waits for it (a long
// deadline catches only a hang), and checks its exit code and its console:
// lines that must appear in order (other lines may stand between them),
// lines that must not appear, and lines that must appear exactly once. A
// line with a number that changes from run to run is given as a pattern.
// Every run starts with the banner, which start-up prints before the command
// line is read. Cases are folders (tests/player/cases/README.md) or, for the
// suites that check what a run writes, built by their tests.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

struct FixtureFile {
    std::string path;
    std::string bytes;
};

// One console line: its exact text, or a pattern the whole line matches.
struct ExpectedLine {
    ExpectedLine(const char* exact) : text(exact) {}
    ExpectedLine(std::string exact) : text(std::move(exact)) {}

    bool Matches(const std::string& line) const {
        return pattern ? std::regex_match(line, *pattern) : line == text;
    }

    std::string text; // the exact line, or the pattern's source for reports
    std::optional<std::regex> pattern;
};

ExpectedLine Matching(const std::string& pattern);

// A shipped file or folder of the source tree that a case's run folder
// carries, so that the case follows the shipped version.
struct ShippedCopy {
    std::string source;      // relative to the source tree
    std::string destination; // relative to the run folder; "." is the folder itself
};

struct PlayerCase {
    std::string id;
    std::vector<std::string> arguments; // after the program name
    std::vector<ShippedCopy> copies;    // written before files
    std::vector<FixtureFile> files;
    int exitCode = 0;
    std::vector<ExpectedLine> lines;     // in this order, after the banner
    std::vector<ExpectedLine> forbidden; // nowhere
    std::vector<ExpectedLine> once;      // exactly once
    std::string programName;             // argv[0]; empty: the player's full path
    // False: a copy of the player in the case's bin/ runs, with no data folder
    // of its own beside it (no start-up script, shader library or font).
    bool ownDataFolder = true;
    // A signal sent to the run once its console holds the line signalWhen (a
    // run that has not yet installed its handlers would simply die) and the
    // caller's watch, if any, is done; 0: none.
    int signal = 0;
    std::string signalWhen;
    // True: the console is a pipe the caller reads, closed just before the
    // signal goes, as `player | tee` when Ctrl+C ends tee first. The run's
    // lines after that are lost.
    bool consoleClosesAtSignal = false;
    std::vector<std::string> environment; // "NAME=value", replacing NAME
    // Made in the run folder before the run (parent folders too): symbolic
    // links (path, target) and FIFOs (path).
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> fifos;
    // Files of the run folder given mode 0444 before the run (its folder
    // stays writable).
    std::vector<std::string> readOnly;
    // The run's file-size limit (RLIMIT_FSIZE) in bytes, as a disk with that
    // much room for each file; the console's file counts too. 0: none.
    unsigned long fileSizeLimit = 0;
    // Folders of the run folder held under an exclusive flock for the whole
    // run, as another player holds its output folder (made when missing).
    std::vector<std::string> lockedFolders;
    // What must stand at a path of the run folder after the run (path, kind:
    // "file", "link", "fifo", "folder" or "missing").
    std::vector<std::pair<std::string, std::string>> after;
    // A pixel of a picture the run wrote (a TGA file of the run folder, as -R
    // writes them): each of R, G, B and A within 1 of the expected bytes.
    struct Pixel {
        std::string path;
        int x = 0, y = 0;
        int rgba[4] = {};
    };
    std::vector<Pixel> pixels;
};

// Test names and failure reports name a case by its id.
void PrintTo(const PlayerCase& playerCase, std::ostream* out);

struct RunResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;
    std::string errors;
    // The kind found at each of the case's after paths, in order.
    std::vector<std::string> afterKinds;
    // R, G, B, A of each of the case's pixels, in order; empty when the file
    // is no uncompressed 32-bit TGA holding that pixel.
    std::vector<std::vector<int>> pixels;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::vector<std::string> SplitLines(const std::string& text);
size_t CountLines(const std::string& output, const std::string& wanted);

// A file of the source tree (a path relative to its root).
std::string SourceFile(const std::string& path);

// Reads the folder's case.txt and files/ into playerCase, its id the
// folder's name; false with the reason in error when the case is malformed.
bool ReadCaseFolder(const std::filesystem::path& folder, PlayerCase& playerCase, std::string& error);

// Writes the case's copies and files into directory and runs the player
// there, with its output in stdout.txt and stderr.txt. Each "NAME=value" of
// overrides replaces that variable of the environment (after the case's
// own); watch, when given, is called while the player runs until it returns
// true.
RunResult RunCase(const std::filesystem::path& directory, const PlayerCase& playerCase,
                  const std::vector<std::string>& overrides = {}, const std::function<bool()>& watch = nullptr);

// The exit code and the console lines of a run against its case.
void ExpectConsole(const PlayerCase& playerCase, const RunResult& run);
