// The editor: the command-line printer, the command stack, running commands with the
// host's flag rules, editor reactors and the prompts.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <sstream>
#include <vector>

#include "draxel/editor.h"
#include "command_line.h"
#include "command_run.h"
#include "documents_internal.h"
#include "drawing_settings.h"
#include "runtime_state.h"
#include "platform/letter_case.h"
#include "undo_internal.h"

using namespace draxel_host;

// ---------------------------------------------------------------- printf

namespace {

// The host's real format: the shortest decimal text, with at most `digits` significant
// digits, that reads back as the same number.
KvString formatHostReal(double v, int digits) {
    // A precision that was not given arrives as -1 and becomes 17, the digits that let every
    // double read back unchanged.
    if (digits <= 0 || digits > 17) digits = 17;
    char buf[64];
    int p = 1;
    for (; p <= digits; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    // %g writes an exponent once it reaches the digits asked for ("2e+01" for 20); the plain
    // form is taken when it is no longer.
    if (const char* e = std::strchr(buf, 'e')) {
        // For 20 the loop stops at p = 1 with "2e+01": the exponent is 1, decimals come to max(0,
        // 1 - 1 - 1) = 0, and "20" is shorter, so it is taken. For 0.00001 the plain form
        // "0.00001" is longer than "1e-05", so the exponent stays. When no length read back, p has
        // gone one past digits, hence the min.
        const int exponent = std::atoi(e + 1);
        const int decimals = std::max(0, std::min(p, digits) - 1 - exponent);
        char plain[400];
        const int n = std::snprintf(plain, sizeof plain, "%.*f", decimals, v);
        if (n > 0 && size_t(n) < sizeof plain && size_t(n) <= std::strlen(buf) && std::strtod(plain, nullptr) == v)
            return widen(plain);
    }
    return widen(buf);
}

// One conversion through swprintf, into a buffer that grows until the text fits: a long
// string or a wide field does not fit any fixed buffer.
template <class T>
KvString formatOne(const std::wstring& spec, T value) {
    std::vector<wchar_t> buf(256);
    for (;;) {
        int n = std::swprintf(buf.data(), buf.size(), spec.c_str(), value);
        // swprintf only returns a negative number when the text does not fit and does not tell the
        // size needed, so the buffer grows fourfold and the call is repeated.
        if (n >= 0) return KvString(buf.data(), static_cast<size_t>(n));
        // A conversion error is negative too and no larger buffer cures it; the limit of about a
        // million characters ends the loop with empty text.
        if (buf.size() >= (size_t(1) << 20)) return KvString();
        buf.resize(buf.size() * 4);
    }
}

// Walks the format once, rebuilds each conversion as a spec of its own and hands it to formatOne
// with one argument. Arguments must be taken from args in the order and with the types the caller
// passed, or every later one is misread. A null format gives empty text.
KvString vformat(const wchar_t* format, va_list args) {
    KvString out;
    if (!format) return out;
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        // The start is kept so that a conversion not known here can be copied out as it was
        // written.
        const wchar_t* start = p++;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        std::wstring flags;
        while (*p && std::wcschr(L"-+ #0", *p)) flags += *p++;
        int width = -1, precision = -1;
        if (*p == L'*') {
            // A "*" takes its int from the arguments before the value itself, so it has to be read
            // at this point.
            width = va_arg(args, int);
            ++p;
        } else if (std::iswdigit(*p)) {
            width = static_cast<int>(std::wcstol(p, const_cast<wchar_t**>(&p), 10));
        }
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                // The call also moves p past the digits; a "." with no digits after it gives
                // precision 0, as in C.
                precision = static_cast<int>(std::wcstol(p, const_cast<wchar_t**>(&p), 10));
            }
        }
        std::wstring length;
        while (*p && std::wcschr(L"hlLqjzt", *p) && !(*p == L'q')) length += *p++;
        // At the end of the text p stays on the terminator, so a format ending in the middle of a
        // conversion also ends the loop.
        wchar_t conv = *p ? *p++ : 0;
        std::wstring spec = L"%" + flags;
        if (width >= 0) spec += std::to_wstring(width);
        if (precision >= 0) spec += L"." + std::to_wstring(precision);
        switch (conv) {
            case L's': {
                // "%hs" takes narrow text and other "%s" forms take wide text. Both are wide by
                // the time they are formatted, so the spec uses "ls".
                if (length == L"h") {
                    const char* s = va_arg(args, const char*);
                    KvString w = widen(s ? s : "(null)");
                    out += width < 0 && precision < 0 ? w : formatOne(spec + L"ls", w.c_str());
                } else {
                    const wchar_t* s = va_arg(args, const wchar_t*);
                    KvString w = s ? s : L"(null)";
                    // With neither width nor precision there is nothing to format, so the text is
                    // appended directly and formatOne's size limit does not apply to it.
                    out += width < 0 && precision < 0 ? w : formatOne(spec + L"ls", w.c_str());
                }
                break;
            }
            case L'c': {
                out += formatOne(spec + L"lc", va_arg(args, wint_t));
                break;
            }
            case L'd': case L'i': case L'u': case L'x': case L'X': case L'o': {
                std::wstring full = spec + length + conv;
                // The type read must have the size the caller passed; shorter lengths such as "h"
                // arrive as int, because variable arguments are promoted.
                if (length == L"ll" || length == L"j") {
                    out += formatOne(full, va_arg(args, long long));
                } else if (length == L"l" || length == L"z" || length == L"t") {
                    out += formatOne(full, va_arg(args, long));
                } else {
                    out += formatOne(full, va_arg(args, int));
                }
                break;
            }
            case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A': {
                out += formatOne(spec + conv, va_arg(args, double));
                break;
            }
            case L'q': {
                // "%.<n>q<m>": m (one digit) is the unit mode; 0 is plain decimal.
                if (*p && std::iswdigit(*p)) ++p;
                out += formatHostReal(va_arg(args, double), precision);
                break;
            }
            case L'p': {
                out += formatOne(L"%p", va_arg(args, void*));
                break;
            }
            default:
                // Copied from the "%" on, and no argument is used up for it.
                out.append(start, p);
                break;
        }
    }
    return out;
}

}  // namespace

int kvutPrintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    KvString text = vformat(format, args);
    va_end(args);
    writeTranscript(text);
    // The count is of the characters after formatting, not of the arguments.
    return static_cast<int>(text.size());
}

KvString kvutFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    KvString text = vformat(format, args);
    va_end(args);
    return text;
}

// ---------------------------------------------------------------- commands

namespace {

struct CommandTable : KvEdCommandStack {
    // Each command is allocated on its own, so pointers given out by addCommand, lookupCmd and
    // commands stay good while the list grows. They end when removeCmd or removeGroup erases the
    // command.
    std::vector<std::unique_ptr<KvEdCommand>> commands;  // registration order
};

CommandTable& commandTable() { return *ownedRegistryEntry<CommandTable>(L"DRXL_REGISTERED_COMMANDS"); }

// The commands running in each document, innermost last. A document's entry goes when its
// last command ends, so a later document at the same address starts with none.
std::map<const KvApDocument*, std::vector<KvString>>& runningCommands() {
    static std::map<const KvApDocument*, std::vector<KvString>> stacks;
    return stacks;
}

// Removes the innermost name, so commands of one document must end in the reverse of the order
// they began. Erasing an emptied stack keeps the rule that a stack in the map has at least one
// name, which kvedGetCommandForDocument needs for its back().
void popRunningCommand(const KvApDocument* doc) {
    auto it = runningCommands().find(doc);
    if (it == runningCommands().end()) return;
    it->second.pop_back();
    if (it->second.empty()) runningCommands().erase(it);
}

// "CMDACTIVE" while a command runs.
constexpr int kCmdActiveCommand = 0x1;

// A variable that cannot be read counts as 0.
short shortVar(const wchar_t* name) {
    KvResBuf rb;
    return kvedGetVar(name, &rb) == RTNORM ? rb.rint : 0;
}

}  // namespace

KvEdCommandStack* KvEdCommandStack::get() { return &commandTable(); }

Drxl::ErrorStatus KvEdCommandStack::addCommand(const wchar_t* group, const wchar_t* globalName,
                                               const wchar_t* localName, int32_t flags, KvRxFunctionPtr func,
                                               void*, int, void*, KvEdCommand** cmdOut) {
    if (!group || !globalName || !func) return Drxl::eInvalidInput;
    CommandTable& t = commandTable();
    // Global names are unique across all groups and without regard to case: "Line" in one group
    // blocks "LINE" in another. Local names are not compared.
    for (auto& c : t.commands)
        if (platform::sameTextNoCase(c->globalName(), globalName)) return Drxl::eDuplicateKey;
    t.commands.push_back(
        std::make_unique<KvEdCommand>(group, globalName, localName ? localName : globalName, flags, func));
    // The stack keeps ownership; the caller gets a pointer to look at.
    if (cmdOut) *cmdOut = t.commands.back().get();
    record(L"addCommand " + KvString(group) + L" " + globalName);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvEdCommandStack::removeCmd(const wchar_t* group, const wchar_t* globalName) {
    CommandTable& t = commandTable();
    for (auto it = t.commands.begin(); it != t.commands.end(); ++it) {
        // The group has to match exactly, the command name in any case.
        if ((*it)->groupName() == group && platform::sameTextNoCase((*it)->globalName(), globalName)) {
            t.commands.erase(it);
            record(L"removeCmd " + KvString(group) + L" " + globalName);
            return Drxl::eOk;
        }
    }
    return Drxl::eKeyNotFound;
}

Drxl::ErrorStatus KvEdCommandStack::removeGroup(const wchar_t* group) {
    CommandTable& t = commandTable();
    size_t before = t.commands.size();
    std::erase_if(t.commands, [&](auto& c) { return c->groupName() == group; });
    record(L"removeGroup " + KvString(group));
    // An unchanged count means that the group had no command here.
    return before == t.commands.size() ? Drxl::eKeyNotFound : Drxl::eOk;
}

// Searches in registration order and returns the first match, which decides between two commands
// sharing a local name. Null when there is none.
KvEdCommand* KvEdCommandStack::lookupCmd(const KvString& name, bool global) const {
    for (auto& c : commandTable().commands)
        if (platform::sameTextNoCase(global ? c->globalName() : c->localName(), name)) return c.get();
    return nullptr;
}

KvArray<const KvEdCommand*> KvEdCommandStack::commands() const {
    KvArray<const KvEdCommand*> out;
    for (auto& c : commandTable().commands) out.push_back(c.get());
    return out;
}

// Gives the innermost command of the document, or an empty name when none runs.
KvString kvedGetCommandForDocument(const KvApDocument* doc) {
    auto it = runningCommands().find(doc);
    return it == runningCommands().end() ? KvString() : it->second.back();
}

// Finds the command, applies its flag rules, then runs its function between beginCommandRun and
// endCommandRun. The refusals come before beginCommandRun, so a refused command reaches no
// reactor, takes no lock and opens no undo step.
bool kvedRunCommand(const KvString& typed) {
    KvEdCommandStack* stack = KvEdCommandStack::get();
    KvEdCommand* cmd = nullptr;
    // A leading "_" asks for the global name only. Without it the local name is tried first, then
    // the global one, so a local name wins where one command's local name is another's global
    // name.
    if (!typed.empty() && typed[0] == L'_') {
        cmd = stack->lookupCmd(typed.substr(1), true);
    } else {
        cmd = stack->lookupCmd(typed, false);
        if (!cmd) cmd = stack->lookupCmd(typed, true);
    }
    if (!cmd) {
        const bool global = !typed.empty() && typed[0] == L'_';
        const KvString name = global ? typed.substr(1) : typed;
        // Registered commands were searched first, so one of them hides a built-in command of the
        // same name.
        cmd = builtInCommand(name, global);
    }
    if (!cmd) {
        kvutPrintf(L"\nUnknown command \"%s\".\n", typed.c_str());
        return false;
    }
    int32_t flags = cmd->commandFlags();
    // Paper space is TILEMODE 0 together with CVPORT 1; with TILEMODE 0 and another CVPORT the
    // command is allowed.
    if ((flags & KvCmd::kNoPaperSpace) && shortVar(L"TILEMODE") == 0 && shortVar(L"CVPORT") == 1) {
        kvutPrintf(L"\n** Command not allowed in paper space **\n");
        return false;
    }
    if ((flags & KvCmd::kNoBlockEditor) && shortVar(L"BLOCKEDITOR") == 1) {
        kvutPrintf(L"\n** Command not allowed in the block editor **\n");
        return false;
    }
    // Dropped before the reactors hear of the command, so a command without this flag starts with
    // no earlier selection.
    if (!(flags & KvCmd::kUsePickSet)) commandLine().pickfirst.clear();
    CommandRun run;
    // After a false return nothing was opened, so endCommandRun must not be called.
    if (!beginCommandRun(cmd->globalName(), flags, run)) return false;
    cmd->functionAddr()();
    endCommandRun(run, CommandEnd::kEnded);
    return true;
}

// Opens things in a fixed order: reactors, document lock, running name, "CMDACTIVE", undo step.
// The lock comes before all that would need taking back, so a veto only has to tell the reactors.
// Each true return needs one endCommandRun with the same run.
bool draxel_host::beginCommandRun(const KvString& global, int32_t flags, CommandRun& run) {
    KvApDocument* doc = openDocuments().current;
    for (KvEditorReactor* r : editorReactors().snapshot()) r->commandWillStart(global.c_str());
    // The command's own document lock; a reactor may veto it, which stops the command.
    if (doc) {
        Drxl::ErrorStatus es = kvDocManagerPtr()->lockDocument(doc, KvAp::kAutoWrite, global.c_str(), global.c_str());
        if (es != Drxl::eOk) {
            for (KvEditorReactor* r : editorReactors().snapshot()) r->commandCancelled(global.c_str());
            return false;
        }
    }
    // With no current document the name goes under the null key, which endCommandRun finds again
    // through run.doc.
    runningCommands()[doc].push_back(global);
    // The depth counts commands over all documents, so a nested command leaves the bit alone and
    // only the outermost one sets it.
    if (++openDocuments().commandDepth == 1) setCommandActiveBit(kCmdActiveCommand, true);
    // One undo step a command.
    KvDbDatabase* undoDb = doc && !(flags & KvCmd::kNoUndoMarker) ? doc->database() : nullptr;
    if (undoDb) beginUndoGroup(undoDb, global);
    // The document and database are kept as they were at the start, because the command may change
    // which document is current.
    run = {doc, global, undoDb};
    return true;
}

// Closes the undo step, the running name and the lock before the reactors are told, so a reactor
// that asks for the running command gets the enclosing one, or none.
void draxel_host::endCommandRun(const CommandRun& run, CommandEnd how) {
    if (run.undoDb) endUndoGroup(run.undoDb);
    // Only the outermost command clears the bit: with depths 1 and 2 open, ending the inner one
    // leaves 1 and the bit stays set.
    if (--openDocuments().commandDepth == 0) setCommandActiveBit(kCmdActiveCommand, false);
    popRunningCommand(run.doc);
    // The command may have closed its document, or made another one current.
    KvApDocument* doc = run.doc;
    const bool docOpen = isOpenDocument(doc);
    // Unlocking is for a document still open; one closed by its own command is skipped, while the
    // reactors below still hear the end.
    if (doc && docOpen) kvDocManagerPtr()->unlockDocument(doc);
    const wchar_t* name = run.global.c_str();
    for (KvEditorReactor* r : editorReactors().snapshot()) {
        switch (how) {
            case CommandEnd::kEnded: r->commandEnded(name); break;
            case CommandEnd::kCancelled: r->commandCancelled(name); break;
            case CommandEnd::kFailed: r->commandFailed(name); break;
        }
    }
}

// Returns a copy, which later commands do not change.
std::vector<KvString> draxel_host::runningCommandsOf(const KvApDocument* doc) {
    auto it = runningCommands().find(doc);
    return it == runningCommands().end() ? std::vector<KvString>{} : it->second;
}

// ---------------------------------------------------------------- input-point monitors

DRAXEL_DEFINE_DESC(KvEdInputPointMonitor, KvRxObject)


// ---------------------------------------------------------------- prompts

CommandLine& draxel_host::commandLine() {
    // One instance serves the whole host, so what kvedInitGet sets here reaches whichever prompt
    // comes next.
    static CommandLine line;
    return line;
}

std::optional<KvString> draxel_host::nextAnswer() {
    CommandLine& line = commandLine();
    if (!line.answers.empty()) {
        KvString a = line.answers.front();
        line.answers.pop_front();
        return a;
    }
    if (line.answerSource) return line.answerSource();
    return std::nullopt;
}

namespace {

struct PromptKeywords {
    std::vector<KvString> keywords;
    // The global names after "_" in the list ("Aerial Off _Aerial Off"), one for each local
    // keyword: a local keyword typed answers its global name, "_" and a global name answers it.
    std::vector<KvString> globals;
    KvString text;  // as given
    int flags = 0;
};

// Keeps growing with each prompt logged, until clearPromptsAsked empties it.
std::vector<PromptRecord>& promptLog() {
    static std::vector<PromptRecord> log;
    return log;
}

// Takes (and clears) what kvedInitGet set for this prompt.
PromptKeywords takeInitGet() {
    PromptKeywords k;
    k.flags = commandLine().initGetFlags;
    k.text = commandLine().initGetKeywords;
    std::wistringstream in(commandLine().initGetKeywords);
    KvString word;
    bool global = false;
    while (in >> word) {
        // Only the first word with "_" starts the global list; the words after it belong to that
        // list with or without the sign. "Aerial Off _Aerial Off" gives two local and two global
        // names, paired by position.
        if (!global && word[0] == L'_') {
            global = true;
            word.erase(0, 1);
            // A "_" standing alone starts the list without adding an empty name.
            if (word.empty()) continue;
        }
        (global ? k.globals : k.keywords).push_back(word);
    }
    // A global list that does not pair with the local one is not one.
    if (global && k.globals.size() != k.keywords.size()) {
        // "Yes No _Yes" has two local names and one global, so the third word becomes an ordinary
        // keyword and a match answers the keyword itself.
        for (const KvString& g : k.globals) k.keywords.push_back(g);
        k.globals.clear();
    }
    // Cleared here, so the settings hold for one prompt and do not carry over to the next.
    commandLine().initGetFlags = 0;
    commandLine().initGetKeywords.clear();
    return k;
}

// The abbreviation of a keyword is its capital letters ("First" -> "F", "eXit" -> "X"); the
// abbreviation itself, and any prefix of the whole keyword that is at least as long, match.
std::optional<size_t> matchIn(const std::vector<KvString>& keywords, const KvString& answer) {
    if (answer.empty()) return std::nullopt;
    KvString a = lower(answer);
    // The first keyword that matches wins, so list order settles an answer fitting several. The
    // index is returned, not the word, so matchKeyword can look up the paired global name.
    for (size_t i = 0; i < keywords.size(); ++i) {
        const KvString& kw = keywords[i];
        KvString abbrev;
        for (wchar_t c : kw)
            if (std::iswupper(c) || std::iswdigit(c)) abbrev += c;
        KvString l = lower(kw);
        if (a == l || (!abbrev.empty() && a == lower(abbrev))) return i;
        // "LType" has the abbreviation "LT": "l" is too short, while "lt" and "lty" match. For
        // "eXit" both "x" and "e" match, the first as the abbreviation and the second as a prefix
        // of length 1.
        if (l.compare(0, a.size(), a) == 0 && a.size() >= std::max<size_t>(1, abbrev.size())) return i;
    }
    return std::nullopt;
}

std::optional<KvString> matchKeyword(const PromptKeywords& k, const KvString& answer) {
    if (!k.globals.empty() && !answer.empty() && answer[0] == L'_') {
        if (auto i = matchIn(k.globals, answer.substr(1))) return k.globals[*i];
        // With a global list present, an answer starting with "_" is not tried against the local
        // names.
        return std::nullopt;
    }
    auto i = matchIn(k.keywords, answer);
    if (!i) return std::nullopt;
    // The caller gets the global name for a local answer, so its comparisons need not know the
    // local words.
    return k.globals.empty() ? k.keywords[*i] : k.globals[*i];
}

// kNone is Enter, an empty answer; kCancel also covers having no answer at all.
enum class Answer { kValue, kNone, kCancel, kError };

// Writes the prompt, takes the next answer and echoes it.
Answer ask(const wchar_t* prompt, KvString& text) {
    if (prompt) writeTranscript(prompt);
    std::optional<KvString> a = nextAnswer();
    // Running out of answers cancels the prompt, so it does not wait.
    if (!a) {
        writeTranscript(L"*Cancel*\n");
        return Answer::kCancel;
    }
    writeTranscript(*a + L"\n");
    if (*a == L"^C") return Answer::kCancel;
    if (*a == L"^E") return Answer::kError;
    text = *a;
    return text.empty() ? Answer::kNone : Answer::kValue;
}

// Reads numbers separated by commas: "1, 2" gives 1 and 2, while "1,,2" and "1,x" fail. On failure
// out may already hold the numbers before the bad part, so it counts only after true.
bool parseNumbers(const KvString& text, std::vector<double>& out) {
    out.clear();
    std::wstringstream in(text);
    KvString part;
    while (std::getline(in, part, L',')) {
        wchar_t* end = nullptr;
        double v = std::wcstod(part.c_str(), &end);
        // "nan", "inf" and numbers too large for a double are no coordinates or values.
        if (end == part.c_str() || !std::isfinite(v)) return false;
        while (*end && std::iswspace(*end)) ++end;
        if (*end) return false;
        out.push_back(v);
    }
    return !out.empty();
}

// The most answers one prompt takes. A run of invalid ones ends in RTCAN instead of looping on.
constexpr int kRetries = 8;

}  // namespace

int kvedInitGet(int flags, const wchar_t* keywords) {
    commandLine().initGetFlags = flags;
    // Each call replaces both flags and keywords; null means no keywords.
    commandLine().initGetKeywords = keywords ? keywords : L"";
    return RTNORM;
}

int kvedGetInput(KvString& keyword) {
    // The last keyword stays until askValue matches another, so it means something only just after
    // a prompt returned RTKWORD.
    keyword = commandLine().lastKeyword;
    return RTNORM;
}

int kvedGetKword(const wchar_t* prompt, KvString& result) {
    PromptKeywords k = takeInitGet();
    promptLog().push_back({L"keyword", prompt ? prompt : L"", std::nullopt, false, k.text, std::nullopt});
    for (int i = 0; i < kRetries; ++i) {
        KvString text;
        // The prompt itself is written once; later rounds show the error line in its place.
        Answer a = ask(i == 0 ? prompt : L"Invalid option keyword.\n", text);
        if (a == Answer::kCancel) return RTCAN;
        if (a == Answer::kError) return RTERROR;
        if (a == Answer::kNone) {
            // A refused Enter uses up one of the tries.
            if (k.flags & KvEdInit::kNoNull) continue;
            result.clear();
            return RTNONE;
        }
        if (auto kw = matchKeyword(k, text)) {
            result = *kw;
            return RTNORM;
        }
        // Reached only when no keyword matched, so a keyword is preferred and other text is handed
        // back as typed.
        if (k.flags & KvEdInit::kAnyInput) {
            result = text;
            return RTNORM;
        }
    }
    return RTCAN;
}

int kvedGetString(int, const wchar_t* prompt, KvString& result) {
    // The settings are taken and dropped, otherwise they would act on the prompt after this one.
    takeInitGet();
    KvString text;
    Answer a = ask(prompt, text);
    if (a == Answer::kCancel) return RTCAN;
    if (a == Answer::kError) return RTERROR;
    // Enter is a valid string here: it gives RTNORM with empty text, not RTNONE.
    result = text;
    return RTNORM;
}

namespace {

// Holds plain pointers to the prompt text and base point, so both must outlive the askValue call.
// A default needs takeDefault with it, since askValue calls that without a check.
struct ValuePrompt {
    ValuePrompt(const wchar_t* kind_, const wchar_t* text_, const KvGePoint3d* basePoint_ = nullptr,
                std::optional<double> defaultValue_ = std::nullopt, std::function<void(double)> takeDefault_ = {})
        : kind(kind_), text(text_), basePoint(basePoint_), defaultValue(defaultValue_),
          takeDefault(std::move(takeDefault_)) {}
    const wchar_t* kind;
    const wchar_t* text;
    const KvGePoint3d* basePoint;
    std::optional<double> defaultValue;  // answered on Enter
    std::function<void(double)> takeDefault;
};

// The loop shared by the integer, real, point and angle prompts. The parse function stores the
// result itself and returns true, or returns false to have the question repeated.
template <class Parse>
int askValue(const ValuePrompt& p, const KvString& errorText, Parse parse) {
    PromptKeywords k = takeInitGet();
    const KvString shown = p.text ? p.text : L"";
    promptLog().push_back({p.kind, shown, p.basePoint ? std::optional<KvGePoint3d>(*p.basePoint) : std::nullopt,
                           p.basePoint && (k.flags & KvEdInit::kDashedLine), k.text, p.defaultValue});
    for (int i = 0; i < kRetries; ++i) {
        KvString text;
        Answer a = ask(i == 0 ? shown.c_str() : errorText.c_str(), text);
        if (a == Answer::kCancel) return RTCAN;
        if (a == Answer::kError) return RTERROR;
        if (a == Answer::kNone) {
            // A default goes before kNoNull, so Enter takes it even where an empty answer is
            // refused.
            if (p.defaultValue) {
                p.takeDefault(*p.defaultValue);
                return RTNORM;
            }
            if (k.flags & KvEdInit::kNoNull) continue;
            return RTNONE;
        }
        // Keywords are tried before parsing, so a keyword "2" wins over the number 2. The caller
        // fetches it with kvedGetInput.
        if (auto kw = matchKeyword(k, text)) {
            commandLine().lastKeyword = *kw;
            return RTKWORD;
        }
        if (parse(text)) return RTNORM;
    }
    return RTCAN;
}
}  // namespace

int kvedGetInt(const wchar_t* prompt, int& result) {
    return askValue({L"integer", prompt}, L"Requires an integer value.\n", [&](const KvString& t) {
        wchar_t* end = nullptr;
        long v = std::wcstol(t.c_str(), &end, 10);
        // The whole text must be the number: "12.5" and "12 " are refused.
        if (end == t.c_str() || *end) return false;
        result = static_cast<int>(v);
        return true;
    });
}

int kvedGetReal(const wchar_t* prompt, double& result) {
    return askValue({L"real", prompt}, L"Requires numeric value.\n", [&](const KvString& t) {
        std::vector<double> v;
        // "1,2" parses as two numbers and is refused, as a real is one value.
        if (!parseNumbers(t, v) || v.size() != 1) return false;
        result = v[0];
        return true;
    });
}

namespace {
int askPoint(const wchar_t* kind, const KvGePoint3d* basePoint, const wchar_t* prompt, KvGePoint3d& result) {
    return askValue({kind, prompt, basePoint}, L"Invalid point.\n", [&](const KvString& t) {
        std::vector<double> v;
        if (!parseNumbers(t, v) || v.size() < 2 || v.size() > 3) return false;
        // Without a third number the point takes the base point's z: "3,4" from a base at (0, 0,
        // 5) gives (3, 4, 5). With no base point z is 0.
        result = KvGePoint3d(v[0], v[1], v.size() == 3 ? v[2] : (basePoint ? basePoint->z : 0.0));
        return true;
    });
}

int askAngle(const ValuePrompt& p, double& radians) {
    const KvGePoint3d* basePoint = p.basePoint;
    return askValue(p, L"Requires valid numeric angle or second point.\n", [&](const KvString& t) {
        std::vector<double> v;
        if (!parseNumbers(t, v)) return false;
        if (v.size() == 1) {
            // A single number is an angle in degrees; typedAngleToDirection turns it into the
            // direction handed back.
            radians = typedAngleToDirection(v[0] * M_PI / 180.0);
            return true;
        }
        if (v.size() >= 2 && basePoint) {
            // Two or more numbers are a point, and the angle runs from the base point to it in the
            // XY plane: base (1, 1) and "1,3" give atan2(2, 0), a quarter turn. Without a base
            // point such an answer is refused.
            radians = std::atan2(v[1] - basePoint->y, v[0] - basePoint->x);
            return true;
        }
        return false;
    });
}

// The default as the host shows angles: degrees with "AUPREC" decimals.
KvString angleText(double radians) {
    KvResBuf prec;
    // An unreadable "AUPREC" shows whole degrees.
    int decimals = kvedGetVar(L"AUPREC", &prec) == RTNORM ? std::clamp<int>(prec.rint, 0, 8) : 0;
    double degrees = directionToTypedAngle(radians) * 180.0 / M_PI;
    // The limit is half of the last decimal shown: with 2 decimals, values under 0.005 degrees
    // become 0.
    if (std::abs(degrees) < 0.5 * std::pow(10.0, -decimals)) degrees = 0;  // no "-0"
    return kvutFormat(L"%.*f", decimals, degrees);
}
}  // namespace

int kvedGetPoint(const KvGePoint3d* basePoint, const wchar_t* prompt, KvGePoint3d& result) {
    return askPoint(L"point", basePoint, prompt, result);
}

int kvedGetCorner(const KvGePoint3d* basePoint, const wchar_t* prompt, KvGePoint3d& result) {
    return askPoint(L"corner", basePoint, prompt, result);
}

int kvedGetAngle(const KvGePoint3d* basePoint, const wchar_t* prompt, double& radians) {
    return askAngle({L"angle", prompt, basePoint}, radians);
}

int kvedGetAngle(const KvGePoint3d* basePoint, const wchar_t* prompt, double defaultRadians, double& radians) {
    // A named local, since the prompt keeps only a pointer to its text; it has to live until
    // askAngle returns.
    const KvString shown = KvString(prompt ? prompt : L"") + L" <" + angleText(defaultRadians) + L">: ";
    // Enter stores defaultRadians itself, not the rounded number shown between the brackets.
    return askAngle({L"angle", shown.c_str(), basePoint, defaultRadians, [&](double d) { radians = d; }}, radians);
}

std::vector<PromptRecord> draxel_host::promptsAsked() { return promptLog(); }
void draxel_host::clearPromptsAsked() { promptLog().clear(); }
