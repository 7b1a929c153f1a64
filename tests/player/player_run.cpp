/*
 * Runs the built player as a child process for one test case and checks what it showed.
 * ReadCaseFolder turns a case folder's case.txt and its files folder into a PlayerCase. RunCase
 * lays that case out in a working directory (copies from the source tree, fixture files, links,
 * FIFOs, read-only files, locked folders), spawns the player there with a prepared environment,
 * and signals it when a chosen console line appears. It then gathers a RunResult, which
 * ExpectConsole compares with the case, always checking the banner lines in order ahead of the
 * case's own lines.
 */
#include "tests/player/player_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The process's own environment, copied into each run's environment except for the variables a run
// replaces.
extern char** environ;

namespace {

// Path of the built player; runs that keep their own data folder spawn it directly.
constexpr const char* PlayerPath = ZE_PLAYER;
// Only a hang takes this long: a sanitized run on a busy machine ends well
// within it.
constexpr auto HangTimeout = std::chrono::minutes(5);

// Each case's console must show these lines in this order, before any of the case's own lines;
// other lines may come between them.
const std::vector<ExpectedLine> BannerLines = {
    "Kestrin stand-alone.",   "Version: 1.1.7",
    "Machine memory layout:", "    sizeof(bool) = 1",
    "    sizeof(char) = 1",   "    sizeof(short) = 2",
    "    sizeof(int) = 4",    "    sizeof(float) = 4",
    "Core memory layout:",    "Compiled with 6 logical texture stage(s), 3 UV set(s).",
    "Scene memory layout:",
};

// The player's folder without its last slash, as case lines name it.
std::string PlayerFolder() {
    // With a player at "/b/player", this gives "/b"; a path with no slash comes back whole,
    // because rfind yields npos and substr then keeps everything.
    const std::string path = PlayerPath;
    return path.substr(0, path.rfind('/'));
}

// A player program of its own in directory/bin, with no data folder beside
// it: a hard link to the built one, or a copy where links cannot be made.
std::string PlayerWithoutDataFolder(const std::filesystem::path& directory) {
    // A separate program path, so that the player finds no data folder beside itself.
    const std::filesystem::path program = directory / "bin" / "player";
    std::filesystem::create_directories(program.parent_path());
    std::error_code failed;
    // The error_code overloads clear failed on success, so a copy that works after a failed link
    // leaves failed empty and the path is returned.
    std::filesystem::create_hard_link(PlayerPath, program, failed);
    if (failed) std::filesystem::copy_file(PlayerPath, program, failed);
    // An empty string tells RunCase that no program could be made.
    return failed ? std::string() : program.string();
}

// The arguments of a run line: split on spaces, "double quotes" group.
std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    // started is set by a quote as well as by a character, so an empty quoted pair still yields an
    // argument: a "b c" "" gives a, then b c, then an empty string.
    bool quoted = false, started = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (c == ' ' && !quoted) {
            // Runs of spaces outside quotes give no empty arguments, because started stays false
            // after the first space.
            if (started) arguments.push_back(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started) arguments.push_back(current);
    return arguments;
}

// A line of case.txt as an expected line: "~" makes the value a pattern.
// ${PLAYER_DIR} in an exact line is the folder the player was built in.
ExpectedLine CaseLine(bool pattern, std::string value) {
    // A pattern line is left as written: ${PLAYER_DIR} is replaced only in exact lines.
    if (pattern) return Matching(value);
    const std::string token = "${PLAYER_DIR}";
    // Each occurrence is replaced, for example "${PLAYER_DIR}/data" with the player in "/b"
    // becomes "/b/data".
    for (size_t at = value.find(token); at != std::string::npos; at = value.find(token, at))
        value.replace(at, token.size(), PlayerFolder());
    return ExpectedLine(value);
}

// What stands at path, in the words of an after line; links not followed.
std::string KindOf(const std::filesystem::path& path) {
    std::error_code failed;
    // symlink_status reports a link itself rather than its target, so an after line can tell a
    // left-over link from the file it points at.
    switch (std::filesystem::symlink_status(path, failed).type()) {
    case std::filesystem::file_type::regular:
        return "file";
    case std::filesystem::file_type::symlink:
        return "link";
    case std::filesystem::file_type::fifo:
        return "fifo";
    case std::filesystem::file_type::directory:
        return "folder";
    case std::filesystem::file_type::not_found:
        return "missing";
    // Sockets and other types give "other", which ReadCaseFolder never accepts as an after kind,
    // so such a path never matches.
    default:
        return "other";
    }
}

// R, G, B, A of pixel (x, y) of an uncompressed 32-bit TGA file; empty when
// it is none or too small.
std::vector<int> TgaPixel(const std::filesystem::path& path, int x, int y) {
    const std::string bytes = ReadFile(path);
    // Only image type 2 (uncompressed true colour) with 32 bits per pixel is read; anything else,
    // or a missing file, gives an empty result.
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32) return {};
    // Width and height are little-endian 16-bit fields at bytes 12 to 15.
    const int width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
    const int height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Bit 0x20 of the descriptor byte marks top-first rows; bottom-first, y = 0 of a 120-row image
    // is stored as row 119.
    const int row = (uint8_t(bytes[17]) & 0x20) ? y : height - 1 - y; // top first, or bottom first
    // Pixel data starts after the 18-byte header and the image ID, whose length is byte 0.
    const size_t at = 18 + uint8_t(bytes[0]) + (size_t(row) * width + x) * 4;
    if (at + 4 > bytes.size()) return {};
    // Stored order is B, G, R, A; this reorders it to R, G, B, A.
    return {uint8_t(bytes[at + 2]), uint8_t(bytes[at + 1]), uint8_t(bytes[at]), uint8_t(bytes[at + 3])};
}

// Makes the case's links, FIFOs and held folders in directory; the held
// folders' descriptors go to locks. False with the reason in error.
bool MakeSpecialPaths(const std::filesystem::path& directory, const PlayerCase& playerCase,
                      std::vector<int>& locks, std::string& error) {
    // One error_code is reused: the parent-folder creation result is overwritten by the symlink
    // call, so only the link's own failure stops the run.
    std::error_code failed;
    // Each link is made as given, so its target may be relative or dangling.
    for (const auto& link : playerCase.links) {
        std::filesystem::create_directories((directory / link.first).parent_path(), failed);
        std::filesystem::create_symlink(link.second, directory / link.first, failed);
        if (failed) {
            error = "cannot make the link " + link.first + ": " + failed.message();
            return false;
        }
    }
    for (const std::string& fifo : playerCase.fifos) {
        std::filesystem::create_directories((directory / fifo).parent_path(), failed);
        // mkfifo fails if the path already exists, for example when a fixture file has the same
        // name.
        if (mkfifo((directory / fifo).c_str(), 0644) != 0) {
            error = "cannot make the FIFO " + fifo + ": " + std::strerror(errno);
            return false;
        }
    }
    // Runs after RunCase has written the fixture files, so read-only can name one of them.
    for (const std::string& file : playerCase.readOnly) {
        if (chmod((directory / file).c_str(), 0444) != 0) {
            error = "cannot make " + file + " read-only: " + std::strerror(errno);
            return false;
        }
    }
    // A folder is created if absent, then opened and locked exclusively without waiting; a lock
    // already held elsewhere fails the case setup instead of blocking.
    for (const std::string& folder : playerCase.lockedFolders) {
        std::filesystem::create_directories(directory / folder, failed);
        const int fd = open((directory / folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = "cannot lock " + folder + ": " + std::strerror(errno);
            if (fd >= 0) close(fd);
            return false;
        }
        // The descriptor stays open, and with it the lock, until RunCase's LockRelease closes it
        // after the run.
        locks.push_back(fd);
    }
    return true;
}

} // namespace

// The raw text is kept as well, for failure messages; ReadCaseFolder catches std::regex_error
// around calls that reach here.
ExpectedLine Matching(const std::string& pattern) {
    ExpectedLine line(pattern);
    line.pattern.emplace(pattern);
    return line;
}

// Lets GoogleTest print a case by its id rather than by its bytes.
void PrintTo(const PlayerCase& playerCase, std::ostream* out) {
    *out << playerCase.id;
}

// A missing or unreadable file gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Parent folders are made first, so fixture paths such as "data/a.txt" need no folder of their
    // own.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// getline drops each newline, and a last line without one is still kept: "a\n\nb" gives a, an
// empty line and b; "a\n" gives only a. A carriage return stays in the line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Counts whole lines equal to wanted; no pattern matching.
size_t CountLines(const std::string& output, const std::string& wanted) {
    const std::vector<std::string> lines = SplitLines(output);
    return size_t(std::count(lines.begin(), lines.end(), wanted));
}

// path is relative to the source tree, not to a run's directory.
std::string SourceFile(const std::string& path) {
    return ReadFile(std::filesystem::path(ZE_SOURCE_DIRECTORY) / path);
}

bool ReadCaseFolder(const std::filesystem::path& folder, PlayerCase& playerCase, std::string& error) {
    // The case is reset first so that nothing from an earlier read survives a reuse of the same
    // object.
    playerCase = PlayerCase();
    playerCase.id = folder.filename().string();
    std::ifstream in(folder / "case.txt");
    if (!in) {
        error = "no case.txt in " + folder.string();
        return false;
    }
    bool hasRun = false, hasExit = false;
    std::string line;
    // number counts every physical line, comments and blanks included, so messages point at the
    // line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // Files saved with CRLF endings read the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Whichever of ':' and '~' comes first ends the key: "line~ ^Frame \d+" is a pattern line
        // for "^Frame \d+".
        const size_t mark = line.find_first_of(":~");
        const std::string where = "case.txt(" + std::to_string(number) + "): ";
        if (mark == std::string::npos) {
            error = where + "no key in \"" + line + "\"";
            return false;
        }
        const std::string key = line.substr(0, mark);
        const bool pattern = line[mark] == '~';
        // One space after the key; the rest is the value, spaces included.
        std::string value = line.substr(mark + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        // Only line, absent and once build expected lines, so only they can throw on a bad
        // pattern.
        try {
            if (key == "line") {
                playerCase.lines.push_back(CaseLine(pattern, value));
                continue;
            }
            if (key == "absent") {
                playerCase.forbidden.push_back(CaseLine(pattern, value));
                continue;
            }
            if (key == "once") {
                playerCase.once.push_back(CaseLine(pattern, value));
                continue;
            }
        } catch (const std::regex_error& bad) {
            error = where + "bad pattern \"" + value + "\": " + bad.what();
            return false;
        }
        // Any other key given with '~' is refused rather than read as exact.
        if (pattern) {
            error = where + "\"" + key + "\" takes no pattern";
            return false;
        }
        if (key == "run") {
            // A later run line replaces an earlier one.
            playerCase.arguments = SplitArguments(value);
            hasRun = true;
        } else if (key == "exit") {
            char* end = nullptr;
            playerCase.exitCode = int(std::strtol(value.c_str(), &end, 10));
            // end must reach the string's end, so "3x" and an empty value are refused; "-1" is
            // accepted.
            hasExit = !value.empty() && *end == '\0';
            if (!hasExit) {
                error = where + "exit code \"" + value + "\" is not a number";
                return false;
            }
        } else if (key == "program") {
            playerCase.programName = value;
        } else if (key == "own-data-folder" && (value == "yes" || value == "no")) {
            playerCase.ownDataFolder = value == "yes";
        } else if (key == "signal" && (value == "TERM" || value == "INT" || value == "HUP")) {
            playerCase.signal = value == "TERM" ? SIGTERM : value == "INT" ? SIGINT : SIGHUP;
        } else if (key == "signal-when") {
            playerCase.signalWhen = value;
        } else if (key == "console" && value == "pipe-closed-at-signal") {
            playerCase.consoleClosesAtSignal = true;
        } else if (key == "env" && value.find('=') != std::string::npos) {
            playerCase.environment.push_back(value);
        } else if (key == "copy") {
            const std::vector<std::string> paths = SplitArguments(value);
            if (paths.size() != 2) {
                error = where + "copy takes a source and a destination";
                return false;
            }
            playerCase.copies.push_back({paths[0], paths[1]});
        } else if (key == "link" || key == "after") {
            const std::vector<std::string> values = SplitArguments(value);
            static const char* const kinds[] = {"file", "link", "fifo", "folder", "missing"};
            // An after line's kind must be one KindOf can report, except "other".
            if (values.size() != 2 || (key == "after" && std::find(std::begin(kinds), std::end(kinds),
                                                                   values[1]) == std::end(kinds))) {
                error = where + key + " takes a path and " + (key == "link" ? "a target" : "a kind");
                return false;
            }
            (key == "link" ? playerCase.links : playerCase.after).push_back({values[0], values[1]});
        } else if (key == "pixel") {
            const std::vector<std::string> values = SplitArguments(value);
            PlayerCase::Pixel pixel;
            bool numbers = values.size() == 7;
            // fields maps values 1 to 6 to x, y, R, G, B, A; x and y need only be non-negative,
            // the four bytes must also be at most 255.
            int* const fields[6] = {&pixel.x, &pixel.y, pixel.rgba, pixel.rgba + 1, pixel.rgba + 2, pixel.rgba + 3};
            for (size_t i = 1; numbers && i < 7; ++i) {
                char* end = nullptr;
                *fields[i - 1] = int(std::strtol(values[i].c_str(), &end, 10));
                // The loop stops at the first bad value: "shot.tga 3 4 255 0 0 255" passes,
                // "shot.tga 3 4 256 0 0 255" fails at R.
                numbers = *end == '\0' && *fields[i - 1] >= 0 && (i < 3 || *fields[i - 1] <= 255);
            }
            if (!numbers) {
                error = where + "pixel takes a path, x, y and four bytes R G B A";
                return false;
            }
            pixel.path = values[0];
            playerCase.pixels.push_back(pixel);
        } else if (key == "fifo") {
            playerCase.fifos.push_back(value);
        } else if (key == "file-size-limit") {
            char* end = nullptr;
            playerCase.fileSizeLimit = std::strtoul(value.c_str(), &end, 10);
            // Zero is refused because RunCase takes zero to mean no limit.
            if (value.empty() || *end != '\0' || playerCase.fileSizeLimit == 0) {
                error = where + "file-size-limit takes a number of bytes";
                return false;
            }
        } else if (key == "read-only") {
            playerCase.readOnly.push_back(value);
        } else if (key == "lock") {
            playerCase.lockedFolders.push_back(value);
        } else {
            error = where + "unknown key or value in \"" + line + "\"";
            return false;
        }
    }
    // Every case needs run and exit; when both are missing the message names run.
    if (!hasRun || !hasExit) {
        error = "case.txt lacks its " + std::string(hasRun ? "exit" : "run") + " line";
        return false;
    }
    // The signal and its trigger line must come together, and the closing console needs a signal
    // to close at.
    if (playerCase.signal != 0 && playerCase.signalWhen.empty()) {
        error = "case.txt: a signal needs its signal-when line";
        return false;
    }
    if (playerCase.consoleClosesAtSignal && playerCase.signal == 0) {
        error = "case.txt: a console closed at the signal needs the signal";
        return false;
    }
    const std::filesystem::path files = folder / "files";
    if (std::filesystem::is_directory(files)) {
        // Regular files only, at any depth, named relative to files with forward slashes so they
        // match case lines on every platform.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(files))
            if (entry.is_regular_file())
                playerCase.files.push_back(
                    {std::filesystem::relative(entry.path(), files).generic_string(), ReadFile(entry.path())});
    }
    return true;
}

RunResult RunCase(const std::filesystem::path& directory, const PlayerCase& playerCase,
                  const std::vector<std::string>& overrides, const std::function<bool()>& watch) {
    RunResult result;
    // Copies from the source tree come first, so fixture files written next overwrite anything a
    // copy put at the same path.
    for (const ShippedCopy& copy : playerCase.copies) {
        std::error_code failed;
        std::filesystem::create_directories((directory / copy.destination).parent_path(), failed);
        std::filesystem::copy(std::filesystem::path(ZE_SOURCE_DIRECTORY) / copy.source,
                              directory / copy.destination,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              failed);
        if (failed) {
            result.errors = "cannot copy " + copy.source + ": " + failed.message();
            return result;
        }
    }
    for (const FixtureFile& file : playerCase.files)
        WriteFile(directory / file.path, file.bytes);
    // Held until the run has ended.
    std::vector<int> locks;
    // Closes the lock descriptors on every return below, once the run has ended or setup failed.
    struct LockRelease {
        std::vector<int>& fds;
        ~LockRelease() {
            for (int fd : fds)
                close(fd);
        }
    } release{locks};
    // Special paths come after the files are written, so read-only and lock can refer to them.
    if (!MakeSpecialPaths(directory, playerCase, locks, result.errors)) return result;

    const std::string program =
        playerCase.ownDataFolder ? std::string(PlayerPath) : PlayerWithoutDataFolder(directory);
    if (program.empty()) {
        result.errors = "no copy of the player could be made";
        return result;
    }
    const std::string outPath = (directory / "stdout.txt").string();
    const std::string errPath = (directory / "stderr.txt").string();
    const std::string dir = directory.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes into directory before exec, so relative paths in the arguments resolve
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Standard input is /dev/null, so a run that reads its console gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A piped console: the run writes into console[1], read here from console[0].
    int console[2] = {-1, -1};
    if (playerCase.consoleClosesAtSignal) {
        // O_CLOEXEC keeps both ends out of the child; dup2 gives it the write end as its standard
        // output without that flag.
        if (pipe2(console, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            result.errors = std::string("pipe: ") + std::strerror(errno);
            return result;
        }
        // The read end does not block, so draining stops as soon as the pipe is empty.
        fcntl(console[0], F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_adddup2(&actions, console[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // argv[0] may be a given program name, but the spawned file is always program.
    std::vector<std::string> arguments{playerCase.programName.empty() ? program : playerCase.programName};
    arguments.insert(arguments.end(), playerCase.arguments.begin(), playerCase.arguments.end());
    std::vector<char*> argv;
    // argv points into arguments, which must outlive posix_spawn.
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    // GPU renderers draw on Mesa through SDL's offscreen driver (no X
    // server); sound goes nowhere: OpenAL Soft's null backend, SDL's dummy
    // driver. The case's variables and then the caller's replace these.
    std::vector<std::string> replacements = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                             "SDL_AUDIODRIVER=dummy"};
    // Merge order is defaults, then the case's env lines, then the caller's overrides.
    replacements.insert(replacements.end(), playerCase.environment.begin(), playerCase.environment.end());
    replacements.insert(replacements.end(), overrides.begin(), overrides.end());
    std::vector<std::string> environment;
    // Compares names up to and including '=', so "SDL_VIDEODRIVER=x11" from this process is
    // dropped when a replacement sets SDL_VIDEODRIVER.
    auto replaced = [&replacements](const std::string& variable) {
        return std::any_of(replacements.begin(), replacements.end(), [&variable](const std::string& entry) {
            return variable.compare(0, entry.find('=') + 1, entry, 0, entry.find('=') + 1) == 0;
        });
    };
    // ASAN_OPTIONS from this process is never copied as it stands; it is rebuilt below.
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0 && !replaced(*variable))
            environment.push_back(*variable);
    }
    // A later replacement of the same variable wins.
    for (size_t i = 0; i < replacements.size(); ++i) {
        const std::string name = replacements[i].substr(0, replacements[i].find('=') + 1);
        // With "SDL_AUDIODRIVER=dummy" and a case line "SDL_AUDIODRIVER=alsa", only the case's
        // value reaches the run.
        const bool later = std::any_of(replacements.begin() + long(i) + 1, replacements.end(),
                                       [&name](const std::string& entry) { return entry.rfind(name, 0) == 0; });
        if (!later) environment.push_back(replacements[i]);
    }
    // The GL driver's own allocations are still held at exit and cannot be
    // told apart from ours once it is unloaded: a run on a GPU renderer
    // keeps every sanitizer check but leak detection. (The default renderer,
    // without -r, is "gl2".)
    const char* asan = getenv("ASAN_OPTIONS");
    std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "");
    const std::vector<std::string>& given = playerCase.arguments;
    // A run counts as GPU when gl2 or egl2 appears among the arguments, or when no -r is given;
    // "-r soft" keeps leak detection.
    const bool gpu = std::find(given.begin(), given.end(), "gl2") != given.end() ||
                     std::find(given.begin(), given.end(), "egl2") != given.end() ||
                     std::find(given.begin(), given.end(), "-r") == given.end();
    // The extra option is joined with ':' only when the inherited options are not empty.
    if (gpu) asanOptions += asan && *asan ? ":detect_leaks=0" : "detect_leaks=0";
    environment.push_back(asanOptions);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The run starts with SIGPIPE's default action, as from a shell, whatever
    // this process did with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The run inherits the limit, lowered here only while it is spawned.
    struct rlimit ownLimit {};
    // The limit is lowered in this process just before spawning, because the child inherits it at
    // that point; only the soft limit changes.
    const bool limited = playerCase.fileSizeLimit != 0 && getrlimit(RLIMIT_FSIZE, &ownLimit) == 0;
    if (limited) {
        struct rlimit lowered = ownLimit;
        lowered.rlim_cur = rlim_t(playerCase.fileSizeLimit);
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    // Restored straight after the spawn, so the test process's own writes are not limited.
    if (limited) setrlimit(RLIMIT_FSIZE, &ownLimit);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so that the run holds the only writer.
    if (console[1] >= 0) close(console[1]);
    if (spawned != 0) {
        if (console[0] >= 0) close(console[0]);
        result.errors = std::string("posix_spawn: ") + std::strerror(spawned);
        return result;
    }
    // What the run has written so far; a piped console is drained into
    // stdout.txt first, as tee would.
    auto consoleText = [&console, &outPath]() {
        if (console[0] >= 0) {
            // Drained bytes are appended to stdout.txt, so the file always holds the whole console
            // so far, and output after the pipe closes is not lost.
            std::ofstream out(outPath, std::ios::binary | std::ios::app);
            char bytes[4096];
            ssize_t got = 0;
            while ((got = read(console[0], bytes, sizeof bytes)) > 0)
                out.write(bytes, got);
        }
        return ReadFile(outPath);
    };
    // Polls every 5 ms until the run exits, watch has reported, the trigger line has appeared, or
    // the deadline has passed.
    const auto deadline = std::chrono::steady_clock::now() + HangTimeout;
    bool signalSent = playerCase.signal == 0;
    int status = 0;
    // Without a watch function the run counts as watched from the start.
    bool watched = !watch;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (!watched) watched = watch();
        // The search is for signalWhen followed by a newline, so it matches any line that ends
        // with it, and a half-written line does not match.
        if (!signalSent && watched && consoleText().find(playerCase.signalWhen + "\n") != std::string::npos) {
            // For a console closed at the signal, the read end is closed before the signal, so the
            // run's later writes to it meet a closed pipe.
            if (console[0] >= 0) {
                close(console[0]);
                console[0] = -1;
            }
            // The signal is sent once; signalSent stays true afterwards.
            kill(pid, playerCase.signal);
            signalSent = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A hung run is killed and reaped so that no child outlives the test.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The exit code is set only for a normal exit; a death by signal is reported in errors
    // instead.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.errors += "ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
    // after kinds and pixels are read in case order once the run has ended, so ExpectConsole can
    // pair them by index.
    for (const auto& expected : playerCase.after)
        result.afterKinds.push_back(KindOf(directory / expected.first));
    for (const PlayerCase::Pixel& pixel : playerCase.pixels)
        result.pixels.push_back(TgaPixel(directory / pixel.path, pixel.x, pixel.y));
    // The final drain picks up whatever the run wrote between the last poll and its exit.
    result.output = consoleText();
    if (console[0] >= 0) close(console[0]);
    result.errors += ReadFile(errPath);
    return result;
}

void ExpectConsole(const PlayerCase& playerCase, const RunResult& run) {
    // A timed-out run stops the checks, since its console is incomplete.
    ASSERT_FALSE(run.timedOut) << "the run did not end";
    EXPECT_EQ(run.exitCode, playerCase.exitCode);

    const std::vector<std::string> lines = SplitLines(run.output);
    // Expected lines are matched as an ordered subsequence: with expected A, B, output A, X, B
    // passes and B, A fails at B.
    std::vector<ExpectedLine> expected = BannerLines;
    expected.insert(expected.end(), playerCase.lines.begin(), playerCase.lines.end());
    size_t at = 0;
    for (const ExpectedLine& wanted : expected) {
        while (at < lines.size() && !wanted.Matches(lines[at]))
            ++at;
        EXPECT_LT(at, lines.size()) << "missing, or out of order: \"" << wanted.text << "\"";
        // Only the first missing line is reported; the rest would fail for the same reason.
        if (at == lines.size()) break;
        ++at;
    }
    // An absent line fails for every console line it matches, including banner lines.
    for (const ExpectedLine& banned : playerCase.forbidden) {
        for (const std::string& line : lines)
            EXPECT_FALSE(banned.Matches(line)) << "\"" << line << "\"";
    }
    for (const ExpectedLine& single : playerCase.once) {
        // A once line must match exactly one console line: zero and two both fail.
        const size_t count = size_t(
            std::count_if(lines.begin(), lines.end(), [&single](const std::string& line) { return single.Matches(line); }));
        EXPECT_EQ(count, 1u) << "\"" << single.text << "\"";
    }
    // The sizes must agree before the pairs are compared by index.
    ASSERT_EQ(run.afterKinds.size(), playerCase.after.size());
    for (size_t i = 0; i < playerCase.after.size(); ++i)
        EXPECT_EQ(run.afterKinds[i], playerCase.after[i].second)
            << "after the run: " << playerCase.after[i].first;
    ASSERT_EQ(run.pixels.size(), playerCase.pixels.size());
    for (size_t i = 0; i < playerCase.pixels.size(); ++i) {
        const PlayerCase::Pixel& pixel = playerCase.pixels[i];
        const std::vector<int>& found = run.pixels[i];
        // Each channel may differ by at most one level; an empty result from TgaPixel is never
        // near.
        bool near = found.size() == 4;
        for (size_t c = 0; near && c < 4; ++c)
            near = std::abs(found[c] - pixel.rgba[c]) <= 1;
        std::string shown;
        // The found channels are joined with spaces for the message, or shown as "no such pixel"
        // when empty.
        for (int channel : found)
            shown += (shown.empty() ? "" : " ") + std::to_string(channel);
        EXPECT_TRUE(near) << pixel.path << " at " << pixel.x << ", " << pixel.y << ": "
                          << (found.empty() ? "no such pixel" : shown) << " instead of " << pixel.rgba[0] << " "
                          << pixel.rgba[1] << " " << pixel.rgba[2] << " " << pixel.rgba[3];
    }
}
